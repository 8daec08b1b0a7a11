// How fast the host runs the player on the emulated PC: one whole run of the test card image
// with the key at 10 s of virtual time (about 350 frame passes and the fade-out).

#include <benchmark/benchmark.h>

#include "image/test_card_image.h"
#include "run/intro_run.h"

namespace {

void BM_RenderBuiltinTenSeconds(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = image::make_test_card_image();
  for (auto _ : state) {
    run::IntroRun run(bytes);
    run.press_key_at(pc::timing::from_seconds(10.0));
    benchmark::DoNotOptimize(run.run().exit_code);
    state.counters["virtual_s"] = static_cast<double>(run.now()) / 1e9;
  }
}
BENCHMARK(BM_RenderBuiltinTenSeconds)->Unit(benchmark::kMillisecond);

}  // namespace
