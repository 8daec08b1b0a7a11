// Whatever an image holds, the run stays inside memory and leaves by the exit path.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "image/intro_image.h"
#include "support/intro_run.h"

namespace {

TEST(AnyImage, RandomImagesRunToTheirExit) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(image::image_size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    test_support::IntroRun run(bytes);
    EXPECT_EQ(run.run_intro(0.3), 0) << "seed " << seed;
    EXPECT_EQ(run.machine.vga().mode(), 0x03) << "seed " << seed;
    // The BIOS's own INT 1Ch vector, its IRET at F000:FF53, is back.
    EXPECT_EQ(run.machine.vector(0x1C), (hw::FarPtr{0xF000, 0xFF53})) << "seed " << seed;
  }
}

TEST(AnyImage, ABandReachingPastTheScreenStillRuns) {
  for (const std::uint16_t band_y : {std::uint16_t{166}, std::uint16_t{190}, std::uint16_t{199},
                                     std::uint16_t{200}, std::uint16_t{0xFFFF}}) {
    test_support::IntroRun run(test_support::fresh_image());
    run.image.band_y() = band_y;
    EXPECT_EQ(run.run_intro(0.2), 0) << band_y;
  }
}

}  // namespace
