#pragma once
// WAV files of the speaker: mono, one channel of 16-bit PCM (s16) or 32-bit IEEE floating point
// (f32), written as the samples come, the header's sizes set when the file is closed. A comment
// (which speaker model made the sound) goes in a LIST chunk of INFO, as ICMT, before the data.
// Written beside, the samples are converted and written on a thread of the writer's own, a
// large block at a time, while the caller goes on; the file is the same. A caller that makes its
// samples in blocks of its own may hand them over whole (write_block), without a copy. The
// thread is woken once a large block's worth is waiting, and the caller only when it waits.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace formats {

enum class WavFormat : std::uint8_t { s16, f32 };

// A sample in full scale -1..1 as s16 stores it: rounded to the nearest step, clipped at full
// scale, NaN as 0. Other writers of 16-bit samples use it to give the WAV file's values.
std::int16_t wav_s16_sample(float sample);
// The same for each of `samples` into `out`.
void wav_s16_samples(std::span<const float> samples, std::int16_t* out);

class WavWriter {
 public:
  // Opens (and truncates) the file; throws std::runtime_error naming it when it cannot. No LIST
  // chunk when `comment` is empty.
  WavWriter(std::filesystem::path path, WavFormat format, std::uint32_t sample_rate,
            std::string comment = {}, bool beside = false);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Samples in full scale -1..1; s16 rounds them to the nearest step and clips at full scale.
  // Throws std::runtime_error naming the file on a write error, or when the data would pass
  // the 4 GiB a WAV file can hold.
  void write(std::span<const float> samples);
  // The same for a block the caller gives up: written beside without a copy, and `block` left
  // with the vector of a block written before (its size kept, its samples not cleared), or an
  // empty one, for the caller to fill again.
  void write_block(std::vector<float>& block);
  // Sets the header's sizes and closes the file; throws std::runtime_error on a write error.
  void close();

  std::uint64_t samples_written() const { return samples_; }
  // The longest sound a WAV file of `format` with `comment` holds at `sample_rate`, in seconds.
  static double longest_seconds(WavFormat format, std::uint32_t sample_rate,
                                std::string_view comment = {});
  static std::uint32_t bytes_per_sample(WavFormat format) {
    return format == WavFormat::s16 ? 2 : 4;
  }

 private:
  void write_header();

  // The bytes before the samples.
  static std::uint64_t header_bytes(WavFormat format, std::string_view comment);

  std::filesystem::path path_;
  WavFormat format_;
  std::uint32_t rate_;
  std::string comment_;
  // The samples' bytes added to pending_, written once there are enough of them; throws
  // std::runtime_error on a write error.
  void encode(std::span<const float> samples);
  // Writes the bytes gathered so far; throws std::runtime_error on a write error.
  void flush_pending();
  static constexpr std::size_t pending_limit = 64 * 1024;
  // Throws when `more` samples would take the file past what a WAV file can hold.
  void check_room(std::size_t more) const;
  // Beside: hands the samples gathered to the thread.
  void hand_over();
  // Beside: `block` to the thread, waiting while it has `queue_limit` samples waiting; `block`
  // left with a spare one.
  void enqueue(std::vector<float>& block);
  void run_beside();
  // Stops the thread and joins it; rethrows what it threw when asked to.
  void finish_beside(bool rethrow);
  static constexpr std::size_t block_samples = 64 * 1024;
  static constexpr std::size_t queue_limit = 4 * block_samples;

  std::ofstream file_;
  std::uint64_t samples_ = 0;
  std::vector<char> pending_;
  std::uint64_t flushed_ = 0;  // the bytes written to the file so far
  int sync_fd_ = -1;           // beside, on Linux: the file again, to start its writing out
  void close_sync_fd();
  std::vector<std::int16_t> s16_;  // a write's samples as s16 stores them

  // Beside: the samples gathered for the thread, and what it shares under mutex_.
  std::vector<float> gathered_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<float>> queue_;
  std::size_t queued_ = 0;                 // the samples in queue_
  bool thread_waits_ = false;              // for a block's worth of samples, or the end
  bool caller_waits_ = false;              // for room in queue_
  std::vector<std::vector<float>> spare_;  // blocks written, for gathering again
  bool ending_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace formats
