// What the play window spends on a new frame before the host draws it: the display watch, the
// screen capture (graphics and text), the palette to ARGB, the CPU's sharp scaling into the view
// (used where the host's drawing is done by the CPU) for the default 960 x 720 window and a
// full-HD screen, and the view kept up to date through ten seconds of the built-in image's frame
// loop and through its picture wipe, frame by frame as the window gets them.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/builtin_image.h"
#include "image/intro_image.h"
#include "pc/machine.h"
#include "run/intro_run.h"
#include "run/screen_capture.h"
#include "run/screen_watch.h"
#include "view/palette_rgb.h"
#include "view/sharp_scale.h"

namespace {

std::vector<std::uint32_t> test_card(int width, int height) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height));
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = 0xFF000000U | static_cast<std::uint32_t>((i * 2654435761U) & 0xFFFFFF);
  }
  return pixels;
}

void BM_PaletteToArgb(benchmark::State& state) {
  std::array<view::Rgb8, 256> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7};
  }
  std::vector<std::uint8_t> indices(64'000);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::uint32_t> out(indices.size());
  for (auto _ : state) {
    view::to_argb(indices, palette, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_PaletteToArgb);

// Arguments: display width and height, view width and height.
void BM_SharpScale(benchmark::State& state) {
  const auto w = static_cast<int>(state.range(0));
  const auto h = static_cast<int>(state.range(1));
  const auto ow = static_cast<int>(state.range(2));
  const auto oh = static_cast<int>(state.range(3));
  const std::vector<std::uint32_t> source = test_card(w, h);
  std::vector<std::uint32_t> out(static_cast<std::size_t>(ow * oh));
  for (auto _ : state) {
    view::sharp_scale(source, w, h, out, ow, oh, ow);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_SharpScale)
    ->Args({320, 200, 960, 720})    // mode 13h, the default window
    ->Args({720, 400, 960, 720})    // the text screen, the default window
    ->Args({320, 200, 1440, 1080})  // mode 13h, full HD at 4:3
    ->Args({320, 200, 960, 600})    // mode 13h, square pixels, three times
    ->Unit(benchmark::kMicrosecond);

// The mode-13h screen taken from the adapter: scan-out and the DAC widened.
void BM_CaptureGraphicsScreen(benchmark::State& state) {
  pc::Machine machine;
  hw::Registers r;
  r.set_ax(0x00, 0x13);
  machine.interrupt(0x10, r);
  view::IndexedImage image;
  for (auto _ : state) {
    run::capture_screen(machine.vga(), 0, image);
    benchmark::DoNotOptimize(image.pixels.data());
  }
}
BENCHMARK(BM_CaptureGraphicsScreen)->Unit(benchmark::kMicrosecond);

// The text screen taken from the adapter: every glyph's dots through the attributes.
void BM_CaptureTextScreen(benchmark::State& state) {
  pc::Machine machine;
  view::IndexedImage image;
  std::uint64_t frame = 0;
  for (auto _ : state) {
    run::capture_screen(machine.vga(), frame++, image);
    benchmark::DoNotOptimize(image.pixels.data());
  }
}
BENCHMARK(BM_CaptureTextScreen)->Unit(benchmark::kMicrosecond);

// A run's question at each retrace, whether the display can have changed, in mode 13h (argument
// 0x13) and in text mode (3): when nothing changed, and when one pixel or one character did.
void BM_ScreenWatch(benchmark::State& state) {
  const auto mode = static_cast<std::uint8_t>(state.range(0));
  const bool changing = state.range(1) != 0;
  pc::Machine machine;
  hw::Registers r;
  r.set_ax(0x00, mode);
  machine.interrupt(0x10, r);
  run::ScreenWatch watch;
  std::uint8_t value = 0;
  std::uint64_t frame = 0;
  for (auto _ : state) {
    if (changing) machine.vga().write_memory(mode == 0x13 ? 0xA0000 : 0xB8000, ++value);
    benchmark::DoNotOptimize(watch.changed(machine.vga(), frame++));
  }
}
BENCHMARK(BM_ScreenWatch)
    ->Args({0x13, 0})
    ->Args({0x13, 1})
    ->Args({0x03, 0})
    ->Args({0x03, 1})
    ->Unit(benchmark::kMicrosecond);

// The display at every retrace of the built-in image in [from, to) seconds: from 5 s to 15 s
// palette cycling, the bouncing band, the music's colours; from 0.95 s to 5.45 s the picture
// wiped in from the centre outward, two columns a step, cycling under way.
class Recorder final : public pc::MachineObserver {
 public:
  Recorder(const pc::Machine& machine, double from, double to)
      : machine_(machine), from_(from), to_(to) {}
  void on_retrace(std::uint64_t frame) override {
    const double at = static_cast<double>(machine_.now()) / 1e9;
    if (at < from_ || at >= to_) return;
    frames.emplace_back();
    run::capture_screen(machine_.vga(), frame, frames.back());
  }
  std::vector<view::IndexedImage> frames;

 private:
  const pc::Machine& machine_;
  double from_;
  double to_;
};

std::vector<view::IndexedImage> builtin_frames(double from, double to) {
  run::IntroRun intro(image::make_builtin_image());
  Recorder recorder(intro.machine(), from, to);
  intro.watch_machine(recorder);
  intro.press_key_at(pc::timing::from_seconds(16.0));
  intro.run();
  return std::move(recorder.frames);
}

// Time per frame: the view (arguments: width and height) brought up to date with the next
// frame of `frames`; the counter gives the share of the view sent on (the rectangles that hold
// what was written).
void view_of(benchmark::State& state, const std::vector<view::IndexedImage>& frames) {
  const auto ow = static_cast<int>(state.range(0));
  const auto oh = static_cast<int>(state.range(1));
  std::vector<std::uint32_t> out(static_cast<std::size_t>(ow * oh));
  view::SharpScaler scaler;
  std::size_t next = 0;
  double sent = 0;
  for (auto _ : state) {
    const view::IndexedImage& f = frames[next];
    next = (next + 1) % frames.size();
    for (const view::ViewRect& r :
         scaler.update(f.pixels, f.width, f.height, f.palette, out, ow, oh, ow)) {
      sent += (r.right - r.left) * (r.bottom - r.top);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["view_sent"] =
      sent / (static_cast<double>(state.iterations()) * static_cast<double>(ow * oh));
}

void BM_ViewOfTheBuiltinImage(benchmark::State& state) {
  static const std::vector<view::IndexedImage> frames = builtin_frames(5.0, 15.0);
  view_of(state, frames);
}
BENCHMARK(BM_ViewOfTheBuiltinImage)
    ->Args({960, 720})
    ->Args({1440, 1080})
    ->Args({960, 600})
    ->Unit(benchmark::kMicrosecond);

void BM_ViewOfTheBuiltinWipe(benchmark::State& state) {
  static const std::vector<view::IndexedImage> frames = builtin_frames(0.95, 5.45);
  view_of(state, frames);
}
BENCHMARK(BM_ViewOfTheBuiltinWipe)->Args({960, 720})->Unit(benchmark::kMicrosecond);

}  // namespace
