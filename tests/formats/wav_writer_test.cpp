// WAV files of the speaker: the 16-bit samples' rounding and clipping, and the bytes on disk.

#include "formats/wav_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace {

// What s16 stores, straight from its definition: round half away from zero, clip, NaN as 0.
std::int16_t rounded_and_clipped(float sample) {
  const double scaled = std::round(static_cast<double>(sample) * 32'767.0);
  if (std::isnan(scaled)) return 0;
  return static_cast<std::int16_t>(std::clamp(scaled, -32'768.0, 32'767.0));
}

TEST(WavS16Sample, RoundsHalfAwayFromZeroClipsAndTakesNanAsZero) {
  struct Case {
    float sample;
    std::int16_t value;
  };
  const float inf = std::numeric_limits<float>::infinity();
  for (const Case c : {Case{0.0f, 0}, Case{-0.0f, 0}, Case{1.0f, 32'767}, Case{-1.0f, -32'767},
                       Case{0.5f, 16'384},  // 16,383.5 exactly: away from zero
                       Case{-0.5f, -16'384}, Case{std::nextafter(0.5f, 0.0f), 16'383},
                       Case{std::nextafter(-0.5f, 0.0f), -16'383}, Case{1.00002f, 32'767},
                       Case{-1.00002f, -32'768}, Case{-1.00004f, -32'768}, Case{2.0f, 32'767},
                       Case{-2.0f, -32'768}, Case{inf, 32'767}, Case{-inf, -32'768},
                       Case{std::numeric_limits<float>::quiet_NaN(), 0},
                       Case{-std::numeric_limits<float>::quiet_NaN(), 0},
                       Case{std::numeric_limits<float>::denorm_min(), 0}}) {
    EXPECT_EQ(formats::wav_s16_sample(c.sample), c.value) << c.sample;
  }
  // Every 4,099th float bit pattern (all signs, exponents and NaNs), and both neighbours of
  // every point half way between two steps in full scale.
  std::vector<float> patterns;
  for (std::uint64_t bits = 0; bits <= 0xFFFF'FFFFu; bits += 4'099) {
    const auto sample = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
    ASSERT_EQ(formats::wav_s16_sample(sample), rounded_and_clipped(sample)) << sample;
    patterns.push_back(sample);
  }

  for (int step = -32'769; step <= 32'767; ++step) {
    const auto half = static_cast<float>((step + 0.5) / 32'767.0);
    for (const float sample : {std::nextafter(half, -2.0f), half, std::nextafter(half, 2.0f)}) {
      ASSERT_EQ(formats::wav_s16_sample(sample), rounded_and_clipped(sample)) << sample;
      patterns.push_back(sample);
    }
  }
  // Many at a time, as the writer converts them, in each position of a group: the same values.
  for (std::size_t offset = 0; offset < 8; ++offset) {
    const std::span<const float> some = std::span(patterns).subspan(offset);
    std::vector<std::int16_t> many(some.size());
    formats::wav_s16_samples(some, many.data());
    for (std::size_t i = 0; i < some.size(); ++i) {
      ASSERT_EQ(many[i], rounded_and_clipped(some[i])) << some[i];
    }
  }
}

std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    value |= std::uint32_t{static_cast<unsigned char>(bytes[at + k])} << (8 * k);
  }
  return value;
}

class WavWriterFile : public test_support::ScratchFolderTest {};

TEST_F(WavWriterFile, SamplesAreLittleEndianAfterAHeaderWithTheirSizes) {
  const std::filesystem::path path = dir_ / "sound.wav";
  const std::vector<float> samples{0.0f, 0.5f, -1.0f, 0.25f, -3.0f};
  {
    // Two writes: the second's bytes follow the first's.
    formats::WavWriter s16(path, formats::WavFormat::s16, 48'000);
    s16.write(std::span(samples).first(2));
    s16.write(std::span(samples).subspan(2));
    s16.close();
  }
  std::string bytes = test_support::slurp(path);
  ASSERT_EQ(bytes.size(), 44u + 10u);
  EXPECT_EQ(u32_at(bytes, 4), 36u + 10u);  // RIFF size
  EXPECT_EQ(u32_at(bytes, 40), 10u);       // data size
  EXPECT_EQ(bytes.substr(44), std::string("\x00\x00\x00\x40\x01\x80\x00\x20\x00\x80", 10));
  {
    formats::WavWriter f32(path, formats::WavFormat::f32, 48'000);
    f32.write(samples);
    f32.close();
  }
  bytes = test_support::slurp(path);
  ASSERT_EQ(bytes.size(), 58u + 20u);
  EXPECT_EQ(u32_at(bytes, 46), 5u);   // the fact chunk's sample count
  EXPECT_EQ(u32_at(bytes, 54), 20u);  // data size
  for (std::size_t i = 0; i < samples.size(); ++i) {
    EXPECT_EQ(u32_at(bytes, 58 + 4 * i), std::bit_cast<std::uint32_t>(samples[i])) << i;
  }
}

TEST_F(WavWriterFile, ACommentIsAnInfoListBeforeTheSamples) {
  // ICMT holds the text and its terminating zero, padded to an even length; the LIST chunk's
  // size covers INFO and the sub-chunk with its pad; the data follows at once.
  struct Case {
    std::string comment;
    formats::WavFormat format;
    std::size_t fixed;  // the header without the LIST chunk
  };
  const std::vector<float> samples{0.25f, -0.5f};
  for (const Case& c : {Case{"mode13 speaker cone v1", formats::WavFormat::s16, 44},
                        Case{"odd", formats::WavFormat::f32, 58}}) {
    const std::filesystem::path path = dir_ / "sound.wav";
    {
      formats::WavWriter wav(path, c.format, 48'000, c.comment);
      wav.write(samples);
      wav.close();
    }
    const std::string bytes = test_support::slurp(path);
    const std::size_t text = c.comment.size() + 1;
    const std::size_t list = 4 + 8 + text + (text & 1);
    const std::size_t at = c.fixed - 8;  // where "data" stood without the comment
    ASSERT_EQ(bytes.size(), c.fixed + 8 + list + samples.size() * (c.fixed == 44 ? 2 : 4));
    EXPECT_EQ(u32_at(bytes, 4), bytes.size() - 8) << c.comment;
    EXPECT_EQ(bytes.substr(at, 4), "LIST");
    EXPECT_EQ(u32_at(bytes, at + 4), list);
    EXPECT_EQ(bytes.substr(at + 8, 8), "INFOICMT");
    EXPECT_EQ(u32_at(bytes, at + 16), text);
    EXPECT_EQ(bytes.substr(at + 20, text), c.comment + '\0');
    const std::size_t data = at + 8 + list;
    EXPECT_EQ(bytes.substr(data, 4), "data") << c.comment;
    EXPECT_EQ(u32_at(bytes, data + 4), bytes.size() - data - 8);
  }
}

TEST_F(WavWriterFile, WrittenBesideIsTheSameFile) {
  // Writes of many lengths, some longer than a block the thread takes, some ending on one's
  // edge, in both formats, with a comment: the same bytes as written in line, whether the
  // samples are copied (write) or handed over in whole blocks (write_block) among the writes.
  std::vector<float> samples(616'420);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.001) * 0.9);
  }
  // More than the thread holds waiting, so that the writer waits for it at times.
  const std::vector<std::size_t> writes = {1,      65'535, 1,      65'536,  100'000,
                                           7,      3,      68'917, 150'000, 16'384,
                                           16'384, 16'384, 16'384, 100'000, 884};
  enum class Way { in_line, beside, blocks_beside, blocks_in_line };
  for (const formats::WavFormat format : {formats::WavFormat::s16, formats::WavFormat::f32}) {
    std::string files[4];
    for (const Way way : {Way::in_line, Way::beside, Way::blocks_beside, Way::blocks_in_line}) {
      const std::filesystem::path path = dir_ / "sound.wav";
      const bool blocks = way == Way::blocks_beside || way == Way::blocks_in_line;
      {
        formats::WavWriter wav(path, format, 48'000, "mode13 speaker cone v1",
                               way == Way::beside || way == Way::blocks_beside);
        std::size_t at = 0;
        std::vector<float> block;
        for (std::size_t k = 0; k < writes.size(); ++k) {
          const auto piece = std::span(samples).subspan(at, writes[k]);
          at += writes[k];
          if (!blocks || k % 3 == 2) {
            wav.write(piece);
            continue;
          }
          // The block handed back is the writer's to give: filled afresh without a clear.
          block.resize(piece.size());
          std::copy(piece.begin(), piece.end(), block.begin());
          const float* const given = block.data();
          wav.write_block(block);
          if (way == Way::blocks_beside) {
            EXPECT_NE(block.data(), given) << k;
          }
        }
        ASSERT_EQ(at, samples.size());
        EXPECT_EQ(wav.samples_written(), samples.size());
        wav.close();
      }
      files[static_cast<int>(way)] = test_support::slurp(path);
    }
    const char* const name = format == formats::WavFormat::s16 ? "s16" : "f32";
    EXPECT_GT(files[0].size(), samples.size() * 2);
    for (int way = 1; way < 4; ++way) EXPECT_TRUE(files[0] == files[way]) << name << " " << way;
  }
}

TEST_F(WavWriterFile, WrittenBesideAWriteErrorComesOutOfClose) {
  // A disk that is full: the thread's write fails, and closing says so; a writer given up
  // without closing stops its thread all the same.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  const std::vector<float> samples(200'000, 0.25f);
  {
    formats::WavWriter wav("/dev/full", formats::WavFormat::s16, 48'000, {}, true);
    EXPECT_THROW(
        {
          wav.write(samples);
          wav.close();
        },
        std::runtime_error);
  }
  {
    formats::WavWriter wav("/dev/full", formats::WavFormat::s16, 48'000, {}, true);
    wav.write(samples);
  }
}

}  // namespace
