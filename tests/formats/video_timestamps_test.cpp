// The timestamps a video file's stages give its packets, read back with FFmpeg's demuxer: each
// picture at the moment it was given, lasting until the next, the last one too (as an MP4 keeps
// every sample's duration; Matroska keeps a track's default instead); the sound in frames that
// follow each other from sample 0, with no gap or overlap, to the last sample given.

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "files/output_files.h"
#include "formats/video_writer.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

struct Packet {
  double pts;  // seconds
  double duration;
};

struct Streams {
  std::vector<Packet> picture;
  std::vector<Packet> sound;
};

Streams packets_of(const fs::path& path) {
  Streams out;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return out;
  avformat_find_stream_info(format, nullptr);
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(format, packet) >= 0) {
    const AVStream* stream = format->streams[packet->stream_index];
    const double base = av_q2d(stream->time_base);
    const Packet p{static_cast<double>(packet->pts) * base,
                   static_cast<double>(packet->duration) * base};
    (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? out.picture : out.sound).push_back(p);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&format);
  return out;
}

view::IndexedImage picture(std::uint8_t colour) {
  view::IndexedImage image{320, 200, std::vector<std::uint8_t>(320 * 200, colour), {}};
  image.palette[colour] = {colour, static_cast<std::uint8_t>(255 - colour), 7};
  return image;
}

class VideoTimestamps : public test_support::ScratchFolderTest {};

TEST_F(VideoTimestamps, EachPictureLastsUntilTheNextAndTheSoundFollowsOnFromSampleZero) {
  // Pictures at the dot clock's moments of their own, some new and some repeated, of uneven
  // lengths; the sound in pieces that are no whole number of the encoder's frames.
  const struct {
    const char* file;
    double tolerance;       // the stream's time base: Matroska counts milliseconds
    bool durations;         // each picture's own
    double sound_starts;    // an AAC file starts with its encoder's priming frame, before 0
    bool sound_ends_whole;  // FLAC's last frame holds the last samples; AAC's is cut to its own
  } files[] = {{"v.mkv", 0.0006, false, 0.0, true},
               {"v.mp4", 1e-6, true, -1'024 / 48'000.0, false}};
  const std::vector<std::int64_t> moments{0, 359'200, 718'400, 1'796'000, 2'155'200, 3'000'000};
  const std::int64_t last_duration = 500'000;
  constexpr double dots = 25'175'000.0;
  const std::size_t samples = 12'345;
  for (const auto& f : files) {
    const fs::path path = dir_ / f.file;
    formats::VideoSettings settings;
    settings.width = 64;
    settings.height = 48;
    settings.fps = 0;
    settings.sample_rate = 48'000;
    {
      files::OutputFiles outputs;
      formats::VideoWriter writer(path, settings, outputs);
      for (std::size_t k = 0; k < moments.size(); ++k) {
        const std::int64_t duration =
            k + 1 < moments.size() ? moments[k + 1] - moments[k] : last_duration;
        if (k % 3 == 1) {
          writer.repeat_picture(moments[k], duration);
        } else {
          writer.add_picture(picture(static_cast<std::uint8_t>(10 * k)), moments[k], duration);
        }
      }
      std::vector<float> sound(samples);
      for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = (i / 50) % 2 == 0 ? 0.5f : -0.5f;
      for (std::size_t at = 0; at < sound.size(); at += 1'000) {
        writer.add_samples(
            std::span(sound).subspan(at, std::min<std::size_t>(1'000, samples - at)));
      }
      writer.finish();
      outputs.commit();
    }
    const Streams got = packets_of(path);
    ASSERT_EQ(got.picture.size(), moments.size()) << f.file;
    std::vector<Packet> pictures = got.picture;
    std::ranges::sort(pictures, {}, &Packet::pts);
    for (std::size_t k = 0; k < moments.size(); ++k) {
      const double end = static_cast<double>(k + 1 < moments.size() ? moments[k + 1]
                                                                    : moments[k] + last_duration) /
                         dots;
      EXPECT_NEAR(pictures[k].pts, static_cast<double>(moments[k]) / dots, f.tolerance)
          << f.file << " picture " << k;
      if (f.durations) {
        EXPECT_NEAR(pictures[k].pts + pictures[k].duration, end, 2 * f.tolerance)
            << f.file << " picture " << k << " lasts until the next";
      }
    }
    ASSERT_FALSE(got.sound.empty()) << f.file;
    double next = got.sound.front().pts;
    for (const Packet& p : got.sound) {
      EXPECT_NEAR(p.pts, next, f.tolerance) << f.file << ": a gap or an overlap";
      next = p.pts + p.duration;
    }
    EXPECT_NEAR(got.sound.front().pts, f.sound_starts, f.tolerance) << f.file;
    if (f.sound_ends_whole) {
      EXPECT_NEAR(next, static_cast<double>(samples) / 48'000, f.tolerance) << f.file;
    }
  }
}

TEST_F(VideoTimestamps, AtAFixedRateOutputFrameJIsAtJOverTheRate) {
  const fs::path path = dir_ / "v.mp4";
  formats::VideoSettings settings;
  settings.width = 64;
  settings.height = 48;
  settings.fps = 30;
  settings.sample_rate = 48'000;
  {
    files::OutputFiles outputs;
    formats::VideoWriter writer(path, settings, outputs);
    writer.add_picture(picture(1), 0, 1);
    for (std::int64_t j = 1; j < 9; ++j) {
      if (j == 4) {
        writer.add_picture(picture(2), j, 1);
      } else {
        writer.repeat_picture(j, 1);
      }
    }
    writer.finish();
    outputs.commit();
  }
  std::vector<Packet> pictures = packets_of(path).picture;
  ASSERT_EQ(pictures.size(), 9u);
  std::ranges::sort(pictures, {}, &Packet::pts);
  for (std::size_t j = 0; j < pictures.size(); ++j) {
    EXPECT_NEAR(pictures[j].pts, static_cast<double>(j) / 30, 1e-6) << j;
    EXPECT_NEAR(pictures[j].duration, 1.0 / 30, 1e-6) << j;
  }
}

}  // namespace
