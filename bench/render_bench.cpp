// How fast the host runs the player on the emulated PC: one whole run of the test card image
// with the key at 10 s of virtual time (about 350 frame passes and the fade-out).

#include <benchmark/benchmark.h>

#include "image/intro_image.h"
#include "image/test_card_image.h"
#include "intro/program_sequence.h"
#include "pc/machine.h"

namespace {

void BM_RenderBuiltinTenSeconds(benchmark::State& state) {
  const std::vector<std::uint8_t> bytes = image::make_test_card_image();
  for (auto _ : state) {
    pc::Machine machine;
    const auto memory = machine.load(pc::Machine::image_segment, bytes);
    const image::IntroImage image(image::IntroImage::Bytes(memory.data(), image::image_size),
                                  pc::Machine::image_segment);
    machine.schedule_key(pc::timing::from_seconds(10.0));
    benchmark::DoNotOptimize(machine.run([&](hw::Bus& bus) { intro::run_intro(image, bus); }));
    state.counters["virtual_s"] = static_cast<double>(machine.now()) / 1e9;
  }
}
BENCHMARK(BM_RenderBuiltinTenSeconds)->Unit(benchmark::kMillisecond);

}  // namespace
