// The speaker heard: band-limited steps at their exact times, the two models, streaming.

#include "sound/speaker_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "support/frequency_analysis.h"

namespace {

using sound::SpeakerModel;
using sound::SpeakerSynth;

constexpr std::uint64_t pit_hz = 1'193'182;
constexpr double rate = 48'000;

// The cone's change at counter clock k: the first nanosecond at or after it, and how far
// before that nanosecond it fell, in 2^-32 ns.
pc::SpeakerEdge edge_at_clock(std::uint64_t k, bool high) {
  const std::uint64_t exact = k * 1'000'000'000;  // k stays far below 1.8e10 here
  const std::uint64_t ns = (exact + pit_hz - 1) / pit_hz;
  return {ns, static_cast<std::uint32_t>(((ns * pit_hz - exact) << 32) / pit_hz), high};
}

// Counter 2 in mode 3 with `divisor`, sounding from clock `first` for `seconds`: high
// ceil(N / 2) clocks, low floor(N / 2).
std::vector<pc::SpeakerEdge> square_wave(std::uint32_t divisor, std::uint64_t first,
                                         double seconds) {
  std::vector<pc::SpeakerEdge> edges;
  const auto last = first + static_cast<std::uint64_t>(seconds * pit_hz);
  for (std::uint64_t k = first; k < last; k += divisor) {
    edges.push_back(edge_at_clock(k, true));
    edges.push_back(edge_at_clock(k + (divisor + 1) / 2, false));
  }
  return edges;
}

std::vector<float> synthesize(const std::vector<pc::SpeakerEdge>& edges, pc::Nanoseconds end,
                              SpeakerModel model = SpeakerModel::raw) {
  SpeakerSynth synth(model);
  for (const pc::SpeakerEdge& e : edges) synth.push(e);
  std::vector<float> out(SpeakerSynth::samples_in(end));
  EXPECT_EQ(synth.render_to_end(end, out), out.size());
  return out;
}

TEST(SpeakerSynth, AStepIsBandLimitedAroundItsExactTime) {
  // A change at 1 ms + 1/4 ns exactly (sample 48 is at 1 ms).
  const pc::SpeakerEdge up{1'000'001, 0xC000'0000u, true};  // 3/4 ns before 1,000,001 ns
  const std::vector<float> out = synthesize({up}, 4'000'000);
  ASSERT_EQ(out.size(), 192u);
  // Untouched outside the kernel, the drive level exactly after it.
  for (std::size_t n = 0; n <= 48 - 32; ++n) EXPECT_EQ(out[n], 0.0f) << n;
  for (std::size_t n = 48 + 32; n < out.size(); ++n) EXPECT_EQ(out[n], 0.5f) << n;
  // Half way up at the change: between samples 48 and 49 the signal crosses 0.25 at 1/4 ns
  // (1.2e-5 samples) past sample 48.
  const double crossing = 48 + (0.25 - out[48]) / (out[49] - out[48]);
  EXPECT_NEAR(crossing, 48 + 0.25e-9 * rate, 1e-3);
  // Some ringing either side, as a band-limited step has; never far beyond the two levels.
  const auto [lowest, highest] = std::ranges::minmax(out);
  EXPECT_LT(lowest, 0.0f);
  EXPECT_GT(lowest, -0.06f);
  EXPECT_GT(highest, 0.5f);
  EXPECT_LT(highest, 0.56f);
}

TEST(SpeakerSynth, TheBandLimitedStepRisesSmoothlyFromZeroToOne) {
  // The step at each of its table's points: 0 at the start, 1 at the end, and nowhere a kink,
  // as a kernel value missing or misplaced would make (its second difference is at most a few
  // 1e-7 where the kernel is smooth; one value of the kernel astray moves it by ~1e-4).
  const sound::StepPair* const table = sound::step_table();
  constexpr int half = SpeakerSynth::kernel_half_width;
  constexpr int per_sample = 2'048;
  std::vector<double> step;
  for (int i = 0; i < 2 * half * per_sample; ++i) {
    step.push_back(sound::step_at(table, -half + static_cast<double>(i) / per_sample));
  }
  EXPECT_EQ(step.front(), 0.0);
  EXPECT_NEAR(step.back(), 1.0, 1e-6);
  double worst = 0;
  std::size_t at = 0;
  for (std::size_t i = 1; i + 1 < step.size(); ++i) {
    const double kink = std::abs(step[i + 1] - 2 * step[i] + step[i - 1]);
    if (kink > worst) {
      worst = kink;
      at = i;
    }
  }
  EXPECT_LT(worst, 2e-6) << "at table point " << at;
  EXPECT_NEAR(step[step.size() / 2], 0.5, 1e-9);
}

TEST(SpeakerSynth, AChangeMovesTheSamplesLessThanHalfAKernelFromIt) {
  // From silence, a change at t ns moves sample n exactly when it lies less than 32 samples
  // before it, (n + 32) x 62,500 > 3t; from 32 samples after it on, n x 62,500 - 3t >=
  // 32 x 62,500, the sample is the new level exactly. In the last sample before that, the step
  // is still short of its level by more than a float's step at 0.5 up to 31.8 samples after the
  // change. The change sweeps across three samples in steps of 7 ns, so that the first and the
  // last sample it moves are found afresh at every fraction of a sample.
  for (pc::Nanoseconds t = 1'000'000; t < 1'000'000 + 62'500; t += 7) {
    SpeakerSynth synth(SpeakerModel::raw);
    synth.push({t, 0, true});
    std::vector<float> out(120);
    // In two pieces, the first ending inside the silence before the change.
    ASSERT_EQ(synth.render_to_end(t - 700'000, out), SpeakerSynth::samples_in(t - 700'000));
    const std::size_t first = synth.samples_rendered();
    ASSERT_EQ(synth.render_to_end(2'500'000, std::span(out).subspan(first)), out.size() - first);
    for (std::size_t n = 0; n < out.size(); ++n) {
      const auto after = static_cast<std::int64_t>(n * 62'500) - static_cast<std::int64_t>(3 * t);
      if (after <= -32 * 62'500) {
        ASSERT_EQ(out[n], 0.0f) << "change at " << t << " ns, sample " << n;
      } else if (after < 0) {
        ASSERT_NE(out[n], 0.0f) << "change at " << t << " ns, sample " << n;
      } else if (after >= 32 * 62'500) {
        ASSERT_EQ(out[n], 0.5f) << "change at " << t << " ns, sample " << n;
      } else if (after >= 31 * 62'500 && after < 31 * 62'500 + 50'000) {  // to 31.8
        ASSERT_NE(out[n], 0.5f) << "change at " << t << " ns, sample " << n;
      }
    }
  }
}

TEST(SpeakerSynth, NothingBuildsUpOverALongTone) {
  // Ten seconds of 15.9 kHz (318,000 changes), then silence: exactly 0 again, no drift.
  std::vector<pc::SpeakerEdge> edges = square_wave(75, 1'000, 10.0);
  const pc::Nanoseconds end = edges.back().time + 5'000'000;
  const std::vector<float> out = synthesize(edges, end);
  const std::size_t silent = SpeakerSynth::samples_in(edges.back().time) + 40;
  for (std::size_t n = silent; n < out.size(); ++n) ASSERT_EQ(out[n], 0.0f) << n;
  // The tone swings about its mean, drive_level x 38 / 75, early and late alike.
  double early = 0;
  double late = 0;
  for (std::size_t n = 48'000; n < 96'000; ++n) early += out[n];
  for (std::size_t n = 384'000; n < 432'000; ++n) late += out[n];
  EXPECT_NEAR(early / 48'000, 0.5 * 38 / 75, 1e-4);
  EXPECT_NEAR(late / 48'000, 0.5 * 38 / 75, 1e-4);
}

struct ToneCase {
  const char* note;
  std::uint32_t divisor;
};

TEST(SpeakerSynth, SteadyTonesHaveNoAliasing) {
  // The octave 7 C (4,186 Hz asked, divisor 285) and the highest note (15,803 Hz asked,
  // divisor 75). Every square-wave harmonic above 24 kHz would fold back into the band.
  for (const ToneCase c : {ToneCase{"4,186 Hz", 285}, ToneCase{"15,803 Hz", 75}}) {
    const std::vector<float> out = synthesize(square_wave(c.divisor, 0, 2.1), 2'100'000'000);
    const std::span<const float> steady(out.data() + 24'000, 65'536);
    const double expected_hz = static_cast<double>(pit_hz) / c.divisor;
    const test_support::ToneMeasure m = test_support::measure_tone(steady, rate, expected_hz);
    EXPECT_NEAR(m.hz, expected_hz, expected_hz * 1e-5) << c.note;
    EXPECT_GE(m.other_db, 100.0) << c.note << ": " << m.other_hz << " Hz";
    std::printf("%s (%.2f Hz): strongest non-harmonic %.1f dB down at %.0f Hz\n", c.note, m.hz,
                m.other_db, m.other_hz);
  }
}

struct ResponseCase {
  std::uint32_t divisor;
  double db;  // the filtered fundamental against the raw one
};

TEST(SpeakerSynth, FilteredModelIsThePeriodSpeakersBand) {
  // Second-order Butterworth corners: 3 dB down at 120 Hz and at 4.3 kHz, flat between.
  const ResponseCase cases[] = {
      {9'943, -3.01},    // 120.0 Hz
      {1'193, 0.0},      // 1,000.2 Hz
      {277, -3.05},      // 4,307.5 Hz, a little past the corner
      {36'157, -22.45},  // 33.0 Hz, the lowest note: (33 / 120)^2 / sqrt(1 + (33 / 120)^4)
  };
  for (const ResponseCase c : cases) {
    const std::vector<pc::SpeakerEdge> edges = square_wave(c.divisor, 0, 4.0);
    const std::vector<float> raw = synthesize(edges, 4'000'000'000);
    const std::vector<float> filtered = synthesize(edges, 4'000'000'000, SpeakerModel::filtered);
    const double hz = static_cast<double>(pit_hz) / c.divisor;
    const std::span<const float> raw_part(raw.data() + 48'000, 131'072);
    const std::span<const float> filtered_part(filtered.data() + 48'000, 131'072);
    const double db =
        10 * std::log10(test_support::measure_tone(filtered_part, rate, hz).fundamental /
                        test_support::measure_tone(raw_part, rate, hz).fundamental);
    EXPECT_NEAR(db, c.db, 0.1) << hz << " Hz";
  }
  // No DC: a cone held on (gate off, data on) settles back to 0.
  const std::vector<float> held =
      synthesize({{1'000'000, 0, true}}, 1'000'000'000, SpeakerModel::filtered);
  EXPECT_GT(*std::max_element(held.begin(), held.begin() + 96), 0.4f);  // the click
  EXPECT_LT(std::abs(held.back()), 1e-6f);
}

TEST(SpeakerSynth, BothModelsStayWithinFullScale) {
  // The lowest and the highest note, a click train and a cone switched on and off at random.
  std::vector<std::vector<pc::SpeakerEdge>> signals{
      square_wave(36'157, 0, 1.0), square_wave(75, 0, 1.0), square_wave(2, 0, 0.1)};
  std::vector<pc::SpeakerEdge> random;
  std::uint32_t seed = 12345;
  pc::Nanoseconds t = 0;
  for (int i = 0; i < 20'000; ++i) {
    seed = seed * 1'664'525 + 1'013'904'223;
    t += 1'000 + seed % 400'000;
    random.push_back({t, 0, i % 2 == 0});
  }
  signals.push_back(random);
  for (const auto& edges : signals) {
    for (const SpeakerModel model : {SpeakerModel::raw, SpeakerModel::filtered}) {
      const std::vector<float> out = synthesize(edges, edges.back().time + 100'000'000, model);
      const auto [lowest, highest] = std::ranges::minmax(out);
      EXPECT_LT(highest, 0.9f);
      EXPECT_GT(lowest, -0.9f);
    }
  }
}

TEST(SpeakerSynth, StreamingGivesTheSameSamplesAsOneGo) {
  const std::vector<pc::SpeakerEdge> edges = square_wave(2'711, 500, 0.5);
  const pc::Nanoseconds end = 600'000'000;
  for (const SpeakerModel model : {SpeakerModel::raw, SpeakerModel::filtered}) {
    const std::vector<float> whole = synthesize(edges, end, model);
    // Changes pushed as the clock passes them, samples taken every 1.3 ms in small pieces.
    SpeakerSynth synth(model);
    std::vector<float> pieces;
    std::size_t next = 0;
    std::vector<float> buffer(37);
    for (pc::Nanoseconds now = 0; now < end; now += 1'300'000) {
      for (; next < edges.size() && edges[next].time <= now; ++next) synth.push(edges[next]);
      for (std::size_t got; (got = synth.render(now, buffer)) > 0;) {
        pieces.insert(pieces.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
      }
      // Only samples that lie half a kernel before the clock.
      EXPECT_LE(synth.samples_rendered(), now * 48 / 1'000'000 + 1 - 31);
    }
    for (std::size_t got; (got = synth.render_to_end(end, buffer)) > 0;) {
      pieces.insert(pieces.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
    }
    EXPECT_EQ(pieces, whole);
  }
}

// The raw drive worked out the plain way, sample after sample: the level of the changes wholly
// before the sample, then each change within reach of it, in order, adding its band-limited
// step (d samples after the change, as the synthesis measures it).
std::vector<float> raw_one_sample_at_a_time(const std::vector<pc::SpeakerEdge>& edges,
                                            std::size_t count) {
  constexpr std::int64_t period3 = 62'500;
  std::vector<float> out(count);
  for (std::size_t n = 0; n < count; ++n) {
    const auto at3 = static_cast<std::int64_t>(n) * period3;
    double level = 0;
    double value = 0;
    bool high = false;
    std::vector<double> under_way;  // each change's delta times its step, in order
    for (const pc::SpeakerEdge& e : edges) {
      if (e.high == high) continue;
      high = e.high;
      const double delta = e.high ? 0.5 : -0.5;
      const double early3 = 3 * std::ldexp(static_cast<double>(e.early), -32);
      const double d =
          (static_cast<double>(at3 - static_cast<std::int64_t>(3 * e.time)) + early3) / period3;
      if (d >= SpeakerSynth::kernel_half_width) {
        level += delta;
      } else if (d > -SpeakerSynth::kernel_half_width) {
        under_way.push_back(delta * sound::step_at(sound::step_table(), d));
      }
    }
    value = level;
    for (const double v : under_way) value += v;
    out[n] = static_cast<float>(value);
  }
  return out;
}

// Changes at awkward places: a burst of a high note, one alone, two within a sample of each
// other, repeats of a level, long quiet stretches, a change just before and after the 4,096th
// and the 8,192nd sample (where the threads cut their blocks) and the 1,024th.
std::vector<pc::SpeakerEdge> awkward_edges() {
  std::vector<pc::SpeakerEdge> edges = square_wave(75, 100, 0.004);
  const auto near_sample = [](std::uint64_t n, std::int64_t ns) {
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(n * 62'500 / 3) + ns);
  };
  bool high = !edges.back().high;
  for (const std::uint64_t n : {1'024u, 4'096u, 4'096u + 32u, 8'192u - 32u, 8'192u, 12'000u}) {
    for (const std::int64_t ns : {-700, -2, 3, 900}) {
      edges.push_back({near_sample(n, ns), 0x8000'0000u, high});
      high = !high;
    }
  }
  edges.push_back({near_sample(12'100, 0), 0, high});
  edges.push_back({near_sample(12'100, 1), 0, high});  // repeats the level
  for (const pc::SpeakerEdge& e : square_wave(1'500, 700'000, 0.2)) edges.push_back(e);
  return edges;
}

TEST(SpeakerSynth, TheDriveIsEachSamplesOwnSumOfTheChangesWithinReach) {
  const std::vector<pc::SpeakerEdge> edges = awkward_edges();
  const pc::Nanoseconds end = 900'000'000;
  const std::vector<float> ours = synthesize(edges, end);
  const std::vector<float> expected = raw_one_sample_at_a_time(edges, ours.size());
  std::size_t differ = 0;
  for (std::size_t n = 0; n < ours.size(); ++n) differ += ours[n] != expected[n];
  EXPECT_EQ(differ, 0u);
}

TEST(SpeakerSynth, OnThreadsOfItsOwnGivesTheSameSamplesAsInLine) {
  const std::vector<pc::SpeakerEdge> edges = awkward_edges();
  const pc::Nanoseconds end = 900'000'000;
  const std::vector<SpeakerModel> reachable = {SpeakerModel::raw, SpeakerModel::cone,
                                               SpeakerModel::piezo};
  // How the samples heard come out: taken by the run, or handed to a taker on the models'
  // thread that keeps every other block's vector (leaving an empty one in its place) or none.
  enum class Out { taken, taker_keeps, taker_leaves };
  // Changes pushed as the clock passes them, samples taken as they come, two switches of the
  // model, one of them at a block's first sample.
  const auto run = [&](unsigned threads, Out how) {
    std::vector<float> out;
    std::vector<std::vector<float>> kept;
    std::uint64_t misplaced = 0;  // blocks whose first sample did not follow the one before
    std::uint64_t calls = 0;
    sound::HeardBlocks taker;
    if (how != Out::taken) {
      taker = [&](std::uint64_t first, std::vector<float>& block) {
        misplaced += first != out.size();
        out.insert(out.end(), block.begin(), block.end());
        if (how == Out::taker_keeps && (++calls % 2) == 1) {
          kept.push_back(std::move(block));
          block = {};
        }
      };
    }
    SpeakerSynth synth(SpeakerModel::cone, reachable, threads, taker);
    std::vector<float> buffer(1'000);
    std::size_t next = 0;
    int switches = 0;
    const auto take = [&](std::size_t got) {
      EXPECT_TRUE(how == Out::taken || got == 0);
      out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
    };
    for (pc::Nanoseconds now = 0; now < end; now += 14'268'000) {
      for (; next < edges.size() && edges[next].time <= now; ++next) synth.push(edges[next]);
      for (std::size_t got; (got = synth.render(now, buffer)) > 0;) take(got);
      if (switches == 0 && now > 150'000'000) {
        synth.switch_model(SpeakerModel::piezo, SpeakerSynth::samples_in(now));
        ++switches;
      } else if (switches == 1 && now > 300'000'000) {
        synth.switch_model(SpeakerModel::raw, 4'096 * 4);
        ++switches;
      }
    }
    for (; next < edges.size(); ++next) synth.push(edges[next]);
    for (std::size_t got; (got = synth.render_to_end(end, buffer)) > 0;) take(got);
    // Once render_to_end has given its last, the taker has had every block.
    EXPECT_EQ(synth.render_to_end(end, buffer), 0u);
    EXPECT_EQ(misplaced, 0u);
    if (how == Out::taker_keeps) {
      EXPECT_GE(kept.size(), 2u);
    }
    return out;
  };
  const std::vector<float> in_line = run(0, Out::taken);
  ASSERT_EQ(in_line.size(), SpeakerSynth::samples_in(end));
  for (const unsigned threads : {1u, 3u}) {
    for (const Out how : {Out::taken, Out::taker_keeps, Out::taker_leaves}) {
      const std::vector<float> beside = run(threads, how);
      ASSERT_EQ(beside.size(), in_line.size()) << threads << " " << static_cast<int>(how);
      std::size_t differ = 0;
      for (std::size_t n = 0; n < beside.size(); ++n) differ += beside[n] != in_line[n];
      EXPECT_EQ(differ, 0u) << threads << " " << static_cast<int>(how);
    }
  }
}

TEST(SpeakerSynth, OnThreadsOfItsOwnARunOfAFewBlocksComesToItsLastSample) {
  // Runs of less than a block, of one exactly, and of a little more: the last blocks, sent
  // together at the end, are all worked out and waited for, handed to a taker or taken.
  const std::vector<pc::SpeakerEdge> edges = square_wave(440, 1'000, 1.0);
  for (const std::uint64_t samples : {4'000u, 16'384u, 16'385u, 40'000u}) {
    const pc::Nanoseconds end = samples * 62'500 / 3;
    const auto run = [&](unsigned threads, bool taker) {
      std::vector<float> out;
      sound::HeardBlocks take;
      if (taker) {
        take = [&](std::uint64_t, std::vector<float>& block) {
          out.insert(out.end(), block.begin(), block.end());
        };
      }
      SpeakerSynth synth(SpeakerModel::cone, {}, threads, take);
      for (const pc::SpeakerEdge& e : edges) {
        if (e.time < end) synth.push(e);
      }
      std::vector<float> buffer(3'000);
      for (std::size_t got; (got = synth.render_to_end(end, buffer)) > 0;) {
        out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
      }
      return out;
    };
    const std::vector<float> in_line = run(0, false);
    ASSERT_EQ(in_line.size(), SpeakerSynth::samples_in(end));
    for (const bool taker : {false, true}) {
      EXPECT_TRUE(run(3, taker) == in_line) << samples << (taker ? " to a taker" : " taken");
    }
  }
}

TEST(SpeakerSynth, HandsTheSamplesBesideOnlyWithThreadsBeside) {
  EXPECT_THROW(SpeakerSynth(SpeakerModel::cone, {}, 0, [](std::uint64_t, std::vector<float>&) {}),
               std::logic_error);
}

TEST(SpeakerSynth, OnThreadsOfItsOwnStopsCleanlyPartWay) {
  // Destroyed with blocks still on their way, before any was taken and after some were: the
  // threads are stopped and joined (a thread left running ends the test program).
  const std::vector<pc::SpeakerEdge> edges = square_wave(2'711, 500, 2.0);
  for (const bool take : {false, true}) {
    SpeakerSynth synth(SpeakerModel::cone, {}, 2);
    for (const pc::SpeakerEdge& e : edges) synth.push(e);
    std::vector<float> buffer(512);
    const std::size_t got = synth.render(take ? 2'000'000'000 : 0, buffer);
    EXPECT_LE(got, buffer.size());
    EXPECT_EQ(synth.samples_rendered(), got);
  }
}

TEST(SpeakerSynth, ARunOfAnyLengthIsCoveredToTheSample) {
  // Sample n stands for n / 48,000 s; a run covers every sample time before its end.
  EXPECT_EQ(SpeakerSynth::samples_in(0), 0u);
  EXPECT_EQ(SpeakerSynth::samples_in(1), 1u);
  EXPECT_EQ(SpeakerSynth::samples_in(20'833), 1u);  // sample 1 is at 20,833.33 ns
  EXPECT_EQ(SpeakerSynth::samples_in(20'834), 2u);
  EXPECT_EQ(SpeakerSynth::samples_in(1'000'000'000), 48'000u);
  EXPECT_EQ(SpeakerSynth::samples_in(86'400'000'000'001), 4'147'200'001u);
}

}  // namespace
