/*
 * Draws one palette picture, scaled to an aspect ratio, into an SDL window. The constructor
 * settles on one of two paths for the window's life: textures on an SDL renderer, or scaling on
 * the CPU into the window's own pixel buffer. A caller sets a picture, draws, may read the pixels
 * back, and then shows, since drawing alone presents nothing. On the CPU path the damage flag, the
 * unsent rectangles and the send-all flag carry what changed from a draw to the next show. On the
 * renderer path a validity flag tells whether the enlarged copy still matches the picture.
 */
#include "play/play_window.h"

#include "play/x11_window_title.h"
#include "view/palette_rgb.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>

namespace play {
namespace {

// SDL keeps one current error message, so this has to be called right after the call that failed,
// before another SDL call can replace the text.
[[noreturn]] void sdl_failure(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + SDL_GetError());
}

// True when the OpenGL behind `renderer` rasterises on the CPU (Mesa's llvmpipe and the like,
// as on a machine without a graphics driver or under Xvfb). Its smoothing costs tens of
// milliseconds of CPU a frame, where SDL's own software renderer into the window's X buffer
// costs one or two.
bool gl_on_the_cpu(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr) return false;
  // SDL's OpenGL and OpenGL ES renderers all have names with this prefix. With another renderer
  // there may be no OpenGL context to ask.
  if (!std::string_view(info.name).starts_with("opengl")) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  // Looked up at run time, so this code needs no OpenGL header. The query needs a current context,
  // which creating the renderer has set up.
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  constexpr unsigned int gl_renderer = 0x1F01;
  const unsigned char* name = get_string(gl_renderer);
  if (name == nullptr) return false;
  const std::string_view gl(reinterpret_cast<const char*>(name));
  // Searched for anywhere in the string, because drivers put details around the name, as in
  // "llvmpipe (LLVM ...)".
  for (const std::string_view cpu : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
    if (gl.find(cpu) != std::string_view::npos) return true;
  }
  return false;
}

// True when the machine has no graphics device a driver could render on: no DRM device (Mesa's
// and the open drivers' way to a GPU) and no NVIDIA device. OpenGL could then only rasterise on
// the CPU, so it is not even loaded: loading and starting it (Mesa's llvmpipe and its threads)
// costs a tenth of a second of CPU before the first frame.
bool no_graphics_device() {
  std::error_code e;
  // The overloads with an error code give false on an error instead of throwing, so a path that
  // cannot be examined counts as absent.
  return !std::filesystem::exists("/dev/dri", e) && !std::filesystem::exists("/dev/nvidiactl", e);
}

}  // namespace

PlayWindow::PlayWindow(const Settings& settings) : aspect_(settings.aspect) {
  // Presenting must never wait for the host's refresh: the emulation paces itself.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  const view::Size size = view::window_size_for_scale(settings.scale, settings.aspect);
  // With high DPI allowed the window can have more pixels than the size asked for, so the drawing
  // code asks for the size in pixels each time.
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             size.width, size.height, flags);
  if (window_ == nullptr) sdl_failure("cannot open a window");
  // SDL also reads this hint from the environment, so a user's choice made there counts. It
  // overrides both guesses about the graphics hardware, but not the test for SDL's software
  // renderer below.
  const bool chosen = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
  if (chosen || !no_graphics_device()) {
    // Target textures are asked for because update_prescaled renders into one. A null result is no
    // error here: it leads to the CPU path.
    renderer_ =
        SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  }
  // Unless the user chose a renderer, software OpenGL gives way to the window's own buffer on
  // the display server, which the CPU draws into straight. So does SDL's software renderer,
  // which would only draw into that same buffer through a copy of its own.
  SDL_RendererInfo info{};
  if (renderer_ != nullptr && SDL_GetRendererInfo(renderer_, &info) == 0 &&
      (info.flags & SDL_RENDERER_SOFTWARE) != 0) {
    cpu_scaling_ = true;
  } else if (renderer_ != nullptr && !chosen && gl_on_the_cpu(renderer_)) {
    cpu_scaling_ = true;
  } else if (renderer_ == nullptr) {
    cpu_scaling_ = true;
  }
  if (cpu_scaling_) {
    // SDL does not allow a window's surface to be combined with a renderer on the same window, so
    // the renderer goes first. The null pointer then tells output_size and the destructor that
    // there is none.
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    // The display server's buffer, not one of SDL's textures drawn by a renderer.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    shared_ = X11SharedBuffer::open(window_);
    if (shared_) return;
    // Without a shared buffer SDL's window surface is the fallback. It is asked for here only to
    // fail early; cpu_buffer fetches it anew for each draw.
    if (SDL_GetWindowSurface(window_) == nullptr) {
      // The message is copied before another SDL call can change it. The window is destroyed by
      // hand because the destructor does not run when a constructor throws.
      const std::string why = SDL_GetError();
      SDL_DestroyWindow(window_);
      throw std::runtime_error("cannot draw into the window: " + why);
    }
    return;
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
}

// The order matters: the shared surface points into the shared buffer's pixels, and destroying a
// renderer frees its textures too, so each goes before what it depends on. surface_ is not freed,
// being only another pointer to the shared surface or to the one SDL frees with the window.
PlayWindow::~PlayWindow() {
  if (shared_surface_ != nullptr) SDL_FreeSurface(shared_surface_);
  shared_.reset();
  if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
  if (picture_ != nullptr) SDL_DestroyTexture(picture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
}

view::Size PlayWindow::output_size() const {
  view::Size s;
  // The size of the buffer last drawn into, so that read_window stays within it even if the window
  // has been resized since. Before the first draw the window's own size is used.
  if (cpu_scaling_ && surface_ != nullptr) return {surface_->w, surface_->h};
  if (renderer_ == nullptr || SDL_GetRendererOutputSize(renderer_, &s.width, &s.height) != 0) {
    SDL_GetWindowSizeInPixels(window_, &s.width, &s.height);
  }
  return s;
}

// Gives 0 when the rate is unknown, which is also what SDL reports for a display mode without a
// stated rate.
int PlayWindow::refresh_hz() const {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window_);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

void PlayWindow::set_picture(const view::IndexedImage& picture) {
  const int width = picture.width;
  const int height = picture.height;
  if (picture.pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    throw std::invalid_argument("set_picture: pixel count does not match the size");
  }
  picture_width_ = width;
  picture_height_ = height;
  // The CPU path only keeps a copy; the scaling waits for draw_surface, which knows the size of
  // the buffer.
  if (cpu_scaling_) {
    shown_.width = width;
    shown_.height = height;
    shown_.pixels.assign(picture.pixels.begin(), picture.pixels.end());
    shown_.palette = picture.palette;
    return;
  }
  argb_.resize(picture.pixels.size());
  view::to_argb(picture.pixels, picture.palette, argb_);
  if (picture_ != nullptr) {
    int w = 0;
    int h = 0;
    SDL_QueryTexture(picture_, nullptr, nullptr, &w, &h);
    // The texture is reused while the size stays the same and made again only when it changes.
    if (w != width || h != height) {
      SDL_DestroyTexture(picture_);
      picture_ = nullptr;
    }
  }
  if (picture_ == nullptr) {
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 width, height);
    if (picture_ == nullptr) sdl_failure("cannot make the picture texture");
    SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
  }
  // The pitch is in bytes, four to a pixel: a picture 320 wide has rows of 1280 bytes.
  if (SDL_UpdateTexture(picture_, nullptr, argb_.data(), width * 4) != 0) {
    sdl_failure("cannot upload the picture");
  }
  prescaled_valid_ = false;
}

// Enlarges the picture by whole factors with nearest sampling, so that draw's linear scaling to
// the final size blurs only the edges between the enlarged pixels. The caller must have checked
// that there is a picture texture and that the renderer supports targets.
void PlayWindow::update_prescaled(const view::ViewGeometry& g) {
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  int repeat_x = g.repeat_x;
  int repeat_y = g.repeat_y;
  if (info.max_texture_width > 0) {
    // Keeps the copy within the largest texture: with a limit of 4096 and a picture 320 wide, 4096
    // / 320 gives 12, so a factor of 15 becomes 12. The inner maximum keeps the upper bound from
    // falling below 1, which std::clamp requires.
    repeat_x = std::clamp(repeat_x, 1, std::max(1, info.max_texture_width / picture_width_));
  }
  if (info.max_texture_height > 0) {
    repeat_y = std::clamp(repeat_y, 1, std::max(1, info.max_texture_height / picture_height_));
  }
  const int w = picture_width_ * repeat_x;
  const int h = picture_height_ * repeat_y;
  if (prescaled_ == nullptr || w != prescaled_width_ || h != prescaled_height_) {
    if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
    prescaled_ =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, w, h);
    if (prescaled_ == nullptr) sdl_failure("cannot make the scaling texture");
    SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    prescaled_width_ = w;
    prescaled_height_ = h;
    prescaled_valid_ = false;
  }
  if (prescaled_valid_) return;
  SDL_SetRenderTarget(renderer_, prescaled_);
  SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
  // Back to the window, or draw's next copy would go into the texture itself.
  SDL_SetRenderTarget(renderer_, nullptr);
  prescaled_valid_ = true;
}

SDL_Surface* PlayWindow::cpu_buffer() {
  if (!shared_) {
    // SDL may replace this surface when the window is resized, so the pointer must not be kept
    // from one draw to the next without asking again.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) sdl_failure("cannot draw into the window");
    return surface;
  }
  int width = 0;
  int height = 0;
  SDL_GetWindowSizeInPixels(window_, &width, &height);
  // The SDL surface only wraps the shared pixels without owning them, so it is made again whenever
  // the buffer changes.
  if (shared_->fit(width, height) || shared_surface_ == nullptr) {
    if (shared_surface_ != nullptr) SDL_FreeSurface(shared_surface_);
    shared_surface_ =
        SDL_CreateRGBSurfaceWithFormatFrom(shared_->pixels(), shared_->width(), shared_->height(),
                                           32, 4 * shared_->width(), SDL_PIXELFORMAT_RGB888);
    if (shared_surface_ == nullptr) sdl_failure("cannot draw into the window");
    // A new buffer holds nothing yet, though it may sit where the last one did.
    damaged_ = true;
  }
  // The server may still be copying the last show's rows out of it.
  shared_->wait_copied();
  return shared_surface_;
}

void PlayWindow::draw_surface() {
  SDL_Surface* surface = cpu_buffer();
  // Another surface has unknown contents, so everything in it must be drawn again.
  if (surface != surface_) damaged_ = true;
  surface_ = surface;
  const view::ViewGeometry g =
      view::view_geometry(picture_width_, picture_height_, aspect_, surface->w, surface->h);
  // A view that moved or changed size leaves old pixels in what are now borders.
  if (g.view != last_view_) damaged_ = true;
  last_view_ = g.view;
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
    sdl_failure("cannot draw into the window");
  }
  const SDL_Rect view{g.view.x, g.view.y, g.view.width, g.view.height};
  if (damaged_) {
    // Black only around the view: the CPU draws every pixel it clears.
    const Uint32 black = SDL_MapRGB(surface->format, 0, 0, 0);
    // Top and bottom span the full width, left and right only the view's height, so none overlap.
    // For a view of 800x600 at x 100 in a surface of 1000x600, the first two have no height and
    // are skipped, and the sides are each 100 wide.
    const std::array<SDL_Rect, 4> borders{{
        {0, 0, surface->w, view.y},
        {0, view.y + view.h, surface->w, surface->h - view.y - view.h},
        {0, view.y, view.x, view.h},
        {view.x + view.w, view.y, surface->w - view.x - view.w, view.h},
    }};
    for (const SDL_Rect& border : borders) {
      if (border.w > 0 && border.h > 0) SDL_FillRect(surface, &border, black);
    }
    if (shown_.pixels.empty() || view.w <= 0 || view.h <= 0) {
      SDL_FillRect(surface, nullptr, black);
    }
    // The scaler must not count on the output of earlier draws still being there.
    scaler_.invalidate();
    // The borders are never listed in unsent_, so only a full send takes them to the display.
    send_all_ = true;
    damaged_ = false;
  }
  if (!shown_.pixels.empty() && view.w > 0 && view.h > 0) {
    // 32-bit pixels with red, green and blue where 0xFFRRGGBB has them take the view straight.
    const Uint32 format = surface->format->format;
    const bool straight =
        (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) &&
        surface->pitch % 4 == 0;
    const auto pitch = static_cast<std::size_t>(surface->pitch);
    auto* const pixels = static_cast<std::uint8_t*>(surface->pixels);
    // Byte offset of the view's first pixel: with a pitch of 4000 and the view at (100, 10) it is
    // 10 * 4000 + 100 * 4 = 40400. It is used only for the straight case, where a pixel has four
    // bytes.
    const std::size_t first =
        static_cast<std::size_t>(view.y) * pitch + static_cast<std::size_t>(view.x) * 4;
    std::span<std::uint32_t> out;
    int out_pitch = view.w;
    if (straight) {
      out_pitch = surface->pitch / 4;
      // The last row counts only the view's width, since a full pitch could run past the buffer's
      // end. A pitch of 1000 pixels and a view of 800x600 give 599 * 1000 + 800 = 599800.
      out = {reinterpret_cast<std::uint32_t*>(pixels + first),
             static_cast<std::size_t>(out_pitch) * static_cast<std::size_t>(view.h - 1) +
                 static_cast<std::size_t>(view.w)};
    } else {
      // Kept between draws: with an unchanged size the resize leaves the pixels alone, and just
      // the rectangles the scaler returns are converted below.
      converted_.resize(static_cast<std::size_t>(view.w) * static_cast<std::size_t>(view.h));
      out = converted_;
    }
    const std::vector<view::ViewRect>& rects = scaler_.update(
        shown_.pixels, shown_.width, shown_.height, shown_.palette, out, view.w, view.h, out_pitch);
    for (const view::ViewRect& r : rects) {
      // The scaler's rectangles are relative to the view, with right and bottom exclusive; SDL
      // wants them relative to the surface, with a width and a height.
      const SDL_Rect rect{view.x + r.left, view.y + r.top, r.right - r.left, r.bottom - r.top};
      if (!straight) {
        SDL_ConvertPixels(rect.w, rect.h, SDL_PIXELFORMAT_ARGB8888,
                          converted_.data() +
                              static_cast<std::size_t>(r.top) * static_cast<std::size_t>(view.w) +
                              static_cast<std::size_t>(r.left),
                          view.w * 4, format,
                          pixels + static_cast<std::size_t>(rect.y) * pitch +
                              static_cast<std::size_t>(rect.x * surface->format->BytesPerPixel),
                          surface->pitch);
      }
      // Rectangles add up over several draws until show sends them. A pending full send already
      // covers them.
      if (!send_all_) unsent_.push_back(rect);
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

void PlayWindow::draw() {
  if (cpu_scaling_) {
    draw_surface();
    return;
  }
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  damaged_ = false;
  // With no picture yet, the window is left cleared to black.
  if (picture_ == nullptr) return;
  const view::Size out = output_size();
  const view::ViewGeometry g =
      view::view_geometry(picture_width_, picture_height_, aspect_, out.width, out.height);
  // Remembered for read_view, which reads back just this part.
  last_view_ = g.view;
  if (g.view.width <= 0 || g.view.height <= 0) return;
  const SDL_Rect view{g.view.x, g.view.y, g.view.width, g.view.height};
  // An exact fit needs no smoothing, so the nearest-sampled texture goes straight to the window. A
  // renderer without target textures takes the same way, as it cannot build the enlarged copy.
  if (g.exact || SDL_RenderTargetSupported(renderer_) == SDL_FALSE) {
    SDL_RenderCopy(renderer_, picture_, nullptr, &view);
    return;
  }
  update_prescaled(g);
  SDL_RenderCopy(renderer_, prescaled_, nullptr, &view);
}

// Gives tightly packed RGB, three bytes a pixel, with no padding between rows.
std::vector<std::uint8_t> PlayWindow::read_rect(const SDL_Rect& rect) {
  std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(rect.w) *
                                static_cast<std::size_t>(rect.h));
  if (rgb.empty()) return rgb;
  if (cpu_scaling_) {
    // What the window's buffer holds, as the display server is sent it.
    if (surface_ == nullptr || rect.x < 0 || rect.y < 0 || rect.x + rect.w > surface_->w ||
        rect.y + rect.h > surface_->h) {
      throw std::runtime_error("cannot read the window back: nothing drawn there");
    }
    if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) {
      sdl_failure("cannot read the window back");
    }
    const auto* pixels =
        static_cast<const std::uint8_t*>(surface_->pixels) +
        static_cast<std::size_t>(rect.y) * static_cast<std::size_t>(surface_->pitch) +
        static_cast<std::size_t>(rect.x * surface_->format->BytesPerPixel);
    const int failed =
        SDL_ConvertPixels(rect.w, rect.h, surface_->format->format, pixels, surface_->pitch,
                          SDL_PIXELFORMAT_RGB24, rgb.data(), 3 * rect.w);
    // Unlocked before the result is tested, so that a failure does not leave the surface locked.
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
    if (failed != 0) sdl_failure("cannot read the window back");
    return rgb;
  }
  // This reads the frame being drawn, whose contents are undefined once presented: on this path a
  // caller reads after draw and before show.
  if (SDL_RenderReadPixels(renderer_, &rect, SDL_PIXELFORMAT_RGB24, rgb.data(), 3 * rect.w) != 0) {
    sdl_failure("cannot read the window back");
  }
  return rgb;
}

std::vector<std::uint8_t> PlayWindow::read_window(int& width, int& height) {
  const view::Size out = output_size();
  width = out.width;
  height = out.height;
  return read_rect({0, 0, width, height});
}

// The view is the one the last draw laid out, so the borders are left out. If that view was empty,
// the result is empty too.
std::vector<std::uint8_t> PlayWindow::read_view(int& width, int& height) {
  width = last_view_.width;
  height = last_view_.height;
  return read_rect({last_view_.x, last_view_.y, width, height});
}

void PlayWindow::show() {
  if (!cpu_scaling_) {
    SDL_RenderPresent(renderer_);
    return;
  }
  // Only the rows drawn since the last show go to the display server.
  if (shared_) {
    const SDL_Rect all{0, 0, shared_->width(), shared_->height()};
    if (send_all_) {
      // A full send passes one rectangle covering the whole buffer, borders included.
      shared_->send({&all, 1});
    } else {
      shared_->send(unsent_);
    }
  } else if (send_all_) {
    SDL_UpdateWindowSurface(window_);
  } else if (!unsent_.empty()) {
    // With nothing changed since the last show, SDL's surface path sends nothing.
    SDL_UpdateWindowSurfaceRects(window_, unsent_.data(), static_cast<int>(unsent_.size()));
  }
  unsent_.clear();
  send_all_ = false;
}

// Waits only when the shared buffer is in use; on the other paths it returns at once.
void PlayWindow::wait_shown() {
  if (shared_) shared_->wait_copied();
}

// After this, draw gives a black window until set_picture uploads a picture again.
void PlayWindow::textures_lost() {
  if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
  if (picture_ != nullptr) SDL_DestroyTexture(picture_);
  prescaled_ = nullptr;
  picture_ = nullptr;
  prescaled_valid_ = false;
}

bool PlayWindow::fullscreen() const {
  // SDL's desktop fullscreen flag includes this bit, so the test holds for both kinds of
  // fullscreen.
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void PlayWindow::set_title(const std::string& title) {
  SDL_SetWindowTitle(window_, title.c_str());
  set_x11_window_title(window_, title);
}

void PlayWindow::toggle_fullscreen() {
  // Desktop fullscreen keeps the display's mode. The new size needs no handling here, since each
  // draw works out the view afresh.
  SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace play
