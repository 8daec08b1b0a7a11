#include "app/play_window.h"

#include "media/sharp_scale.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

namespace app {
namespace {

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
  if (!std::string_view(info.name).starts_with("opengl")) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) return false;
  constexpr unsigned int gl_renderer = 0x1F01;
  const unsigned char* name = get_string(gl_renderer);
  if (name == nullptr) return false;
  const std::string_view gl(reinterpret_cast<const char*>(name));
  for (const std::string_view cpu : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"}) {
    if (gl.find(cpu) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

PlayWindow::PlayWindow(const Settings& settings) : aspect_(settings.aspect) {
  // Presenting must never wait for the host's refresh: the emulation paces itself.
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  const media::Size size = media::window_size_for_scale(settings.scale, settings.aspect);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window_ = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             size.width, size.height, flags);
  if (window_ == nullptr) sdl_failure("cannot open a window");
  renderer_ =
      SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
  // Unless the user chose a renderer, software OpenGL gives way to SDL's software renderer,
  // drawing straight into the window's buffer on the X server.
  if (renderer_ != nullptr && SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr &&
      gl_on_the_cpu(renderer_)) {
    SDL_DestroyRenderer(renderer_);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = nullptr;
  }
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) {
    SDL_DestroyWindow(window_);
    sdl_failure("cannot draw into the window");
  }
  SDL_RendererInfo info{};
  cpu_scaling_ =
      SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderPresent(renderer_);
}

PlayWindow::~PlayWindow() {
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
  if (picture_ != nullptr) SDL_DestroyTexture(picture_);
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
}

media::Size PlayWindow::output_size() const {
  media::Size s;
  if (SDL_GetRendererOutputSize(renderer_, &s.width, &s.height) != 0) {
    SDL_GetWindowSize(window_, &s.width, &s.height);
  }
  return s;
}

void PlayWindow::set_picture(int width, int height, std::span<const std::uint32_t> argb) {
  if (argb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    throw std::invalid_argument("set_picture: pixel count does not match the size");
  }
  if (cpu_scaling_) {
    pixels_.assign(argb.begin(), argb.end());
    picture_width_ = width;
    picture_height_ = height;
    scaled_valid_ = false;
    return;
  }
  if (picture_ == nullptr || width != picture_width_ || height != picture_height_) {
    if (picture_ != nullptr) SDL_DestroyTexture(picture_);
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 width, height);
    if (picture_ == nullptr) sdl_failure("cannot make the picture texture");
    SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
    picture_width_ = width;
    picture_height_ = height;
  }
  if (SDL_UpdateTexture(picture_, nullptr, argb.data(), width * 4) != 0) {
    sdl_failure("cannot upload the picture");
  }
  prescaled_valid_ = false;
}

void PlayWindow::update_prescaled(const media::ViewGeometry& g) {
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  int repeat_x = g.repeat_x;
  int repeat_y = g.repeat_y;
  if (info.max_texture_width > 0) {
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
  SDL_SetRenderTarget(renderer_, nullptr);
  prescaled_valid_ = true;
}

void PlayWindow::update_scaled_view(const media::ViewGeometry& g) {
  if (scaled_ == nullptr || g.view.width != scaled_width_ || g.view.height != scaled_height_) {
    if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
    scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                g.view.width, g.view.height);
    if (scaled_ == nullptr) sdl_failure("cannot make the view texture");
    scaled_width_ = g.view.width;
    scaled_height_ = g.view.height;
    scaled_valid_ = false;
  }
  if (scaled_valid_) return;
  void* texels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(scaled_, nullptr, &texels, &pitch) != 0) sdl_failure("cannot draw the view");
  const auto row = static_cast<std::size_t>(pitch) / sizeof(std::uint32_t);
  media::sharp_scale(
      pixels_, picture_width_, picture_height_,
      {static_cast<std::uint32_t*>(texels), row * static_cast<std::size_t>(g.view.height)},
      g.view.width, g.view.height, static_cast<int>(row));
  SDL_UnlockTexture(scaled_);
  scaled_valid_ = true;
}

void PlayWindow::draw() {
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  if (cpu_scaling_) {
    const media::Size out = output_size();
    const media::ViewGeometry g =
        media::view_geometry(picture_width_, picture_height_, aspect_, out.width, out.height);
    last_view_ = g.view;
    if (pixels_.empty() || g.view.width <= 0 || g.view.height <= 0) {
      SDL_RenderClear(renderer_);
      return;
    }
    update_scaled_view(g);
    // Black only around the view: the CPU draws every pixel it clears.
    const SDL_Rect view{g.view.x, g.view.y, g.view.width, g.view.height};
    const std::array<SDL_Rect, 4> borders{{
        {0, 0, out.width, view.y},
        {0, view.y + view.h, out.width, out.height - view.y - view.h},
        {0, view.y, view.x, view.h},
        {view.x + view.w, view.y, out.width - view.x - view.w, view.h},
    }};
    for (const SDL_Rect& border : borders) {
      if (border.w > 0 && border.h > 0) SDL_RenderFillRect(renderer_, &border);
    }
    SDL_RenderCopy(renderer_, scaled_, nullptr, &view);
    return;
  }
  SDL_RenderClear(renderer_);
  if (picture_ == nullptr) return;
  const media::Size out = output_size();
  const media::ViewGeometry g =
      media::view_geometry(picture_width_, picture_height_, aspect_, out.width, out.height);
  last_view_ = g.view;
  if (g.view.width <= 0 || g.view.height <= 0) return;
  const SDL_Rect view{g.view.x, g.view.y, g.view.width, g.view.height};
  if (g.exact || SDL_RenderTargetSupported(renderer_) == SDL_FALSE) {
    SDL_RenderCopy(renderer_, picture_, nullptr, &view);
    return;
  }
  update_prescaled(g);
  SDL_RenderCopy(renderer_, prescaled_, nullptr, &view);
}

std::vector<std::uint8_t> PlayWindow::read_rect(const SDL_Rect& rect) {
  std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(rect.w) *
                                static_cast<std::size_t>(rect.h));
  if (rgb.empty()) return rgb;
  if (SDL_RenderReadPixels(renderer_, &rect, SDL_PIXELFORMAT_RGB24, rgb.data(), 3 * rect.w) != 0) {
    sdl_failure("cannot read the window back");
  }
  return rgb;
}

std::vector<std::uint8_t> PlayWindow::read_window(int& width, int& height) {
  const media::Size out = output_size();
  width = out.width;
  height = out.height;
  return read_rect({0, 0, width, height});
}

std::vector<std::uint8_t> PlayWindow::read_view(int& width, int& height) {
  width = last_view_.width;
  height = last_view_.height;
  return read_rect({last_view_.x, last_view_.y, width, height});
}

void PlayWindow::show() {
  SDL_RenderPresent(renderer_);
}

void PlayWindow::textures_lost() {
  if (scaled_ != nullptr) SDL_DestroyTexture(scaled_);
  scaled_ = nullptr;
  scaled_valid_ = false;
  if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
  if (picture_ != nullptr) SDL_DestroyTexture(picture_);
  prescaled_ = nullptr;
  picture_ = nullptr;
  prescaled_valid_ = false;
}

bool PlayWindow::fullscreen() const {
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

void PlayWindow::toggle_fullscreen() {
  SDL_SetWindowFullscreen(window_, fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

}  // namespace app
