// Runs the player on any bytes taken as an image (cut or zero-padded to the image size), with
// the key early, and asks that it leaves by the exit path.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "frame/intro_image.h"
#include "frame/program_sequence.h"
#include "pc/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(frame::image_size);
  std::copy_n(data, std::min(size, bytes.size()), bytes.begin());
  pc::Machine machine;
  const auto memory = machine.load(pc::Machine::image_segment, bytes);
  const frame::IntroImage image(frame::IntroImage::Bytes(memory.data(), frame::image_size),
                                pc::Machine::image_segment);
  machine.schedule_key(pc::timing::from_seconds(0.2));
  if (machine.run([&](hw::Bus& bus) { frame::run_intro(image, bus); }) != 0) std::abort();
  return 0;
}
