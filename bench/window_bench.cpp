// What the play window spends on a new frame before the host draws it: the palette to ARGB,
// and the CPU's sharp scaling into the view (used where the host's drawing is done by the CPU),
// for the default 960 x 720 window and a full-HD screen.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "media/palette_rgb.h"
#include "media/sharp_scale.h"

namespace {

std::vector<std::uint32_t> test_card(int width, int height) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height));
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = 0xFF000000U | static_cast<std::uint32_t>((i * 2654435761U) & 0xFFFFFF);
  }
  return pixels;
}

void BM_PaletteToArgb(benchmark::State& state) {
  std::array<media::Rgb8, 256> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7};
  }
  std::vector<std::uint8_t> indices(64'000);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::uint32_t> out(indices.size());
  for (auto _ : state) {
    media::to_argb(indices, palette, out);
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
    media::sharp_scale(source, w, h, out, ow, oh, ow);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_SharpScale)
    ->Args({320, 200, 960, 720})    // mode 13h, the default window
    ->Args({720, 400, 960, 720})    // the text screen, the default window
    ->Args({320, 200, 1440, 1080})  // mode 13h, full HD at 4:3
    ->Args({320, 200, 960, 600})    // mode 13h, square pixels, three times
    ->Unit(benchmark::kMicrosecond);

}  // namespace
