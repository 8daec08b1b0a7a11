#pragma once
// An intro image on the emulated PC, as the player finds it: loaded into conventional memory at
// the player's segment, and the view of it the player works through. Each test program adds the
// observer that records what it measures.

#include <cstdint>
#include <span>
#include <vector>

#include "image/intro_image.h"
#include "intro/program_sequence.h"
#include "pc/machine.h"

namespace test_support {

// An image whose every field holds its listed start value.
inline std::vector<std::uint8_t> fresh_image() {
  std::vector<std::uint8_t> bytes(image::image_size);
  image::write_listed_values(
      image::IntroImage(image::IntroImage::Bytes(bytes.data(), image::image_size), 0));
  return bytes;
}

// Copies `bytes` into the machine's memory at the player's segment and views them there.
inline image::IntroImage load_image(pc::Machine& machine, std::span<const std::uint8_t> bytes) {
  const std::span<std::uint8_t> memory = machine.load(pc::Machine::image_segment, bytes);
  return image::IntroImage(image::IntroImage::Bytes(memory.data(), image::image_size),
                           pc::Machine::image_segment);
}

// A machine just powered on, in text mode, with an image loaded.
struct IntroRun {
  explicit IntroRun(std::span<const std::uint8_t> bytes) : image(load_image(machine, bytes)) {}

  // The whole program, with a keystroke at `key_at` seconds; its exit code.
  int run_intro(double key_at) {
    machine.schedule_key(pc::timing::from_seconds(key_at));
    return machine.run([this](hw::Bus& bus) { intro::run_intro(image, bus); });
  }

  pc::Machine machine;
  image::IntroImage image;
};

}  // namespace test_support
