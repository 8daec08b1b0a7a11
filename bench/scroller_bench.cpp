// How fast the host runs the scroller on the emulated PC: one frame pass with a full band of
// text, and a headless run of the built-in intro, whose scroll text runs commands of every
// family, with the key at 60 s of virtual time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string_view>

#include "image/builtin_image.h"
#include "image/intro_image.h"
#include "image/test_card_image.h"
#include "intro/program_sequence.h"
#include "pc/machine.h"
#include "platform/vga_display.h"
#include "run/intro_run.h"
#include "scroller/scroller.h"

namespace {

// The 8x16 font in double height, full blocks in a centre-out colour pattern, protected colours
// and a bouncing band: every pixel of the glyph area is painted in every column.
constexpr std::string_view full_band_script =
    "[Tf,2][Td,1][Tr,320][Ti,8,100][Tm,1,2,3,4,5,6,7,8][Tw,0]"
    "\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB\xDB[END]";

// On the test card, whose cycling ranges are all off: the pass is the scroller's.
void BM_FramePass(benchmark::State& state) {
  std::vector<std::uint8_t> bytes = image::make_test_card_image();
  pc::Machine machine;
  const auto memory = machine.load(pc::Machine::image_segment, bytes);
  const image::IntroImage image(image::IntroImage::Bytes(memory.data(), image::image_size),
                                pc::Machine::image_segment);
  std::ranges::fill(image.script_text(), std::uint8_t{0});
  std::ranges::copy(full_band_script, image.script_text().begin());
  platform::set_video_mode(machine, platform::mode_graphics);
  scroller::setup_font(image, machine);
  for (int i = 0; i < 100; ++i) intro::frame_pass(image, machine);  // the strip full of text
  for (auto _ : state) intro::frame_pass(image, machine);
  state.counters["virtual_ms"] = benchmark::Counter(static_cast<double>(machine.now()) / 1e6 /
                                                    static_cast<double>(state.iterations() + 100));
}
BENCHMARK(BM_FramePass)->Unit(benchmark::kMicrosecond);

void BM_RenderBuiltinSixtySeconds(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = image::make_builtin_image();
  double virtual_seconds = 0;
  for (auto _ : state) {
    run::IntroRun run(bytes);
    run.press_key_at(pc::timing::from_seconds(60.0));
    benchmark::DoNotOptimize(run.run().exit_code);
    virtual_seconds = static_cast<double>(run.now()) / 1e9;
  }
  state.counters["virtual_s"] = virtual_seconds;
  // Virtual seconds per host second.
  state.counters["times_real_time"] = benchmark::Counter(
      virtual_seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderBuiltinSixtySeconds)->Unit(benchmark::kMillisecond);

}  // namespace
