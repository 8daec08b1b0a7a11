// Indexed PNG files of an image: the pixels and the palette read back as they went in, at every
// zlib level.

#include "formats/png.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace {

class PngFile : public test_support::ScratchFolderTest {};

// A text screen's size, with runs of a few indices that deflate well at any level but 0.
view::IndexedImage screen_like() {
  view::IndexedImage image{720, 400, std::vector<std::uint8_t>(720 * 400), {}};
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    image.pixels[i] = static_cast<std::uint8_t>((i / 9 + i / 7200) % 5 == 0 ? 7 : 0);
  }
  for (std::size_t e = 0; e < 256; ++e) {
    image.palette[e] = {static_cast<std::uint8_t>(e), static_cast<std::uint8_t>(255 - e),
                        static_cast<std::uint8_t>(e * 3)};
  }
  return image;
}

TEST_F(PngFile, AnIndexedImageReadsBackAsItWasWritten) {
  view::IndexedImage image{320, 200, std::vector<std::uint8_t>(320 * 200, 0), {}};
  image.pixels.at(321) = 3;
  image.pixels.back() = 255;
  image.palette[3] = {4, 8, 12};
  image.palette[255] = {255, 254, 253};
  const std::filesystem::path path = dir_ / "screen.png";
  formats::write_indexed_png(path, image);
  EXPECT_EQ(formats::read_indexed_png(path), image);
}

TEST_F(PngFile, EveryCompressionLevelHoldsTheSamePicture) {
  const view::IndexedImage image = screen_like();
  std::vector<std::uintmax_t> sizes;
  for (const int level : {formats::png_default_compression, 0, 1, 9}) {
    const std::filesystem::path path = dir_ / ("level" + std::to_string(level) + ".png");
    formats::write_indexed_png(path, image, level);
    EXPECT_EQ(formats::read_indexed_png(path), image) << level;
    sizes.push_back(std::filesystem::file_size(path));
  }
  // Stored, the pixels take more than their 288,000 bytes; deflated, a small part of that.
  EXPECT_GT(sizes[1], 288'000u);
  EXPECT_LT(sizes[2], 40'000u);
  EXPECT_LT(sizes[0], 40'000u);
}

}  // namespace
