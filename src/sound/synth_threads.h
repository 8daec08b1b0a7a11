#pragma once
// The speaker's synthesis beside the emulation, for a run whose samples may come late (they go
// to a file): the raw drive worked out on a few threads, a block each at a time, the speaker
// models on another thread, block after block in order, and the samples heard handed back to the
// run in order, as many as are ready when it asks. The same samples as synthesised in line:
// each block of the drive is worked out from all that it needs, cut off the stream in order by
// the run's thread, and the models take the blocks in order; no sum is split or reordered.
//
// The run pushes the changes as the machine reports them and says up to when every change is
// known (advance); a block goes to the threads once its samples have settled. The run waits
// when it gets a few blocks ahead of the models, until they are halfway back, so that a run
// faster than the models is woken once in several blocks, not at every one. Given a taker of
// the heard blocks (heard_blocks.h), the models' thread hands every block to it and the run
// takes none: the run's thread only cuts the drive's blocks.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "pc/pit_speaker.h"
#include "pc/timing.h"
#include "sound/drive_synth.h"
#include "sound/heard_blocks.h"
#include "sound/model_switch.h"

namespace sound {

class SynthThreads {
 public:
  // The threads take `models` over until this is destroyed; the drive is synthesised on
  // `drive_threads` threads (at least one). With `taker` the samples heard go to it, not to
  // take and take_ready.
  SynthThreads(ModelSwitch& models, unsigned drive_threads, HeardBlocks taker = {});
  ~SynthThreads();
  SynthThreads(const SynthThreads&) = delete;
  SynthThreads& operator=(const SynthThreads&) = delete;

  void push(const pc::SpeakerEdge& edge) { drive_.push(edge); }
  // Every change up to `until` has been pushed.
  void advance(pc::Nanoseconds until);
  // No more changes: the samples go on to sample `end` (not included).
  void finish(std::uint64_t end);
  // As ModelSwitch::switch_to; `at` lies past every sample settled so far.
  void switch_model(SpeakerModel model, std::uint64_t at);
  // The samples heard that are ready, in order, at most out.size(); after finish, waits for
  // them, and gives 0 once all have been taken (with a taker: once it has had every block).
  // Rethrows what a thread threw.
  std::size_t take(std::span<float> out);
  // The same without a copy: at most `at_most` of them where they lie, until the next call.
  std::span<const float> take_ready(std::size_t at_most);

  static constexpr std::size_t block = 16'384;  // samples
  static constexpr std::size_t ahead = 16;      // blocks sent and not yet heard
  static constexpr std::size_t jobs_per_wake = 2;

 private:
  struct Raw {
    std::vector<double> samples;
    bool ready = false;
  };

  // Stops the threads and joins them.
  void stop();
  // Cuts the next block of `size` samples off the drive and hands it to the threads.
  void send(std::size_t size);
  void run_drive();
  void run_models();
  // Under mutex_: a buffer of a block taken before, or an empty one.
  template <typename T>
  static T take_spare(std::vector<T>& spares);
  // Under mutex_: throws what a thread threw.
  void rethrow_failure() const;
  void fail(std::exception_ptr e);

  DriveSynth drive_;    // the run's thread's
  DriveBlock cutting_;  // the next block's room
  ModelSwitch& models_;
  HeardBlocks taker_;  // the models' thread's
  std::uint64_t taker_first_ = 0;
  std::uint64_t sent_end_ = 0;  // the end of the blocks sent
  std::uint64_t sent_ = 0;      // blocks sent
  bool finished_ = false;
  std::vector<float> taking_;  // the block being taken, from taken_ on
  std::size_t taken_ = 0;

  // Shared, under mutex_.
  mutable std::mutex mutex_;
  std::condition_variable job_waiting_;  // to the drive's threads
  std::condition_variable raw_ready_;    // to the models' thread
  std::condition_variable heard_ready_;  // to the run, also when a block's models are done
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::deque<std::pair<std::uint64_t, DriveBlock>> jobs_;  // numbered from 0 in order
  std::deque<Raw> raw_;                                    // blocks from raw_first_ on, in order
  std::uint64_t raw_first_ = 0;                            // the number of raw_'s first block
  std::deque<std::vector<float>> heard_;
  std::uint64_t heard_count_ = 0;           // blocks heard so far
  std::uint64_t last_ = ~std::uint64_t{0};  // once finished, the number of blocks in all
  // While the run waits: the number of blocks heard that wakes it.
  std::uint64_t run_wakes_at_ = ~std::uint64_t{0};
  std::deque<std::pair<SpeakerModel, std::uint64_t>> switches_;
  // Blocks' buffers that have been used, for the next blocks: filled without being cleared.
  std::vector<std::vector<double>> spare_raw_;
  std::vector<std::vector<float>> spare_heard_;
  // Jobs' blocks worked out, for the run to cut the next ones into: their changes' room is
  // reused, not freed on one thread and allocated afresh on another.
  std::vector<DriveBlock> spare_jobs_;

  std::vector<std::thread> drive_threads_;
  std::thread models_thread_;
};

}  // namespace sound
