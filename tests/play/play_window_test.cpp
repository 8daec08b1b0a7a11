// The play window drawn by the CPU, read back from the X server itself: what the server shows
// after each show is the picture scaled whole, though only the rows that changed were sent.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "play/play_window.h"
#include "support/x_server.h"
#include "view/sharp_scale.h"

// Last: Xlib's macros (None, Bool, Status) would clash with the names above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

class PlayWindowOnTheServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::XServer::get().available()) {
      GTEST_SKIP() << test_support::XServer::get().why_not();
    }
    setenv("DISPLAY", test_support::XServer::get().display().c_str(), 1);
    test_support::leak_checks_off();
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    // SDL's software renderer: the window takes the CPU's way whatever OpenGL there is.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // 320 x 240: mode 13h whole across, smoothed down.
    window_ = std::make_unique<play::PlayWindow>(
        play::PlayWindow::Settings{"mode13 test", view::Aspect::four_by_three, 1, false});
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(window_->sdl_window(), &info))
        << SDL_GetError() << " (video driver " << SDL_GetCurrentVideoDriver() << ")";
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    display_ = info.info.x11.display;
    x_window_ = info.info.x11.window;
  }
  void TearDown() override {
    if (!window_) return;
    window_.reset();
    SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
    SDL_Quit();
    test_support::leak_checks_on();
  }

  // The window as the X server holds it, 0xFFRRGGBB, once it has taken the last show.
  std::vector<std::uint32_t> on_the_server(int width, int height) const {
    window_->wait_shown();
    XSync(display_, False);
    XImage* image = XGetImage(display_, x_window_, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    std::vector<std::uint32_t> pixels;
    if (image == nullptr) return pixels;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        const auto channel = [&](unsigned long mask) {
          int shift = 0;
          while (((mask >> shift) & 1) == 0) ++shift;
          return static_cast<std::uint32_t>((p & mask) >> shift);
        };
        pixels.push_back(0xFF000000U | (channel(image->red_mask) << 16) |
                         (channel(image->green_mask) << 8) | channel(image->blue_mask));
      }
    }
    XDestroyImage(image);
    return pixels;
  }

  std::unique_ptr<play::PlayWindow> window_;
  Display* display_ = nullptr;
  Window x_window_ = 0;
};

std::vector<std::uint32_t> scaled_whole(const view::IndexedImage& p, int ow, int oh) {
  std::vector<std::uint32_t> argb;
  for (const std::uint8_t i : p.pixels) {
    const view::Rgb8& c = p.palette[i];
    argb.push_back(0xFF000000U | (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2]);
  }
  std::vector<std::uint32_t> out(static_cast<std::size_t>(ow * oh));
  view::sharp_scale(argb, p.width, p.height, out, ow, oh, ow);
  return out;
}

TEST_F(PlayWindowOnTheServer, EachShowLeavesTheServerWithTheWholePictureScaled) {
  std::mt19937 random(9);
  view::IndexedImage picture{320, 200, std::vector<std::uint8_t>(320 * 200), {}};
  // Indices 0..31 in the top half, 32..63 in the bottom half.
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    picture.pixels[i] = static_cast<std::uint8_t>(random() % 32 + (i >= 100 * 320 ? 32 : 0));
  }
  for (view::Rgb8& c : picture.palette) {
    c = {static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
         static_cast<std::uint8_t>(random())};
  }
  const view::Size size = window_->output_size();
  ASSERT_EQ(size, (view::Size{320, 240}));
  for (int step = 0; step < 6; ++step) {
    if (step % 2 == 1) {
      // A colour of the bottom half only.
      picture.palette[40] = {static_cast<std::uint8_t>(step * 40), 0, 255};
    } else if (step > 0) {
      // A band of new pixels.
      for (int y = 30 + 10 * step; y < 64 + 10 * step; ++y) {
        for (int x = 0; x < 320; ++x) {
          picture.pixels[static_cast<std::size_t>(y * 320 + x)] =
              static_cast<std::uint8_t>(random() % 64);
        }
      }
    }
    window_->set_picture(picture);
    window_->draw();
    window_->show();
    ASSERT_EQ(on_the_server(size.width, size.height),
              scaled_whole(picture, size.width, size.height))
        << "step " << step;
  }
}

TEST_F(PlayWindowOnTheServer, AfterDamageTheWholeWindowIsSentAgain) {
  view::IndexedImage picture{320, 200, std::vector<std::uint8_t>(320 * 200, 1), {}};
  picture.palette[1] = {200, 100, 50};
  window_->set_picture(picture);
  window_->draw();
  window_->show();
  const std::vector<std::uint32_t> expected = scaled_whole(picture, 320, 240);
  ASSERT_EQ(on_the_server(320, 240), expected);
  // Something else drew over the window, and the server says so: the window shows the
  // picture again, with nothing new in it.
  GC gc = XCreateGC(display_, x_window_, 0, nullptr);
  XSetForeground(display_, gc, 0x00FF00);
  XFillRectangle(display_, x_window_, gc, 0, 0, 320, 240);
  XFreeGC(display_, gc);
  ASSERT_NE(on_the_server(320, 240), expected);
  window_->damaged();
  window_->draw();
  window_->show();
  EXPECT_EQ(on_the_server(320, 240), expected);
}

}  // namespace
