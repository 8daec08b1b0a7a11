// Whatever an image holds, the run stays inside memory and leaves by the exit path.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "image/intro_image.h"
#include "run/intro_run.h"
#include "support/fresh_image.h"
#include "support/keyed_run.h"

namespace {

TEST(AnyImage, RandomImagesRunToTheirExit) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(image::image_size);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    run::IntroRun intro(bytes);
    EXPECT_EQ(test_support::run_with_key_at(intro, 0.3), 0) << "seed " << seed;
    EXPECT_EQ(intro.machine().vga().mode(), 0x03) << "seed " << seed;
    // The BIOS's own INT 1Ch vector, its IRET at F000:FF53, is back.
    EXPECT_EQ(intro.machine().vector(0x1C), (hw::FarPtr{0xF000, 0xFF53})) << "seed " << seed;
  }
}

TEST(AnyImage, ABandReachingPastTheScreenStillRuns) {
  for (const std::uint16_t band_y : {std::uint16_t{166}, std::uint16_t{190}, std::uint16_t{199},
                                     std::uint16_t{200}, std::uint16_t{0xFFFF}}) {
    run::IntroRun intro(test_support::fresh_image());
    intro.image().band_y() = band_y;
    EXPECT_EQ(test_support::run_with_key_at(intro, 0.2), 0) << band_y;
  }
}

}  // namespace
