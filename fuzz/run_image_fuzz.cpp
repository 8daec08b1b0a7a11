// Runs the player on any bytes taken as an image (cut or zero-padded to the image size), with
// the key early, and asks that it leaves by the exit path.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/intro_image.h"
#include "intro/program_sequence.h"
#include "pc/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(image::image_size);
  std::copy_n(data, std::min(size, bytes.size()), bytes.begin());
  pc::Machine machine;
  const auto memory = machine.load(pc::Machine::image_segment, bytes);
  const image::IntroImage image(image::IntroImage::Bytes(memory.data(), image::image_size),
                                pc::Machine::image_segment);
  machine.schedule_key(pc::timing::from_seconds(0.2));
  if (machine.run([&](hw::Bus& bus) { intro::run_intro(image, bus); }) != 0) std::abort();
  return 0;
}
