#include "formats/wav_writer.h"

#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace formats {
namespace {

// RIFF sizes are 32-bit: the whole file stays below 4 GiB.
constexpr std::uint64_t largest_file = 0xFFFF'FFFFu;

class Bytes {
 public:
  Bytes& text(const char (&four)[5]) {
    out_.insert(out_.end(), four, four + 4);
    return *this;
  }
  Bytes& chars(std::string_view text) {
    out_.insert(out_.end(), text.begin(), text.end());
    return *this;
  }
  Bytes& u8(std::uint32_t value) {
    out_.push_back(static_cast<char>(value & 0xFF));
    return *this;
  }
  Bytes& u16(std::uint32_t value) {
    out_.push_back(static_cast<char>(value & 0xFF));
    out_.push_back(static_cast<char>((value >> 8) & 0xFF));
    return *this;
  }
  Bytes& u32(std::uint64_t value) {
    return u16(static_cast<std::uint32_t>(value & 0xFFFF))
        .u16(static_cast<std::uint32_t>(value >> 16));
  }
  const std::vector<char>& bytes() const { return out_; }

 private:
  std::vector<char> out_;
};

}  // namespace

WavWriter::WavWriter(std::filesystem::path path, WavFormat format, std::uint32_t sample_rate,
                     std::string comment)
    : path_(std::move(path)), format_(format), rate_(sample_rate), comment_(std::move(comment)) {
  file_.open(path_, std::ios::binary | std::ios::trunc);
  if (!file_) throw std::runtime_error(path_.string() + ": cannot be written");
  write_header();
}

namespace {

// The ICMT text with its terminating zero, and the pad byte that keeps the chunk's end even.
std::uint64_t comment_chunk_bytes(std::string_view comment) {
  if (comment.empty()) return 0;
  const std::uint64_t text = comment.size() + 1;
  return 12 + 8 + text + (text & 1);  // LIST, its size, INFO; ICMT, its size; the text
}

}  // namespace

std::uint64_t WavWriter::header_bytes(WavFormat format, std::string_view comment) {
  return (format == WavFormat::s16 ? 44 : 58) + comment_chunk_bytes(comment);
}

void WavWriter::write_header() {
  // PCM: "fmt " of 16 bytes. IEEE float: "fmt " of 18 bytes (no extension) and a "fact" chunk
  // with the sample count, as the format asks of every non-PCM file.
  const bool pcm = format_ == WavFormat::s16;
  const std::uint32_t width = bytes_per_sample(format_);
  const std::uint64_t data = samples_ * width;
  const std::uint64_t header = header_bytes(format_, comment_);
  Bytes b;
  b.text("RIFF").u32(header - 8 + data).text("WAVE");
  b.text("fmt ").u32(pcm ? 16 : 18).u16(pcm ? 1 : 3).u16(1).u32(rate_).u32(rate_ * width);
  b.u16(width).u16(8 * width);
  if (!pcm) b.u16(0).text("fact").u32(4).u32(samples_);
  if (!comment_.empty()) {
    const std::uint64_t text = comment_.size() + 1;
    b.text("LIST").u32(comment_chunk_bytes(comment_) - 8).text("INFO");
    b.text("ICMT").u32(text).chars(comment_).u8(0);
    if ((text & 1) != 0) b.u8(0);
  }
  b.text("data").u32(data);
  file_.write(b.bytes().data(), static_cast<std::streamsize>(b.bytes().size()));
}

std::int16_t wav_s16_sample(float sample) {
  // A float's 24 bits times 32,767's 15 are exact in a double, and so is the product less its
  // whole part: comparing that rest with one half rounds half away from zero as std::round
  // does, without a call into the maths library for every sample.
  const double scaled = static_cast<double>(sample) * 32'767.0;
  if (!(scaled > -32'768.0)) return scaled <= -32'768.0 ? -32'768 : 0;  // full scale, or NaN
  if (scaled >= 32'767.0) return 32'767;
  const auto whole = static_cast<std::int32_t>(scaled);  // toward zero
  const double rest = scaled - whole;
  return static_cast<std::int16_t>(whole + (rest >= 0.5 ? 1 : 0) - (rest <= -0.5 ? 1 : 0));
}

double WavWriter::longest_seconds(WavFormat format, std::uint32_t sample_rate,
                                  std::string_view comment) {
  return static_cast<double>((largest_file - header_bytes(format, comment)) /
                             bytes_per_sample(format)) /
         sample_rate;
}

void WavWriter::write(std::span<const float> samples) {
  const std::uint32_t width = bytes_per_sample(format_);
  if ((samples_ + samples.size()) * width + header_bytes(format_, comment_) > largest_file) {
    throw std::runtime_error(path_.string() +
                             ": the run is too long for a WAV file (4 GiB at most)");
  }
  // The bytes gather in pending_ and go to the file in large writes: a retrace's samples alone
  // are too few to be worth a system call.
  const std::size_t at = pending_.size();
  pending_.resize(at + samples.size() * width);
  char* out = pending_.data() + at;
  // Little-endian, whatever the host: each byte placed by shifts.
  if (format_ == WavFormat::f32) {
    static_assert(sizeof(float) == 4);
    for (const float sample : samples) {
      std::uint32_t bits = 0;
      std::memcpy(&bits, &sample, 4);
      for (int k = 0; k < 4; ++k) *out++ = static_cast<char>((bits >> (8 * k)) & 0xFF);
    }
  } else {
    for (const float sample : samples) {
      const auto bits = static_cast<std::uint16_t>(wav_s16_sample(sample));
      *out++ = static_cast<char>(bits & 0xFF);
      *out++ = static_cast<char>(bits >> 8);
    }
  }
  samples_ += samples.size();
  if (pending_.size() >= pending_limit) flush_pending();
}

void WavWriter::flush_pending() {
  file_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
  pending_.clear();
  if (!file_) throw std::runtime_error(path_.string() + ": write error");
}

void WavWriter::close() {
  flush_pending();
  file_.seekp(0);
  write_header();
  file_.close();
  if (!file_) throw std::runtime_error(path_.string() + ": write error");
}

}  // namespace formats
