// Whatever an image holds, the run stays inside memory and leaves by the exit path.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "frame/intro_image.h"
#include "frame/program_sequence.h"
#include "pc/machine.h"

namespace {

TEST(AnyImage, RandomImagesRunToTheirExit) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(frame::image_size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    pc::Machine machine;
    const auto memory = machine.load(pc::Machine::image_segment, bytes);
    const frame::IntroImage image(frame::IntroImage::Bytes(memory.data(), frame::image_size),
                                  pc::Machine::image_segment);
    machine.schedule_key(pc::timing::from_seconds(0.3));
    const int code = machine.run([&](hw::Bus& bus) { frame::run_intro(image, bus); });
    EXPECT_EQ(code, 0) << "seed " << seed;
    EXPECT_EQ(machine.vga().mode(), 0x03) << "seed " << seed;
    EXPECT_EQ(machine.vector(0x1C), pc::Machine::iret_stub) << "seed " << seed;
  }
}

TEST(AnyImage, ABandReachingPastTheScreenStillRuns) {
  for (const std::uint16_t band_y : {std::uint16_t{166}, std::uint16_t{190}, std::uint16_t{199},
                                     std::uint16_t{200}, std::uint16_t{0xFFFF}}) {
    std::vector<std::uint8_t> bytes(frame::image_size);
    const frame::IntroImage scratch(frame::IntroImage::Bytes(bytes.data(), frame::image_size), 0);
    frame::write_listed_values(scratch);
    scratch.band_y() = band_y;
    pc::Machine machine;
    const auto memory = machine.load(pc::Machine::image_segment, bytes);
    const frame::IntroImage image(frame::IntroImage::Bytes(memory.data(), frame::image_size),
                                  pc::Machine::image_segment);
    machine.schedule_key(pc::timing::from_seconds(0.2));
    EXPECT_EQ(machine.run([&](hw::Bus& bus) { frame::run_intro(image, bus); }), 0) << band_y;
  }
}

}  // namespace
