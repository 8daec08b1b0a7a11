#include "sound/synth_threads.h"

#include <algorithm>
#include <stdexcept>

#ifdef __GLIBC__
#include <pthread.h>
#endif

namespace sound {
namespace {

// The thread's name as top and the debugger show it.
void name_thread([[maybe_unused]] const char* name) {
#ifdef __GLIBC__
  pthread_setname_np(pthread_self(), name);
#endif
}

}  // namespace

SynthThreads::SynthThreads(ModelSwitch& models, unsigned drive_threads, HeardBlocks taker)
    : models_(models), taker_(std::move(taker)) {
  try {
    models_thread_ = std::thread([this] { run_models(); });
    for (unsigned k = 0; k < std::max(drive_threads, 1u); ++k) {
      drive_threads_.emplace_back([this] { run_drive(); });
    }
  } catch (...) {
    // A thread that could not start: those that did are stopped and joined.
    stop();
    throw;
  }
}

SynthThreads::~SynthThreads() {
  stop();
}

void SynthThreads::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  job_waiting_.notify_all();
  raw_ready_.notify_all();
  heard_ready_.notify_all();
  for (std::thread& t : drive_threads_) {
    if (t.joinable()) t.join();
  }
  drive_threads_.clear();
  if (models_thread_.joinable()) models_thread_.join();
}

template <typename T>
T SynthThreads::take_spare(std::vector<T>& spares) {
  if (spares.empty()) return {};
  T spare = std::move(spares.back());
  spares.pop_back();
  return spare;
}

void SynthThreads::rethrow_failure() const {
  if (failure_) std::rethrow_exception(failure_);
}

void SynthThreads::fail(std::exception_ptr e) {
  {
    const std::lock_guard lock(mutex_);
    if (!failure_) failure_ = e;
    stopping_ = true;
  }
  job_waiting_.notify_all();
  raw_ready_.notify_all();
  heard_ready_.notify_all();
}

void SynthThreads::run_drive() {
  name_thread("mode13 drive");
  try {
    for (;;) {
      std::pair<std::uint64_t, DriveBlock> job;
      std::vector<double> samples;
      {
        std::unique_lock lock(mutex_);
        job_waiting_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        job = std::move(jobs_.front());
        jobs_.pop_front();
        samples = take_spare(spare_raw_);
      }
      samples.resize(job.second.size);
      job.second.synthesise(samples);
      {
        const std::lock_guard lock(mutex_);
        Raw& raw = raw_[static_cast<std::size_t>(job.first - raw_first_)];
        raw.samples = std::move(samples);
        raw.ready = true;
        spare_jobs_.push_back(std::move(job.second));
        if (job.first != raw_first_) continue;
      }
      raw_ready_.notify_one();
    }
  } catch (...) {
    fail(std::current_exception());
  }
}

void SynthThreads::run_models() {
  name_thread("mode13 models");
  try {
    for (;;) {
      std::vector<double> raw;
      std::vector<float> heard;
      std::deque<std::pair<SpeakerModel, std::uint64_t>> switches;
      {
        std::unique_lock lock(mutex_);
        raw_ready_.wait(lock, [&] { return stopping_ || (!raw_.empty() && raw_.front().ready); });
        if (stopping_) return;
        raw = std::move(raw_.front().samples);
        raw_.pop_front();
        ++raw_first_;
        switches.swap(switches_);
        heard = take_spare(spare_heard_);
      }
      // A switch lies past every sample settled when it was asked for, so past this block.
      for (const auto& [model, at] : switches) models_.switch_to(model, at);
      heard.resize(raw.size());
      models_.run_over(raw, heard);
      if (taker_) {
        const std::size_t size = heard.size();
        taker_(taker_first_, heard);
        taker_first_ += size;
      }
      bool wake = false;
      {
        const std::lock_guard lock(mutex_);
        if (taker_) {
          spare_heard_.push_back(std::move(heard));
        } else {
          heard_.push_back(std::move(heard));
        }
        ++heard_count_;
        spare_raw_.push_back(std::move(raw));
        wake = heard_count_ >= run_wakes_at_;
      }
      if (wake) heard_ready_.notify_one();
    }
  } catch (...) {
    fail(std::current_exception());
  }
}

void SynthThreads::send(std::size_t size) {
  std::pair<std::uint64_t, DriveBlock> job{sent_, std::move(cutting_)};
  drive_.next_block(size, job.second);
  bool wake = false;
  {
    std::unique_lock lock(mutex_);
    // Held to the models' pace: a few blocks ahead of them at most, and once that far, waiting
    // until they are halfway back (the drive's threads woken first for the jobs they have).
    if (sent_ >= heard_count_ + ahead) {
      if (!jobs_.empty()) job_waiting_.notify_all();
      run_wakes_at_ = sent_ - ahead / 2;
      heard_ready_.wait(lock, [&] { return stopping_ || heard_count_ >= run_wakes_at_; });
      run_wakes_at_ = ~std::uint64_t{0};
    }
    rethrow_failure();
    if (stopping_) return;
    raw_.emplace_back();
    jobs_.push_back(std::move(job));
    // A thread is woken for a few jobs at once: one that finishes a job takes the next without
    // a wait, so the jobs are shared out all the same, for fewer wakes.
    wake = jobs_.size() >= jobs_per_wake;
    cutting_ = take_spare(spare_jobs_);
  }
  ++sent_;
  sent_end_ += size;
  if (wake) job_waiting_.notify_one();
}

void SynthThreads::advance(pc::Nanoseconds until) {
  if (finished_) return;
  const std::uint64_t end = DriveSynth::settled_end(until);
  while (end >= sent_end_ + block) send(block);
}

void SynthThreads::finish(std::uint64_t end) {
  if (finished_) return;
  while (end >= sent_end_ + block) send(block);
  if (end > sent_end_) send(static_cast<std::size_t>(end - sent_end_));
  finished_ = true;
  {
    const std::lock_guard lock(mutex_);
    last_ = sent_;
  }
  job_waiting_.notify_all();  // the jobs left, fewer than a wake's
}

void SynthThreads::switch_model(SpeakerModel model, std::uint64_t at) {
  if (!models_.runs(model)) throw std::logic_error("a switch to a speaker model that does not run");
  const std::lock_guard lock(mutex_);
  switches_.emplace_back(model, at);
}

std::span<const float> SynthThreads::take_ready(std::size_t at_most) {
  // The taker has every block: until the end there is nothing to look for.
  if (taker_ && !finished_) return {};
  if (taken_ == taking_.size()) {
    std::unique_lock lock(mutex_);
    // After the end every block is waited for; before it only those ready are taken.
    if (finished_ && heard_.empty()) {
      run_wakes_at_ = taker_ ? last_ : heard_count_ + 1;
      heard_ready_.wait(lock,
                        [&] { return stopping_ || !heard_.empty() || heard_count_ == last_; });
      run_wakes_at_ = ~std::uint64_t{0};
    }
    rethrow_failure();
    if (heard_.empty()) return {};
    spare_heard_.push_back(std::move(taking_));
    taking_ = std::move(heard_.front());
    heard_.pop_front();
    taken_ = 0;
  }
  const std::size_t n = std::min(at_most, taking_.size() - taken_);
  const std::span<const float> ready(taking_.data() + taken_, n);
  taken_ += n;
  return ready;
}

std::size_t SynthThreads::take(std::span<float> out) {
  std::size_t given = 0;
  while (given < out.size()) {
    const std::span<const float> ready = take_ready(out.size() - given);
    if (ready.empty()) break;
    std::copy(ready.begin(), ready.end(), out.begin() + static_cast<std::ptrdiff_t>(given));
    given += ready.size();
  }
  return given;
}

}  // namespace sound
