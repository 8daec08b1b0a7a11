// unpack, then build what it wrote: the same image, byte for byte, whatever the image holds.

#include <gtest/gtest.h>

#include <random>

#include "authoring/build_image.h"
#include "authoring/check_rules.h"
#include "authoring/unpack_image.h"
#include "image/intro_image.h"
#include "support/fresh_image.h"

namespace {

using authoring::Bytes;

Bytes rebuilt(const authoring::FileSet& files) {
  const Bytes& manifest = files.at(authoring::unpacked_manifest_name);
  return authoring::build_image(
             authoring::unpacked_manifest_name,
             std::string_view(reinterpret_cast<const char*>(manifest.data()), manifest.size()),
             authoring::MemorySources(files))
      .image;
}

// The first offset where two images differ, for the failure message.
std::size_t first_difference(const Bytes& a, const Bytes& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

using test_support::fresh_image;

// Three kinds of image: every byte random; a fresh image with a few bytes anywhere changed;
// a fresh image whose sources and settings are random but within what the manifest and its
// files can hold (so that it needs no side file).
Bytes random_image(std::mt19937& random, int kind) {
  const auto byte = [&] { return static_cast<std::uint8_t>(random()); };
  if (kind == 0) {
    Bytes bytes(image::image_size);
    for (auto& b : bytes) b = byte();
    return bytes;
  }
  Bytes bytes = fresh_image();
  if (kind == 1) {
    for (int i = 0; i < 40; ++i) bytes[random() % bytes.size()] = byte();
    return bytes;
  }
  const image::IntroImage image(image::IntroImage::Bytes(bytes.data(), image::image_size), 0);
  for (auto& b : image.picture_palette()) b = static_cast<std::uint8_t>(random() % 64);
  for (auto& b : image.picture_pixels()) b = byte();
  const std::size_t script_length = random() % 7000;
  for (std::size_t i = 0; i < script_length; ++i) {
    image.script_text()[i] =
        random() % 4 == 0 ? ' ' : static_cast<std::uint8_t>(1 + random() % 255);
  }
  const std::size_t events = random() % 60;
  image.song_event_count() = static_cast<std::uint16_t>(events);
  const bool macro_like = random() % 2 == 0;
  for (std::size_t k = 0; k < events; ++k) {
    const image::NoteEvent e = image.note_event(k);
    const bool rest = random() % 5 == 0;
    e.octave = rest && macro_like ? 0 : static_cast<std::uint8_t>(random() % 9);
    const auto pitch = static_cast<std::uint8_t>(rest ? 0 : 1 + random() % 12);
    const auto articulation =
        static_cast<std::uint8_t>(rest && macro_like ? 0 : random() % (macro_like ? 3 : 16));
    e.pitch_articulation = static_cast<std::uint8_t>((pitch << 4) | articulation);
    e.duration = static_cast<std::uint16_t>(macro_like ? 48 * (1 + random() % 40) : random());
  }
  image.music_switch() = static_cast<std::uint8_t>(random() % 3);
  for (std::size_t k = 0; k < 5; ++k) {
    if (random() % 2 == 0) continue;
    const auto height = static_cast<std::uint16_t>(1 + random() % 16);
    image.font_heights()[k + 3] = height;
    image.system_font_selectors()[k + 3] = 0;
    for (std::size_t i = 0; i < 256u * height; ++i) image.custom_font(k)[i] = byte();
  }
  const auto map = image.colour_map();
  switch (random() % 3) {
    case 0:
      std::ranges::fill(map, byte());
      break;
    case 1: {
      const std::size_t p = random() % 9;
      const std::uint8_t first = byte();
      for (std::size_t i = 0; i < 256; ++i) {
        map[i] = static_cast<std::uint8_t>(first + image::colour_pattern_value(p, i / 8, i % 8));
      }
      break;
    }
    default:
      for (auto& b : map) b = byte();
  }
  for (std::size_t r = 0; r < 16; ++r) {
    if (random() % 3 != 0) continue;
    const image::CycleRange c = image.cycle_range(r);
    c.first = byte();
    c.last = byte();
    c.mode = static_cast<std::uint8_t>(random() % 4);
    c.delay = static_cast<std::int8_t>(byte());
  }
  image.protected_colours()[random() % 8] = static_cast<std::uint16_t>(random() % 300);
  image.start_transition() = static_cast<std::uint8_t>(random() % 4);
  image.picture_transition() = static_cast<std::uint8_t>(random() % 11);
  image.exit_transition() = static_cast<std::uint8_t>(random() % 11);
  image.bounce_mode() = static_cast<std::uint8_t>(random() % 5);
  image.double_height() = static_cast<std::uint8_t>(random() % 3);
  return bytes;
}

// A thousand random images in eight shards of 125, which the test runner runs side by side.
class RandomImages : public ::testing::TestWithParam<int> {};

TEST_P(RandomImages, ComeBackByteForByte) {
  const int shard = GetParam();
  std::mt19937 random(20240610u + static_cast<unsigned>(shard));
  for (int n = 0; n < 125; ++n) {
    const int kind = (n + shard) % 3;
    const Bytes image = random_image(random, kind);
    const authoring::FileSet files = authoring::unpack_image(image);
    const Bytes back = rebuilt(files);
    ASSERT_EQ(back.size(), image.size());
    ASSERT_TRUE(back == image) << "image " << n << " of shard " << shard << " (kind " << kind
                               << ") differs first at byte " << first_difference(back, image);
    // check reads any image too, and places every problem inside it.
    for (const authoring::Problem& p : authoring::check_image(image)) {
      if (p.in_script) {
        ASSERT_LT(p.offset, image::script_text_size) << p.message();
        ASSERT_GE(p.line, 1u);
        ASSERT_GE(p.column, 1u);
      } else {
        ASSERT_LT(p.offset, image::image_size) << p.message();
      }
    }
    // What the sources can hold they hold themselves: the side file would hide any slip.
    if (kind == 2) {
      ASSERT_FALSE(files.contains("other-bytes.bin")) << "image " << n << " of shard " << shard;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AThousand, RandomImages, ::testing::Range(0, 8));

TEST(RoundTrip, AFreshImageNeedsNoSideFile) {
  const authoring::FileSet files = authoring::unpack_image(fresh_image());
  EXPECT_FALSE(files.contains("other-bytes.bin"));
  EXPECT_TRUE(files.contains("picture.png"));
  EXPECT_TRUE(files.contains("script.txt"));
  EXPECT_FALSE(files.contains("song.events"));  // an empty song has no file
}

}  // namespace
