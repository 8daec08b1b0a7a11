// Runs the player on any image with every output on, as mode13 render does (image_run.h).
// Input: the run's head (image_run.h: the base image and the WAV's kind, the key's time, the
// frame pass and the moment to snap), then patches over the image (image_input.h).

#include <cstdint>
#include <cstdlib>
#include <ostream>

#include "image_input.h"
#include "image_run.h"
#include "scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < fuzz::ImageRunHead::size) return 0;
  const auto head = fuzz::ImageRunHead::from(std::span<const std::uint8_t, 4>(data, 4));
  const std::vector<std::uint8_t> bytes = fuzz::patched_image(
      head.flags, {data + fuzz::ImageRunHead::size, size - fuzz::ImageRunHead::size});
  // One run for every input, its machine powered on afresh for each.
  static run::IntroRun& run = *new run::IntroRun(fuzz::cached_base(fuzz::Base::fresh));
  fuzz::CountingBuffer trace_bytes;
  std::ostream trace(&trace_bytes);
  fuzz::run_image(bytes, head, fuzz::scratch_folder(), run, trace);
  if (trace_bytes.count == 0) std::abort();  // the mode set at the start is always traced
  fuzz::empty_scratch_folder();
  return 0;
}
