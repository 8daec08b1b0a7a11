#pragma once
// The play window: the emulated display in a resizable SDL window, at 4:3 or with square
// pixels, scaled sharply (media/view_geometry.h), in a window or full screen. A picture is
// converted and uploaded only when it is handed over; drawing again (after a resize, an expose
// or a toggle) reuses what was uploaded. With a graphics driver the GPU scales; where drawing
// is done by the CPU anyway (no driver, Xvfb), SDL's software renderer draws into the window's
// buffer and the picture is scaled once per change on the CPU (media/sharp_scale.h).

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "media/view_geometry.h"

namespace app {

class PlayWindow {
 public:
  struct Settings {
    std::string title;
    media::Aspect aspect = media::Aspect::four_by_three;
    int scale = 3;  // the starting size: the mode-13h picture at this many times
    bool fullscreen = false;
  };

  // Opens the window; throws std::runtime_error with SDL's reason when it cannot.
  explicit PlayWindow(const Settings& settings);
  ~PlayWindow();
  PlayWindow(const PlayWindow&) = delete;
  PlayWindow& operator=(const PlayWindow&) = delete;

  // A new picture of `width` x `height` pixels, 0xFFRRGGBB each: uploaded now.
  void set_picture(int width, int height, std::span<const std::uint32_t> argb);
  // Draws the picture into the back buffer at the window's current size.
  void draw();
  // What draw() left in the back buffer, as RGB rows: the whole window, or the view alone.
  std::vector<std::uint8_t> read_window(int& width, int& height);
  std::vector<std::uint8_t> read_view(int& width, int& height);
  // Shows the back buffer. Never waits for the host's vertical sync.
  void show();

  void toggle_fullscreen();
  bool fullscreen() const;
  // Render targets were lost (the driver says so): the next draw rebuilds them.
  void targets_lost() { prescaled_valid_ = false; }
  // The device was reset and every texture lost: the next set_picture makes them again.
  void textures_lost();
  // The drawable size in pixels (more than the window's size on a high-density screen).
  media::Size output_size() const;

 private:
  std::vector<std::uint8_t> read_rect(const SDL_Rect& rect);
  void update_prescaled(const media::ViewGeometry& g);
  void update_scaled_view(const media::ViewGeometry& g);

  media::Aspect aspect_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;    // the emulated display, one texel a pixel
  SDL_Texture* prescaled_ = nullptr;  // the picture with each pixel repeated, for smoothing
  int picture_width_ = 0;
  int picture_height_ = 0;
  int prescaled_width_ = 0;
  int prescaled_height_ = 0;
  bool prescaled_valid_ = false;
  media::Rect last_view_{};
  // The CPU's way: the picture kept here, scaled into a texture of the view's size.
  bool cpu_scaling_ = false;
  std::vector<std::uint32_t> pixels_;
  SDL_Texture* scaled_ = nullptr;
  int scaled_width_ = 0;
  int scaled_height_ = 0;
  bool scaled_valid_ = false;
};

}  // namespace app
