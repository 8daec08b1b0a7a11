// One run of an image and what it hands its sinks and its pacing: the screen at the start and at
// each retrace whose picture changed, never at one whose picture did not; the speaker's samples
// made once and the same for every sink, covering the run to the sample; each moment once;
// every event; the end.

#include "run/intro_run.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "image/test_card_image.h"

namespace {

using pc::Nanoseconds;

// Everything a sink is handed, in order.
class Recorder final : public run::Sink, public run::Pacing {
 public:
  struct Frame {
    std::optional<std::uint64_t> retrace;
    Nanoseconds at;
    view::IndexedImage screen;
  };
  Takes takes() const override {
    return {.frames = true, .samples = true, .moments = true, .events = true};
  }
  void on_frame(const run::Frame& f) override { frames.push_back({f.retrace, f.at, f.screen}); }
  void on_samples(const run::Samples& s) override {
    if (s.first != samples) gaps.push_back(s.first);
    samples += s.values.size();
    pieces.push_back(s.values.data());
  }
  void on_moment(Nanoseconds at, const view::IndexedImage& screen) override {
    moments.push_back(at);
    moment_screens.push_back(screen);
  }
  void on_event(Nanoseconds, const hw::TraceEvent& event) override {
    if (event.name == "frame") ++frame_passes;
  }
  void on_end(const run::RunEnd& e) override { end = e; }
  void at_retrace(std::uint64_t retrace, Nanoseconds) override { retraces.push_back(retrace); }
  void at_moment(Nanoseconds at) override { paced_moments.push_back(at); }

  std::vector<Frame> frames;
  std::uint64_t samples = 0;
  std::vector<std::uint64_t> gaps;  // pieces that did not follow the one before
  std::vector<const float*> pieces;
  std::vector<Nanoseconds> moments;
  std::vector<view::IndexedImage> moment_screens;
  std::uint64_t frame_passes = 0;
  std::optional<run::RunEnd> end;
  std::vector<std::uint64_t> retraces;
  std::vector<Nanoseconds> paced_moments;
};

void set_mode(hw::Bus& bus, std::uint8_t mode) {
  hw::Registers r;
  r.set_ax(0x00, mode);
  bus.interrupt(0x10, r);
}

TEST(IntroRun, TheIntroHandsEverySinkItsFramesSoundMomentsEventsAndEnd) {
  run::IntroRun intro(image::make_test_card_image());
  Recorder a;
  Recorder b;
  intro.add_sink(a);
  intro.add_sink(b);
  intro.set_pacing(a);
  intro.hear_speaker(sound::SpeakerModel::filtered);
  intro.end_with_key_at(pc::timing::from_seconds(1.0));
  const std::set<Nanoseconds> moments{0, pc::timing::from_seconds(0.5),
                                      pc::timing::from_seconds(900)};
  intro.take_moments(moments);
  const run::RunEnd end = intro.run();

  ASSERT_FALSE(end.stopped) << *end.stopped;
  EXPECT_EQ(end.exit_code, 0);
  EXPECT_EQ(end.at, intro.now());
  ASSERT_TRUE(a.end);
  EXPECT_EQ(a.end->at, end.at);
  // The screen the run starts from, then retraces in time order, each a picture the one before
  // it was not.
  ASSERT_GT(a.frames.size(), 10u);
  EXPECT_FALSE(a.frames[0].retrace);
  EXPECT_EQ(a.frames[0].at, 0u);
  for (std::size_t k = 1; k < a.frames.size(); ++k) {
    ASSERT_TRUE(a.frames[k].retrace);
    EXPECT_EQ(a.frames[k].at, pc::timing::retrace_start(*a.frames[k].retrace));
    EXPECT_GT(a.frames[k].at, a.frames[k - 1].at);
    EXPECT_FALSE(a.frames[k].screen == a.frames[k - 1].screen) << "frame " << k;
  }
  EXPECT_TRUE(a.frames.back().screen == intro.screen());
  // Fewer frames than retraces: a retrace whose picture stayed brings none, and the pacing had
  // every one of them.
  EXPECT_LT(a.frames.size(), a.retraces.size());
  EXPECT_EQ(a.retraces.back() + 1, pc::timing::next_retrace_frame(end.at));
  // The sound from power-on to the end, in pieces that follow on, the same pieces for both.
  EXPECT_TRUE(a.gaps.empty());
  EXPECT_EQ(a.samples, sound::SpeakerSynth::samples_in(end.at));
  EXPECT_EQ(a.pieces, b.pieces);
  // The moments reached, once each and in time order; the pacing had each after the sinks.
  EXPECT_EQ(a.moments, (std::vector<Nanoseconds>{0, pc::timing::from_seconds(0.5)}));
  EXPECT_EQ(a.paced_moments, a.moments);
  EXPECT_EQ(intro.moments_missed(), std::set<Nanoseconds>{pc::timing::from_seconds(900)});
  EXPECT_EQ(a.moment_screens[0].width, 720);  // the text screen the intro starts from
  EXPECT_GT(a.frame_passes, 0u);
  EXPECT_EQ(b.frame_passes, a.frame_passes);
  EXPECT_EQ(b.frames.size(), a.frames.size());
}

// Takes the speaker's samples, at their retraces or late and beside, and says on which thread.
class SoundTaker final : public run::Sink {
 public:
  explicit SoundTaker(bool beside) : beside_(beside) {}
  Takes takes() const override {
    return {.samples = true, .samples_late = beside_, .samples_beside = beside_};
  }
  void on_samples(const run::Samples& s) override {
    pieces_on_run_thread += std::this_thread::get_id() == run_thread;
    take(s.first, s.values);
  }
  void on_sample_block(std::uint64_t first, std::vector<float>& block) override {
    blocks_on_run_thread += std::this_thread::get_id() == run_thread;
    ++blocks;
    take(first, block);
    block = {};  // kept: the next block is made in another vector
  }
  void on_end(const run::RunEnd&) override { ended_with = values.size(); }

  std::thread::id run_thread = std::this_thread::get_id();
  std::vector<float> values;
  std::uint64_t gaps = 0;
  std::uint64_t blocks = 0;
  std::uint64_t blocks_on_run_thread = 0;
  std::uint64_t pieces_on_run_thread = 0;
  std::size_t ended_with = 0;

 private:
  void take(std::uint64_t first, std::span<const float> v) {
    gaps += first != values.size();
    values.insert(values.end(), v.begin(), v.end());
  }
  bool beside_;
};

TEST(IntroRun, ASinkAloneTakesTheSoundBesideTheRunsThreadTheSameSamples) {
  // The same run heard by a sink at its retraces, by one sink beside, and by two that would
  // take it beside (which then take it late, on the run's thread, as a pair).
  const auto heard = [](std::vector<SoundTaker*> sinks) {
    run::IntroRun intro(image::make_test_card_image());
    for (SoundTaker* sink : sinks) intro.add_sink(*sink);
    intro.hear_speaker(sound::SpeakerModel::cone);
    intro.end_with_key_at(pc::timing::from_seconds(2.0));
    return intro.run();
  };
  SoundTaker at_retraces(false);
  const run::RunEnd end = heard({&at_retraces});
  ASSERT_EQ(at_retraces.values.size(), sound::SpeakerSynth::samples_in(end.at));
  EXPECT_GT(std::count_if(at_retraces.values.begin(), at_retraces.values.end(),
                          [](float v) { return v != 0; }),
            1'000);
  SoundTaker alone(true);
  heard({&alone});
  SoundTaker first(true);
  SoundTaker second(true);
  heard({&first, &second});
  for (const SoundTaker* sink : {&alone, &first, &second}) {
    EXPECT_TRUE(sink->values == at_retraces.values);
    EXPECT_EQ(sink->gaps, 0u);
    EXPECT_EQ(sink->ended_with, at_retraces.values.size());
  }
  EXPECT_GT(alone.blocks, 1u);
  EXPECT_EQ(alone.blocks_on_run_thread, 0u);
  EXPECT_EQ(alone.pieces_on_run_thread, 0u);
  EXPECT_EQ(first.blocks, 0u);
  EXPECT_GT(first.pieces_on_run_thread, 0u);
}

// Polls the input status until `n` more retraces have begun; a poll outside retrace moves the
// clock on to the next one.
void wait_retraces(hw::Bus& bus, const Recorder& pacing, std::size_t n) {
  const std::size_t until = pacing.retraces.size() + n;
  while (pacing.retraces.size() < until) (void)bus.in8(0x3DA);
}

TEST(IntroRun, ARetraceBringsAFrameOnlyWhenThePictureChanged) {
  // A program that, a few retraces apart, writes nothing, a pixel its own value again, another
  // value, the same DAC colour again, another colour: the retrace after each write brings a
  // frame only for the changes.
  run::IntroRun intro(image::make_test_card_image());
  Recorder sink;
  intro.add_sink(sink);
  intro.set_pacing(sink);
  std::vector<std::uint64_t> after;  // the first retrace after each write
  intro.run([&](hw::Bus& bus) {
    set_mode(bus, 0x13);
    wait_retraces(bus, sink, 2);
    const auto step = [&](const std::function<void()>& write) {
      write();
      const std::size_t next = sink.retraces.size();
      wait_retraces(bus, sink, 3);
      after.push_back(sink.retraces[next]);
    };
    step([] {});
    step([&] { bus.write8({0xA000, 10}, 0); });
    step([&] { bus.write8({0xA000, 10}, 5); });
    step([&] { bus.write_dac_entry(5, bus.read_dac_entry(5)); });
    step([&] { bus.write_dac_entry(5, {1, 2, 3}); });
  });
  std::set<std::uint64_t> framed;
  for (const Recorder::Frame& f : sink.frames) {
    if (f.retrace) framed.insert(*f.retrace);
  }
  const std::vector<bool> expected{false, false, true, false, true};
  ASSERT_EQ(after.size(), expected.size());
  for (std::size_t k = 0; k < after.size(); ++k) {
    EXPECT_EQ(framed.contains(after[k]), expected[k]) << "step " << k;
  }
  // And no other retrace of the steps brought one.
  EXPECT_EQ(std::ranges::count_if(framed, [&](std::uint64_t r) { return r > after[0]; }), 2);
}

TEST(IntroRun, TheTextScreenBringsAFrameWhenItsBlinkingTurns) {
  // Nothing written for 40 display frames: the cursor's phase turns every 8.
  run::IntroRun intro(image::make_test_card_image());
  Recorder sink;
  intro.add_sink(sink);
  intro.set_pacing(sink);
  intro.run([&](hw::Bus& bus) { wait_retraces(bus, sink, 40); });
  std::vector<std::uint64_t> framed;
  for (const Recorder::Frame& f : sink.frames) {
    if (f.retrace) framed.push_back(*f.retrace);
  }
  EXPECT_EQ(framed, (std::vector<std::uint64_t>{8, 16, 24, 32}));
  EXPECT_EQ(sink.retraces.back(), 39u);
}

TEST(IntroRun, AMomentBetweenTwoRetracesLeavesTheFramesAsTheyWere) {
  // A pixel written after retrace 13 (198.6 ms), the moment at 0.2 s taking it, retrace 14
  // (212.9 ms) showing it: that retrace's picture differs from the last frame's, whatever the
  // moment took in between.
  const Nanoseconds moment = pc::timing::from_seconds(0.2);
  ASSERT_LT(pc::timing::retrace_start(13), moment);
  ASSERT_GT(pc::timing::retrace_start(14), moment);
  run::IntroRun intro(image::make_test_card_image());
  Recorder sink;
  intro.add_sink(sink);
  intro.set_pacing(sink);
  intro.take_moments({moment});
  intro.run([&](hw::Bus& bus) {
    set_mode(bus, 0x13);
    bus.write8({0xA000, 10}, 1);
    while (sink.retraces.empty() || sink.retraces.back() < 13) (void)bus.in8(0x3DA);
    bus.write8({0xA000, 10}, 2);
    while (intro.now() <= moment) bus.account(hw::Work::byte_move, 100);
    wait_retraces(bus, sink, 1);
  });
  ASSERT_EQ(sink.moments, std::vector<Nanoseconds>{moment});
  EXPECT_EQ(sink.moment_screens[0].pixels[10], 2);
  ASSERT_TRUE(sink.frames.back().retrace);
  EXPECT_EQ(*sink.frames.back().retrace, 14u);
  EXPECT_EQ(sink.frames.back().screen.pixels[10], 2);
}

TEST(IntroRun, WhatIsNoImageIsToldInOneMessageAndARestartDropsTheLastRun) {
  try {
    run::IntroRun intro(std::vector<std::uint8_t>(1000));
    ADD_FAILURE() << "a thousand bytes taken for an image";
  } catch (const run::BadImage& e) {
    EXPECT_EQ(std::string(e.what()),
              "the image: 1000 bytes; an intro image is exactly 128474 bytes");
  }
  EXPECT_EQ(run::image_size_problem("v.bin", 128'474), "");

  run::IntroRun intro(image::make_test_card_image());
  Recorder first;
  intro.add_sink(first);
  intro.press_key_at(pc::timing::from_seconds(0.2));
  intro.take_moments({pc::timing::from_seconds(0.1)});
  intro.run();
  intro.restart(image::make_test_card_image());
  intro.set_time_limit(pc::timing::from_seconds(0.5));
  const run::RunEnd end = intro.run();
  // No key this time: the intro runs until the limit stops it, and the first sink hears nothing.
  ASSERT_TRUE(end.stopped);
  EXPECT_EQ(*end.stopped, "the run passed its time limit");
  EXPECT_GT(end.at, pc::timing::from_seconds(0.5));
  EXPECT_EQ(first.moments.size(), 1u);
  EXPECT_TRUE(intro.moments_missed().empty());
}

TEST(IntroRun, MomentsAreToldAsFmtPrintsTheirSeconds) {
  const Nanoseconds us = 1'000;
  for (const Nanoseconds t :
       {Nanoseconds{0}, us, 5 * us, 10 * us, 12 * us, 50 * us, 99 * us, 100 * us, 123'456 * us,
        250'000 * us, 900'000'000 * us, 100'000'000'000 * us, 1'000'000'000'000 * us,
        6'488'666 * us + 400, 6'488'666 * us + 600, Nanoseconds{499}, Nanoseconds{500}}) {
    EXPECT_EQ(run::seconds_text(t), fmt::format("{}", pc::timing::to_seconds(t))) << t;
  }
  EXPECT_EQ(run::missed_moments_message(
                pc::timing::from_seconds(6.5),
                {pc::timing::from_seconds(900), pc::timing::from_seconds(1200.25)}),
            "the run ended at 6.5 s; no snapshot at 900 1200.25");
}

}  // namespace
