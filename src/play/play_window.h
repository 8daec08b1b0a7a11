#pragma once
// The play window: the emulated display in a resizable SDL window, at 4:3 or with square
// pixels, scaled sharply (view/view_geometry.h), in a window or full screen. A picture is
// converted and uploaded only when it is handed over; drawing again (after a resize, an expose
// or a toggle) reuses what was uploaded. With a graphics driver the GPU scales. Where drawing
// is done by the CPU anyway (no driver, Xvfb), the window's own buffer on the display server is
// drawn straight, with no renderer between: the CPU scales (view/sharp_scale.h), writing and
// sending only the rows of the view that changed. On an X server on this machine that buffer
// is memory shared with the server (play/x11_shared_buffer.h), and a show waits for no answer.

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "play/x11_shared_buffer.h"
#include "view/indexed_image.h"
#include "view/sharp_scale.h"
#include "view/view_geometry.h"

namespace play {

class PlayWindow {
 public:
  struct Settings {
    std::string title;
    view::Aspect aspect = view::Aspect::four_by_three;
    int scale = 3;  // the starting size: the mode-13h picture at this many times
    bool fullscreen = false;
  };

  // Opens the window; throws std::runtime_error with SDL's reason when it cannot.
  explicit PlayWindow(const Settings& settings);
  ~PlayWindow();
  PlayWindow(const PlayWindow&) = delete;
  PlayWindow& operator=(const PlayWindow&) = delete;

  // A new picture: the display's palette indices and its palette.
  void set_picture(const view::IndexedImage& picture);
  // Draws the picture into the back buffer at the window's current size.
  void draw();
  // The window lost what it showed or changed its size (an expose, a resize, a restore): the
  // next draw draws all of it.
  void damaged() { damaged_ = true; }
  // What draw() left in the back buffer, as RGB rows: the whole window, or the view alone.
  std::vector<std::uint8_t> read_window(int& width, int& height);
  std::vector<std::uint8_t> read_view(int& width, int& height);
  // Shows the back buffer (on the CPU's way, the rows drawn since the last show). Never waits
  // for the host's vertical sync, nor for the display server to take what it was sent.
  void show();
  // Waits until the display server holds what the last show sent (it copies a shared buffer
  // after show() has returned).
  void wait_shown();

  void set_title(const std::string& title);
  void toggle_fullscreen();
  bool fullscreen() const;
  // Render targets were lost (the driver says so): the next draw rebuilds them.
  void targets_lost() { prescaled_valid_ = false; }
  // The device was reset and every texture lost: the next set_picture makes them again.
  void textures_lost();
  // The drawable size in pixels (more than the window's size on a high-density screen).
  view::Size output_size() const;
  // The refresh rate of the display the window is on, in Hz; 0 when the host does not say.
  int refresh_hz() const;
  SDL_Window* sdl_window() const { return window_; }

 private:
  std::vector<std::uint8_t> read_rect(const SDL_Rect& rect);
  void update_prescaled(const view::ViewGeometry& g);
  void draw_surface();
  // The buffer the CPU draws into, at the window's size.
  SDL_Surface* cpu_buffer();

  view::Aspect aspect_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;    // the emulated display, one texel a pixel
  SDL_Texture* prescaled_ = nullptr;  // the picture with each pixel repeated, for smoothing
  int picture_width_ = 0;
  int picture_height_ = 0;
  int prescaled_width_ = 0;
  int prescaled_height_ = 0;
  bool prescaled_valid_ = false;
  view::Rect last_view_{};
  bool damaged_ = true;
  // The CPU's way: the window's buffer, the picture as it was handed over, and the scaled view
  // kept up to date in the buffer, with the rows drawn but not yet sent.
  bool cpu_scaling_ = false;
  SDL_Surface* surface_ = nullptr;  // SDL's, valid until the window's size changes, or shared_'s
  std::unique_ptr<X11SharedBuffer> shared_;
  SDL_Surface* shared_surface_ = nullptr;  // shared_'s pixels as a surface of SDL's
  view::IndexedImage shown_;
  view::SharpScaler scaler_;
  std::vector<std::uint32_t> converted_;  // the view, for a buffer of another pixel format
  std::vector<SDL_Rect> unsent_;
  bool send_all_ = false;
  std::vector<std::uint32_t> argb_;  // the GPU's way: the picture to upload
};

}  // namespace play
