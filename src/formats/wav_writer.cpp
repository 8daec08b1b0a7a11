#include "formats/wav_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef __GLIBC__
#include <pthread.h>
#endif

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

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
                     std::string comment, bool beside)
    : path_(std::move(path)), format_(format), rate_(sample_rate), comment_(std::move(comment)) {
  file_.open(path_, std::ios::binary | std::ios::trunc);
  if (!file_) throw std::runtime_error(path_.string() + ": cannot be written");
  write_header();
  flushed_ = header_bytes(format_, comment_);
  if (beside) {
#ifdef __linux__
    // The file's pages are sent to the disk as they are written, from the writer's thread, so
    // that closing and renaming a large file (which the file system makes write out what is
    // still in memory) does not wait for all of it at the end.
    sync_fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
#endif
    gathered_.reserve(block_samples);
    thread_ = std::thread([this] { run_beside(); });
  }
}

WavWriter::~WavWriter() {
  finish_beside(false);
  close_sync_fd();
}

void WavWriter::close_sync_fd() {
#ifdef __linux__
  if (sync_fd_ >= 0) ::close(sync_fd_);
#endif
  sync_fd_ = -1;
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

#if defined(__x86_64__)
namespace {

// wav_s16_sample's steps on eight samples at a time, as the two-at-a-time loop below does them.
__attribute__((target("avx2"))) std::size_t wav_s16_eights(std::span<const float> samples,
                                                           std::int16_t* out) {
  const __m256d scale = _mm256_set1_pd(32'767.0);
  const __m256d bottom = _mm256_set1_pd(-32'768.0);
  const __m256d top = _mm256_set1_pd(32'767.0);
  const __m256d half = _mm256_set1_pd(0.5);
  const __m256d minus_half = _mm256_set1_pd(-0.5);
  const auto four = [&](__m128 some) __attribute__((target("avx2"))) {
    const __m256d scaled = _mm256_mul_pd(_mm256_cvtps_pd(some), scale);
    const __m256d low = _mm256_and_pd(_mm256_cmp_pd(scaled, bottom, _CMP_LE_OQ), bottom);
    const __m256d above = _mm256_cmp_pd(scaled, bottom, _CMP_GT_OQ);
    const __m256d kept = _mm256_blendv_pd(low, scaled, above);
    const __m256d clipped = _mm256_min_pd(kept, top);  // kept < top ? kept : top
    const __m128i whole = _mm256_cvttpd_epi32(clipped);
    const __m256d rest = _mm256_sub_pd(clipped, _mm256_cvtepi32_pd(whole));
    // A true comparison is -1 in each 64-bit lane: its low 32 bits taken, one a sample.
    const __m256i pick = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    const __m128i up = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
        _mm256_castpd_si256(_mm256_cmp_pd(rest, half, _CMP_GE_OQ)), pick));
    const __m128i down = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(
        _mm256_castpd_si256(_mm256_cmp_pd(rest, minus_half, _CMP_LE_OQ)), pick));
    return _mm_add_epi32(_mm_sub_epi32(whole, up), down);
  };
  std::size_t i = 0;
  for (; i + 8 <= samples.size(); i += 8) {
    const __m128i low = four(_mm_loadu_ps(samples.data() + i));
    const __m128i high = four(_mm_loadu_ps(samples.data() + i + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(low, high));
  }
  return i;
}

bool has_avx2() {
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
}

}  // namespace
#endif

void wav_s16_samples(std::span<const float> samples, std::int16_t* out) {
  std::size_t i = 0;
#if defined(__x86_64__)
  if (has_avx2()) i = wav_s16_eights(samples, out);
#endif
#ifdef __SSE2__
  // wav_s16_sample's steps on two samples at a time, without a branch: the value kept within
  // full scale (NaN as 0), its whole part toward zero, and the rest against one half.
  const __m128d scale = _mm_set1_pd(32'767.0);
  const __m128d bottom = _mm_set1_pd(-32'768.0);
  const __m128d top = _mm_set1_pd(32'767.0);
  const __m128d half = _mm_set1_pd(0.5);
  const __m128d minus_half = _mm_set1_pd(-0.5);
  const auto two = [&](__m128 pair) {
    const __m128d scaled = _mm_mul_pd(_mm_cvtps_pd(pair), scale);
    const __m128d low = _mm_and_pd(_mm_cmple_pd(scaled, bottom), bottom);
    const __m128d above = _mm_cmpgt_pd(scaled, bottom);
    const __m128d kept = _mm_or_pd(_mm_and_pd(above, scaled), _mm_andnot_pd(above, low));
    const __m128d clipped = _mm_min_pd(kept, top);  // kept < top ? kept : top
    const __m128i whole = _mm_cvttpd_epi32(clipped);
    const __m128d rest = _mm_sub_pd(clipped, _mm_cvtepi32_pd(whole));
    // A true comparison is -1 in each 32-bit half: taken down to one 32-bit lane per sample.
    const __m128i up = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmpge_pd(rest, half)), 0x08);
    const __m128i down = _mm_shuffle_epi32(_mm_castpd_si128(_mm_cmple_pd(rest, minus_half)), 0x08);
    return _mm_add_epi32(_mm_sub_epi32(whole, up), down);
  };
  for (; i + 4 <= samples.size(); i += 4) {
    const __m128 four = _mm_loadu_ps(samples.data() + i);
    const __m128i low = two(four);
    const __m128i high = two(_mm_movehl_ps(four, four));
    const __m128i values = _mm_unpacklo_epi64(low, high);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(values, values));
  }
#endif
  for (; i < samples.size(); ++i) out[i] = wav_s16_sample(samples[i]);
}

void WavWriter::check_room(std::size_t more) const {
  const std::uint32_t width = bytes_per_sample(format_);
  if ((samples_ + more) * width + header_bytes(format_, comment_) > largest_file) {
    throw std::runtime_error(path_.string() +
                             ": the run is too long for a WAV file (4 GiB at most)");
  }
}

void WavWriter::write(std::span<const float> samples) {
  check_room(samples.size());
  samples_ += samples.size();
  if (!thread_.joinable()) {
    encode(samples);
    return;
  }
  while (!samples.empty()) {
    const std::size_t n = std::min(samples.size(), block_samples - gathered_.size());
    gathered_.insert(gathered_.end(), samples.begin(),
                     samples.begin() + static_cast<std::ptrdiff_t>(n));
    samples = samples.subspan(n);
    if (gathered_.size() == block_samples) hand_over();
  }
}

void WavWriter::write_block(std::vector<float>& block) {
  if (!thread_.joinable()) {
    write(block);
    return;
  }
  check_room(block.size());
  samples_ += block.size();
  // The samples written before it go first.
  if (!gathered_.empty()) hand_over();
  enqueue(block);
}

void WavWriter::hand_over() {
  enqueue(gathered_);
  gathered_.clear();
  if (gathered_.capacity() < block_samples) gathered_.reserve(block_samples);
}

void WavWriter::enqueue(std::vector<float>& block) {
  std::unique_lock lock(mutex_);
  if (!failure_ && queued_ >= queue_limit) {
    caller_waits_ = true;
    changed_.wait(lock, [&] { return failure_ || queued_ < queue_limit; });
    caller_waits_ = false;
  }
  if (failure_) std::rethrow_exception(failure_);
  queued_ += block.size();
  queue_.push_back(std::move(block));
  block = {};
  if (!spare_.empty()) {
    block = std::move(spare_.back());
    spare_.pop_back();
  }
  const bool wake = thread_waits_ && queued_ >= block_samples;
  lock.unlock();
  if (wake) changed_.notify_all();
}

void WavWriter::run_beside() {
#ifdef __GLIBC__
  pthread_setname_np(pthread_self(), "mode13 wav");
#endif
  try {
    std::deque<std::vector<float>> blocks;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        // The blocks written go back for the caller to fill; the waiting ones are taken all at
        // once, when there is a large block's worth of them or the end has come.
        for (std::vector<float>& block : blocks) spare_.push_back(std::move(block));
        blocks.clear();
        thread_waits_ = true;
        changed_.wait(lock, [&] { return ending_ || queued_ >= block_samples; });
        thread_waits_ = false;
        if (queue_.empty()) return;
        blocks.swap(queue_);
        queued_ = 0;
        const bool wake = caller_waits_;
        lock.unlock();
        if (wake) changed_.notify_all();
      }
      for (const std::vector<float>& block : blocks) encode(block);
    }
  } catch (...) {
    {
      const std::lock_guard lock(mutex_);
      failure_ = std::current_exception();
      queue_.clear();
      queued_ = 0;
    }
    changed_.notify_all();
  }
}

void WavWriter::finish_beside(bool rethrow) {
  if (!thread_.joinable()) return;
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
    if (!rethrow) {  // given up: what is left is not written
      queue_.clear();
      queued_ = 0;
    }
  }
  changed_.notify_all();
  thread_.join();
  if (rethrow && failure_) std::rethrow_exception(failure_);
}

void WavWriter::encode(std::span<const float> samples) {
  const std::uint32_t width = bytes_per_sample(format_);
  // The bytes gather in pending_ and go to the file in large writes: a retrace's samples alone
  // are too few to be worth a system call.
  const std::size_t at = pending_.size();
  pending_.resize(at + samples.size() * width);
  char* out = pending_.data() + at;
  if (format_ == WavFormat::s16) {
    s16_.resize(samples.size());
    wav_s16_samples(samples, s16_.data());
  }
  if constexpr (std::endian::native == std::endian::little) {
    // The host's own order is the file's.
    if (format_ == WavFormat::f32) {
      static_assert(sizeof(float) == 4);
      std::memcpy(out, samples.data(), samples.size() * 4);
    } else {
      std::memcpy(out, s16_.data(), samples.size() * 2);
    }
  } else if (format_ == WavFormat::f32) {
    // Little-endian, whatever the host: each byte placed by shifts.
    for (const float sample : samples) {
      std::uint32_t bits = 0;
      std::memcpy(&bits, &sample, 4);
      for (int k = 0; k < 4; ++k) *out++ = static_cast<char>((bits >> (8 * k)) & 0xFF);
    }
  } else {
    for (const std::int16_t sample : s16_) {
      const auto bits = static_cast<std::uint16_t>(sample);
      *out++ = static_cast<char>(bits & 0xFF);
      *out++ = static_cast<char>(bits >> 8);
    }
  }
  if (pending_.size() >= pending_limit) flush_pending();
}

void WavWriter::flush_pending() {
  file_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
  file_.flush();
  if (!file_) throw std::runtime_error(path_.string() + ": write error");
#ifdef __linux__
  if (sync_fd_ >= 0 && !pending_.empty()) {
    // Only a start of the writing out, not a wait for it: a failure here is the file system's
    // to report at the next write or at the close.
    ::sync_file_range(sync_fd_, static_cast<off_t>(flushed_), static_cast<off_t>(pending_.size()),
                      SYNC_FILE_RANGE_WRITE);
  }
#endif
  flushed_ += pending_.size();
  pending_.clear();
}

void WavWriter::close() {
  if (thread_.joinable()) {
    {
      const std::lock_guard lock(mutex_);
      queued_ += gathered_.size();
      queue_.push_back(std::move(gathered_));
    }
    gathered_.clear();
    finish_beside(true);
  }
  flush_pending();
  close_sync_fd();
  file_.seekp(0);
  write_header();
  file_.close();
  if (!file_) throw std::runtime_error(path_.string() + ": write error");
}

}  // namespace formats
