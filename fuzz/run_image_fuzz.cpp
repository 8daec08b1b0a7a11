// Runs the player on any image with every output on, as mode13 render does (image_run.h).
// Input: the run's head (image_run.h: the base image and the WAV's kind, the key's time, the
// frame pass and the moment to snap), then patches over the image (image_input.h).

#include <cstdint>

#include "image_input.h"
#include "image_run.h"
#include "scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < fuzz::ImageRunHead::size) return 0;
  const auto head = fuzz::ImageRunHead::from(std::span<const std::uint8_t, 4>(data, 4));
  const std::vector<std::uint8_t> bytes = fuzz::patched_image(
      head.flags, {data + fuzz::ImageRunHead::size, size - fuzz::ImageRunHead::size});
  fuzz::run_image(bytes, head, fuzz::scratch_folder());
  fuzz::empty_scratch_folder();
  return 0;
}
