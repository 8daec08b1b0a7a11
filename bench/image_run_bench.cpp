// What one input of the run_image_fuzz target costs: the image run with every output on (the
// trace, two snapshots, the WAV file through temporary names renamed into place), two seconds
// of virtual time, on each base image without patches. The head is the target's: the key at
// 255/128 s (after the limit), a snapshot after frame pass 5 and one at 0.5 s; the first
// argument is the base (0 fresh, 1 built-in, 2 test card, 3 zeros), the second the rest of the
// flags byte (4 f32 samples, 8 the filtered speaker). The files go under $TMPDIR: a tmpfs
// there keeps the file system's flushes out of the figure, as for the fuzzer.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "image_input.h"
#include "image_run.h"
#include "scratch_folder.h"

namespace {

void BM_ImageRun(benchmark::State& state) {
  const auto base = static_cast<std::uint8_t>(state.range(0));
  const auto flags = static_cast<std::uint8_t>(base | state.range(1));
  const std::vector<std::uint8_t>& bytes = fuzz::cached_base(static_cast<fuzz::Base>(base));
  const fuzz::ImageRunHead head{flags, 0xFF, 5, 0x40};
  pc::Nanoseconds virtual_time = 0;
  const auto run = std::make_unique<run::IntroRun>(bytes);
  fuzz::CountingBuffer trace_bytes;
  std::ostream trace(&trace_bytes);
  for (auto _ : state) {
    virtual_time = fuzz::run_image(bytes, head, fuzz::scratch_folder(), *run, trace);
    fuzz::empty_scratch_folder();
  }
  state.counters["virtual_s"] = static_cast<double>(virtual_time) / 1e9;
  state.counters["runs_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ImageRun)
    ->ArgNames({"base", "flags"})
    ->ArgsProduct({{0, 1, 2, 3}, {0}})
    ->Args({1, 12})
    ->Unit(benchmark::kMillisecond);

}  // namespace
