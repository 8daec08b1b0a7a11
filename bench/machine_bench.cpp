// How fast the host runs the emulated PC: a whole headless render of the test card image with the
// key at 60 s (as virtual seconds per host second), one frame pass of the frame loop, a 768-byte
// set_dac_block, a cycling step that rotates the whole palette and a 64,000-byte rep movs to
// video memory.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "effects/transitions.h"
#include "image/intro_image.h"
#include "image/test_card_image.h"
#include "intro/program_sequence.h"
#include "music/music.h"
#include "pc/machine.h"
#include "platform/vga_display.h"
#include "run/intro_run.h"
#include "scroller/scroller.h"

namespace {

void BM_RenderBuiltinSixtySeconds(benchmark::State& state) {
  double virtual_seconds = 0;
  for (auto _ : state) {
    run::IntroRun run(image::make_test_card_image());
    run.press_key_at(pc::timing::from_seconds(60.0));
    benchmark::DoNotOptimize(run.run().exit_code);
    virtual_seconds += static_cast<double>(run.now()) / 1e9;
  }
  // Virtual seconds run per second of the host's time.
  state.counters["virtual_s_per_s"] =
      benchmark::Counter(virtual_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderBuiltinSixtySeconds)->Unit(benchmark::kMillisecond);

void BM_FramePass(benchmark::State& state) {
  run::IntroRun run(image::make_test_card_image());
  pc::Machine& m = run.machine();
  // The start-up, up to the frame loop, with the instant wipe.
  platform::set_video_mode(m, platform::mode_graphics);
  music::init_music(run.image());
  music::TickRoutine tick(run.image(), m);
  intro::install_tick_handler(run.image(), m, tick);
  effects::load_picture_palette(run.image(), m);
  effects::wipe_instant(run.image(), m);
  scroller::setup_font(run.image(), m);
  for (auto _ : state) intro::frame_pass(run.image(), m);
}
BENCHMARK(BM_FramePass)->Unit(benchmark::kMicrosecond);

void BM_SetDacBlock768(benchmark::State& state) {
  pc::Machine m;
  std::vector<std::uint8_t> palette(768);
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i % 64);
  for (auto _ : state) platform::set_dac_block(m, 0, 256, palette);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 768);
}
BENCHMARK(BM_SetDacBlock768)->Unit(benchmark::kMicrosecond);

// One cycle_step with one range whose first and last entries are equal: 257 entries read and
// written through the DAC ports, each copy in its own cli/sti, after the retrace wait.
void BM_CycleStepWholePalette(benchmark::State& state) {
  run::IntroRun run(image::make_test_card_image());
  pc::Machine& m = run.machine();
  platform::set_video_mode(m, platform::mode_graphics);
  const image::CycleRange range = run.image().cycle_range(0);
  range.first = 40;
  range.last = 40;
  range.mode = 0;
  range.delay = 0;
  for (auto _ : state) effects::cycle_step(run.image(), m);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 257);
}
BENCHMARK(BM_CycleStepWholePalette)->Unit(benchmark::kMicrosecond);

void BM_RepMovsToVideo64000(benchmark::State& state) {
  pc::Machine m;
  platform::set_video_mode(m, platform::mode_graphics);
  std::vector<std::uint8_t> picture(64'000);
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i);
  for (auto _ : state) m.write_block({0xA000, 0x0000}, picture);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64'000);
}
BENCHMARK(BM_RepMovsToVideo64000)->Unit(benchmark::kMicrosecond);

}  // namespace
