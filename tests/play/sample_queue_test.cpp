// The queue between the run and the audio device: samples pass through in order, the level
// holds its target while the device's clock drifts, and stalls are counted and mended.

#include "play/sample_queue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t target = 416;
constexpr std::size_t period = 256;

// A run pushing a retrace's samples 70.086 times a second and a device taking a period at a
// time at 48 kHz times `device_speed`, on one nanosecond timeline.
struct Simulation {
  explicit Simulation(std::size_t queue_target = target, std::size_t device_period = period)
      : queue{queue_target, device_period, 1.0f}, period_size(device_period) {}

  play::SampleQueue queue;
  std::size_t period_size;
  double device_speed = 1.0;
  // Every `late_every`th push comes this much after its retrace (a busy host).
  std::int64_t late_ns = 0;
  std::uint64_t late_every = 0;
  std::int64_t now = 0;
  std::int64_t next_push = 0;
  std::int64_t next_take = 0;
  std::uint64_t pushed = 0;  // input samples so far
  std::uint64_t pushes = 0;
  std::size_t lowest = SIZE_MAX;  // the queue before a push, once settled
  std::size_t highest = 0;

  void forget_levels() {
    lowest = SIZE_MAX;
    highest = 0;
  }

  static constexpr std::int64_t retrace_ns = 14'268'250;  // 800 x 449 dots at 25.175 MHz

  // Runs until `until`; the run pushes only while `run_pushes`, the device takes only while
  // `device_takes`.
  void run(std::int64_t until, bool run_pushes = true, bool device_takes = true) {
    std::vector<float> out(period_size);
    while (now < until) {
      const bool late = late_every != 0 && (pushes + 1) % late_every == 0;
      const std::int64_t push_at = next_push + (late ? late_ns : 0);
      if (push_at <= next_take) {
        now = push_at;
        next_push += retrace_ns;
        if (!run_pushes) continue;
        // The samples up to this retrace: 48,000 a second of the run's clock.
        const auto total =
            static_cast<std::uint64_t>(static_cast<double>(pushes + 1) * retrace_ns * 48'000 / 1e9);
        const std::vector<float> samples(total - pushed, 0.25f);
        pushed = total;
        ++pushes;
        if (pushes > play::SampleQueue::settle) {
          lowest = std::min(lowest, queue.size());
          highest = std::max(highest, queue.size());
        }
        queue.push(samples);
      } else {
        now = next_take;
        next_take += static_cast<std::int64_t>(static_cast<double>(period_size) * 1e9 /
                                               (48'000 * device_speed));
        if (device_takes) queue.take(out);
      }
    }
  }
};

constexpr std::int64_t second = 1'000'000'000;

TEST(SampleQueue, SamplesPassThroughInOrderAfterTheTargetOfSilence) {
  play::SampleQueue queue(target, period, 0.5f);
  queue.push(std::vector<float>{0.25f, 0.5f, -1.0f, 1.0f});
  // Found dry, the queue is first filled up to its target, holding the level (silence); the
  // interpolation then gives each sample one sample late, scaled by the gain.
  ASSERT_EQ(queue.size(), target + 4);
  std::vector<float> out(target + 4);
  queue.take(out);
  for (std::size_t i = 0; i < target + 1; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  EXPECT_EQ(out[target + 1], 0.125f);
  EXPECT_EQ(out[target + 2], 0.25f);
  EXPECT_EQ(out[target + 3], -0.5f);
  EXPECT_EQ(queue.underruns(), 0u);
}

TEST(SampleQueue, LevelHoldsItsTargetWhetherTheDeviceClockRunsTrueFastOrSlow) {
  // Real devices are off by a few hundredths of a per cent; 0.3 % is well beyond that.
  for (const double speed : {1.0, 1.003, 0.997}) {
    Simulation sim;
    sim.device_speed = speed;
    sim.run(60 * second);
    EXPECT_EQ(sim.queue.underruns(), 0u) << speed;
    // The rate follows the device; the slow beat between pushes and periods moves it a little.
    EXPECT_NEAR(sim.queue.ratio(), speed, 0.0012) << speed;
    // Before each push the queue held the target give or take a device period (and a little
    // for the correction still under way).
    EXPECT_GE(sim.lowest, target - period - 64) << speed;
    EXPECT_LE(sim.highest, target + period + 64) << speed;
    EXPECT_NEAR(sim.queue.mean_before(), static_cast<double>(target), 64.0) << speed;
  }
}

TEST(SampleQueue, LatePushesLeaveTheDeviceFed) {
  // The play's sizes (a 512-sample period), whose queue outlasts a push 6 ms late, and the
  // smaller period it had before, whose queue outlasts 4 ms.
  struct Case {
    std::size_t target;
    std::size_t period;
    std::int64_t late_ns;
  };
  for (const Case c : {Case{768, 512, 6'000'000}, Case{416, 256, 4'000'000}}) {
    for (const std::uint64_t every : {std::uint64_t{7}, std::uint64_t{2}}) {
      Simulation sim(c.target, c.period);
      sim.late_ns = c.late_ns;
      sim.late_every = every;
      sim.run(30 * second);
      EXPECT_EQ(sim.queue.underruns(), 0u) << c.period << " every " << every;
    }
  }
}

TEST(SampleQueue, StallIsCountedAndTheQueueRefilledAtOnce) {
  Simulation sim;
  sim.run(2 * second);
  ASSERT_EQ(sim.queue.underruns(), 0u);
  sim.run(2 * second + 200'000'000, /*run_pushes=*/false);  // the host stalls for 200 ms
  EXPECT_GT(sim.queue.underruns(), 0u);
  EXPECT_EQ(sim.queue.size(), 0u);
  sim.run(2 * second + 215'000'000);  // the first push after it
  EXPECT_GE(sim.queue.size(), target);
  const std::uint64_t counted = sim.queue.underruns();
  sim.run(3 * second);
  EXPECT_EQ(sim.queue.underruns(), counted);  // none once pushes come again
}

TEST(SampleQueue, ADeviceThatStoppedTakingIsNotLeftAQueueOfLateSamples) {
  Simulation sim;
  sim.run(2 * second);
  sim.run(2 * second + 300'000'000, true, /*device_takes=*/false);  // a sound server pauses
  // At most the target, two periods and a push wait, not 300 ms of samples.
  EXPECT_LE(sim.queue.size(), target + 2 * period + 700);
  sim.run(3 * second);
  sim.forget_levels();  // back to steady play within a second
  sim.run(5 * second);
  EXPECT_EQ(sim.queue.underruns(), 0u);
  EXPECT_LE(sim.highest, target + period + 64);
}

TEST(SampleQueue, DryAfterTheEndIsNoUnderrun) {
  play::SampleQueue queue(target, period, 1.0f);
  queue.push(std::vector<float>(100, 0.5f));  // the target of silence, then the samples
  std::vector<float> out(period);
  queue.take(out);
  queue.take(out);
  EXPECT_EQ(queue.underruns(), 0u);
  queue.take(out);  // 580 samples do not fill three periods
  EXPECT_EQ(queue.underruns(), 1u);
  queue.finish();
  queue.take(out);
  queue.take(out);
  EXPECT_EQ(queue.underruns(), 1u);
  EXPECT_EQ(out.back(), 0.5f);  // the last level is held, no click to silence
}

}  // namespace
