// The video writer's frames, decoded again with Debian's ffmpeg: a run of pictures that change
// in part (a band that moves, a colour that changes, the display's mode and with it its size)
// and pictures shown again, each frame the whole picture as drawn afresh, though the writer
// draws a frame it takes again only where it lacks the picture. In 4:2:0 (the frames of H.264
// and VP9, raw here so that they come back exact) and in the 32-bit pixels of the lossless file.

#include "formats/video_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/output_files.h"
#include "formats/yuv_convert.h"
#include "support/mode13_command.h"
#include "support/scratch_folder.h"
#include "view/sharp_scale.h"
#include "view/view_geometry.h"

namespace {

namespace fs = std::filesystem;

using test_support::run_shell;
using test_support::slurp;

// Not 4:3, so that black stands at the view's sides.
constexpr int frame_width = 720;
constexpr int frame_height = 480;

// The display's pictures: a text screen (720 x 400), then the graphics mode (320 x 200) with a
// band that moves down by a few rows each picture, a palette entry that changes colour every
// few pictures (its pixels scattered over the picture), a pixel that changes at either side,
// and at the end the text screen again.
std::vector<view::IndexedImage> pictures() {
  std::vector<view::IndexedImage> result;
  view::IndexedImage text;
  text.width = 720;
  text.height = 400;
  text.pixels.resize(720 * 400);
  for (std::size_t i = 0; i < text.pixels.size(); ++i) {
    text.pixels[i] = static_cast<std::uint8_t>((i / 9 + i / 720 / 16) % 3 == 0 ? 7 : 1);
  }
  text.palette[1] = {0, 0, 170};
  text.palette[7] = {170, 170, 170};
  result.push_back(text);
  view::IndexedImage picture;
  picture.width = 320;
  picture.height = 200;
  picture.pixels.resize(320 * 200);
  for (int i = 0; i < 256; ++i) {
    const auto c = static_cast<std::uint8_t>(i);
    picture.palette[static_cast<std::size_t>(i)] = {c, static_cast<std::uint8_t>(255 - c),
                                                    static_cast<std::uint8_t>(c * 7)};
  }
  for (int p = 0; p < 16; ++p) {
    for (int y = 0; y < 200; ++y) {
      for (int x = 0; x < 320; ++x) {
        const bool band = y >= 3 * p + 20 && y < 3 * p + 44;
        picture.pixels[static_cast<std::size_t>(y * 320 + x)] = static_cast<std::uint8_t>(
            band ? 200 + (x + p) % 40 : ((x * 13 + y * 7) % 97 == 0 ? 99 : (x / 16 + y / 10) % 90));
      }
    }
    picture.pixels[static_cast<std::size_t>((p % 200) * 320)] = static_cast<std::uint8_t>(p);
    picture.pixels[static_cast<std::size_t>((p % 200) * 320 + 319)] = static_cast<std::uint8_t>(p);
    if (p % 4 == 3) picture.palette[99] = {static_cast<std::uint8_t>(p * 8), 255, 0};
    result.push_back(picture);
  }
  result.push_back(text);
  result.push_back(text);
  return result;
}

// A picture drawn afresh into the frame, 0xFFRRGGBB: black, and the view sharply scaled.
std::vector<std::uint32_t> drawn(const view::IndexedImage& image) {
  std::vector<std::uint32_t> argb(image.pixels.size());
  for (std::size_t i = 0; i < argb.size(); ++i) {
    const view::Rgb8 c = image.palette[image.pixels[i]];
    argb[i] = 0xFF000000u | (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2];
  }
  const view::ViewGeometry g = view::view_geometry(
      image.width, image.height, view::Aspect::four_by_three, frame_width, frame_height);
  std::vector<std::uint32_t> canvas(std::size_t{frame_width} * frame_height, 0xFF000000u);
  view::sharp_scale(
      argb, image.width, image.height,
      std::span(canvas).subspan(static_cast<std::size_t>(g.view.y * frame_width + g.view.x)),
      g.view.width, g.view.height, frame_width);
  return canvas;
}

// The frame's bytes as ffmpeg gives them: 4:2:0 planes one after another, or 32-bit pixels.
std::string frame_bytes(const std::vector<std::uint32_t>& canvas, bool yuv) {
  if (!yuv) {
    std::string bytes(canvas.size() * 4, '\0');
    for (std::size_t i = 0; i < canvas.size(); ++i) {
      for (std::size_t k = 0; k < 3; ++k) {
        bytes[4 * i + k] = static_cast<char>((canvas[i] >> (8 * k)) & 0xFF);  // B, G, R
      }
    }
    return bytes;
  }
  const std::size_t luma = canvas.size();
  std::vector<std::uint8_t> planes(luma * 3 / 2);
  formats::to_yuv420(
      canvas, frame_width, frame_height, 0, 0, frame_width, frame_height,
      {std::span(planes).first(luma), std::span(planes).subspan(luma, luma / 4),
       std::span(planes).subspan(luma + luma / 4, luma / 4), frame_width, frame_width / 2});
  return {planes.begin(), planes.end()};
}

class VideoWriterFrames : public test_support::ScratchFolderTest {};

TEST_F(VideoWriterFrames, EachFrameIsTheWholePictureDrawnAfreshInEitherPictureFormat) {
  struct Case {
    const char* codec;  // in a Matroska file
    bool yuv;
    const char* decoded_format;
  };
  const Case cases[] = {{"rawvideo", true, "yuv420p"}, {"ffv1", false, "bgr0"}};
  const std::vector<view::IndexedImage> shown = pictures();
  for (const Case& c : cases) {
    const fs::path file = dir_ / (std::string(c.codec) + ".mkv");
    std::vector<std::size_t> sent;  // each frame's picture
    {
      files::OutputFiles outputs;
      formats::VideoWriter writer(file,
                                  {.width = frame_width,
                                   .height = frame_height,
                                   .fps = 30,
                                   .video_codec = c.codec,
                                   .sample_rate = 48'000},
                                  outputs);
      std::int64_t pts = 0;
      for (std::size_t i = 0; i < shown.size(); ++i) {
        writer.add_picture(shown[i], pts++, 1);
        sent.push_back(i);
        // Shown again: the encoder holds the frame longer, and the next picture takes another.
        for (std::size_t again = 0; again < i % 3; ++again) {
          writer.repeat_picture(pts++, 1);
          sent.push_back(i);
        }
      }
      writer.finish();
      outputs.commit();
    }
    const fs::path raw = dir_ / "frames.raw";
    const auto result = run_shell("ffmpeg -v error -y -i " + file.string() +
                                  " -map 0:v -vsync passthrough -f rawvideo -pix_fmt " +
                                  c.decoded_format + " " + raw.string() + " 2>&1");
    ASSERT_EQ(result.code, 0) << result.output;
    const std::string decoded = slurp(raw);
    std::vector<std::string> expected;
    for (const view::IndexedImage& image : shown)
      expected.push_back(frame_bytes(drawn(image), c.yuv));
    const std::size_t size = expected.front().size();
    ASSERT_EQ(decoded.size(), size * sent.size()) << c.codec;
    for (std::size_t f = 0; f < sent.size(); ++f) {
      std::string frame = decoded.substr(f * size, size);
      if (!c.yuv) {
        for (std::size_t i = 3; i < frame.size(); i += 4) frame[i] = '\0';  // the unused byte
      }
      EXPECT_TRUE(frame == expected[sent[f]])
          << c.codec << ": frame " << f << " (picture " << sent[f] << ")";
    }
  }
}

}  // namespace
