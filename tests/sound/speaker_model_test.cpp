// The speaker models: each against a second reading of its table, their responses, silence
// before the first edge, blocks, names and versions, and the portable maths their coefficients
// come from.

#include "sound/speaker_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <vector>

#include "pc/pit_speaker.h"
#include "sound/model_cascade.h"
#include "sound/portable_math.h"
#include "sound/speaker_response.h"
#include "sound/speaker_synth.h"
#include "support/frequency_analysis.h"
#include "support/reference_speaker.h"

namespace {

using sound::SpeakerModel;

constexpr double rate = 48'000;
constexpr double pit_hz = 1'193'182;

// Counter 2 in mode 3 with `divisor` from counter clock `first` for `seconds`.
void add_square_wave(std::vector<pc::SpeakerEdge>& edges, std::uint32_t divisor,
                     std::uint64_t first, double seconds) {
  const auto last = first + static_cast<std::uint64_t>(seconds * pit_hz);
  for (std::uint64_t k = first; k < last; k += divisor) {
    edges.push_back(pc::PitSpeaker::edge_at(k, true));
    edges.push_back(pc::PitSpeaker::edge_at(k + (divisor + 1) / 2, false));
  }
}

// The raw drive's samples of `edges` up to `end`, as the synthesis gives them.
std::vector<double> raw_samples(const std::vector<pc::SpeakerEdge>& edges, pc::Nanoseconds end) {
  sound::SpeakerSynth synth(sound::SpeakerModel::raw);
  for (const pc::SpeakerEdge& e : edges) synth.push(e);
  std::vector<float> out(sound::SpeakerSynth::samples_in(end));
  EXPECT_EQ(synth.render_to_end(end, out), out.size());
  return {out.begin(), out.end()};
}

// A little of everything the drive does: silence, the lowest note, the tune's A, a high note
// and the highest, a cone held on, then edges at random, then silence again.
std::vector<double> varied_drive() {
  std::vector<pc::SpeakerEdge> edges;
  std::uint64_t clock = 12'000;
  for (const std::uint32_t divisor : {36'156u, 2'711u, 302u, 75u}) {
    add_square_wave(edges, divisor, clock, 0.25);
    clock = pc::PitSpeaker::clocks_at(edges.back().time) + 20'000;
  }
  edges.push_back(pc::PitSpeaker::edge_at(clock, true));
  clock += 150'000;
  std::uint32_t seed = 2024;
  for (int i = 0; i < 2'000; ++i) {
    seed = seed * 1'664'525 + 1'013'904'223;
    clock += 3 + seed % 900;
    edges.push_back(pc::PitSpeaker::edge_at(clock, i % 2 == 1));
  }
  return raw_samples(edges, edges.back().time + 300'000'000);
}

// The program's model over `in`, in pieces of varied length.
std::vector<double> run_model(SpeakerModel model, std::vector<double> in) {
  sound::ModelCascade cascade(model);
  std::size_t at = 0;
  for (std::size_t piece = 1; at < in.size(); piece = piece * 7 % 1'000 + 1) {
    const std::size_t n = std::min(piece, in.size() - at);
    cascade.run(std::span(in).subspan(at, n));
    at += n;
  }
  return in;
}

struct TableRow {
  SpeakerModel model;
  const char* name;
  double db[10];
};
constexpr double table_hz[10] = {100, 200, 450, 1'000, 2'000, 3'000, 4'000, 6'000, 8'000, 12'000};
constexpr TableRow response_table[] = {
    {SpeakerModel::cone, "cone", {-36.5, -19.7, -2.9, -2.7, -2.9, -1.0, -1.3, -6.1, -10.2, -19.0}},
    {SpeakerModel::piezo,
     "piezo",
     {-51.7, -39.7, -25.8, -14.6, -10.8, 0.0, -10.4, -14.4, -18.4, -27.1}},
};

TEST(SpeakerModels, EachFollowsASecondReadingOfItsTable) {
  const std::vector<double> raw = varied_drive();
  ASSERT_EQ(raw.front(), 0.0);
  for (const auto& [model, name] : {std::pair{SpeakerModel::cone, "cone"},
                                    {SpeakerModel::piezo, "piezo"},
                                    {SpeakerModel::lineout, "lineout"}}) {
    const std::vector<double> ours = run_model(model, raw);
    const std::vector<double> theirs = test_support::ReferenceSpeaker(name).filter(raw);
    double worst = 0;
    double loudest = 0;
    std::size_t worst_at = 0;
    for (std::size_t n = 0; n < raw.size(); ++n) {
      loudest = std::max(loudest, std::abs(ours[n]));
      if (std::abs(ours[n] - theirs[n]) > worst) {
        worst = std::abs(ours[n] - theirs[n]);
        worst_at = n;
      }
    }
    EXPECT_LT(worst, 1e-9) << name << " at sample " << worst_at;
    EXPECT_GT(loudest, 0.2) << name;  // the models pass the drive through, not silence
    std::printf("%s: within %.2g of the reference over %zu samples (peak %.3f)\n", name, worst,
                raw.size(), loudest);
  }
}

TEST(SpeakerModels, TheirResponsesAreTheTable) {
  for (const TableRow& row : response_table) {
    const test_support::ReferenceSpeaker reference(row.name);
    for (std::size_t i = 0; i < std::size(table_hz); ++i) {
      EXPECT_NEAR(sound::response_db(row.model, table_hz[i]), row.db[i], 0.05)
          << row.name << " at " << table_hz[i] << " Hz";
      EXPECT_NEAR(reference.response_db(table_hz[i]), row.db[i], 0.05)
          << "the reference " << row.name << " at " << table_hz[i] << " Hz";
    }
  }
  // G makes each cascade's largest gain 0 dB, to the table's thousandth of a dB.
  for (const SpeakerModel model :
       {SpeakerModel::cone, SpeakerModel::piezo, SpeakerModel::lineout}) {
    double largest = -1e9;
    for (double hz = 10; hz < 23'999; hz *= 1.0001) {
      largest = std::max(largest, sound::response_db(model, hz));
    }
    EXPECT_NEAR(largest, 0.0, 1e-3) << sound::model_name(model);
  }
  // The line input's corner; the older band's two; the drive itself flat.
  EXPECT_NEAR(sound::response_db(SpeakerModel::lineout, 14.5), -3.01, 0.01);
  EXPECT_NEAR(sound::response_db(SpeakerModel::lineout, 1'000), 0.0, 0.001);
  EXPECT_NEAR(sound::response_db(SpeakerModel::filtered, 120), -3.01, 0.01);
  EXPECT_NEAR(sound::response_db(SpeakerModel::filtered, 4'300), -3.01, 0.01);
  EXPECT_NEAR(sound::response_db(SpeakerModel::filtered, 1'000), 0.0, 0.05);
  for (const double hz : {20.0, 1'000.0, 20'000.0}) {
    EXPECT_EQ(sound::response_db(SpeakerModel::raw, hz), 0.0);
  }
  // The printed table: 20 Hz to 20 kHz, 24 points an octave and the table's frequencies,
  // rising, each its model's response.
  const std::vector<sound::ResponsePoint> points = sound::response_table(SpeakerModel::cone);
  ASSERT_EQ(points.size(), 251u);
  EXPECT_DOUBLE_EQ(points.front().hz, 20);
  EXPECT_DOUBLE_EQ(points.back().hz, 20'000);
  EXPECT_TRUE(std::ranges::is_sorted(points, {}, &sound::ResponsePoint::hz));
  for (const double hz : {40.0, 80.0, 100.0, 450.0, 12'000.0}) {
    EXPECT_EQ(
        std::ranges::count_if(points, [&](const auto& p) { return std::abs(p.hz - hz) < 1e-9; }), 1)
        << hz;
  }
  for (const sound::ResponsePoint& p : points) {
    ASSERT_EQ(p.db, sound::response_db(SpeakerModel::cone, p.hz)) << p.hz;
  }
}

TEST(SpeakerModels, AreExactlySilentUntilTheFirstEdgeAndAfterwardsNot) {
  std::vector<pc::SpeakerEdge> edges;
  edges.push_back(pc::PitSpeaker::edge_at(120'000, true));  // about 100 ms in
  const std::vector<double> raw = raw_samples(edges, 200'000'000);
  const auto first_moved = static_cast<std::size_t>(
      std::find_if(raw.begin(), raw.end(), [](double v) { return v != 0; }) - raw.begin());
  ASSERT_GT(first_moved, 4'000u);
  for (const SpeakerModel model :
       {SpeakerModel::cone, SpeakerModel::piezo, SpeakerModel::lineout}) {
    const std::vector<double> out = run_model(model, raw);
    for (std::size_t n = 0; n < first_moved; ++n) {
      // +0.0 itself, sign bit and all.
      ASSERT_EQ(std::bit_cast<std::uint64_t>(out[n]), 0u) << sound::model_name(model) << " " << n;
    }
    EXPECT_NE(out[first_moved], 0.0) << sound::model_name(model);
  }
}

TEST(SpeakerModels, HowTheSamplesAreSplitChangesNoBit) {
  const std::vector<double> raw = varied_drive();
  for (const SpeakerModel model :
       {SpeakerModel::cone, SpeakerModel::piezo, SpeakerModel::lineout}) {
    std::vector<double> whole = raw;
    sound::ModelCascade(model).run(whole);
    std::vector<double> one_by_one = raw;
    sound::ModelCascade cascade(model);
    for (double& v : one_by_one) cascade.run(std::span(&v, 1));
    EXPECT_EQ(whole, one_by_one) << sound::model_name(model);
    EXPECT_EQ(whole, run_model(model, raw)) << sound::model_name(model);
    // Pieces of each length from 1 to 13 (shorter and longer than the sections' stagger in a
    // vector's lanes), and the plain loop every machine has: the same bits.
    for (std::size_t piece = 1; piece <= 13; ++piece) {
      std::vector<double> pieces = raw;
      sound::ModelCascade by_pieces(model);
      for (std::size_t at = 0; at < pieces.size(); at += piece) {
        by_pieces.run(std::span(pieces).subspan(at, std::min(piece, pieces.size() - at)));
      }
      EXPECT_EQ(whole, pieces) << sound::model_name(model) << " in pieces of " << piece;
    }
    std::vector<double> portable = raw;
    sound::ModelCascade(model, sound::CascadeLoop::portable).run(portable);
    EXPECT_EQ(whole, portable) << sound::model_name(model);
  }
}

TEST(SpeakerModels, RunTheArithmeticTheyAreDefinedByToTheBit) {
  // Direct form I, each sum in its order, the last output's term last, the sections in the
  // definition's order, then G: worked here from the program's coefficients. Another form, another
  // order of the sections or of a sum, or a multiplication fused with an addition, changes the
  // bits.
  const std::vector<double> raw = varied_drive();
  for (const SpeakerModel model :
       {SpeakerModel::cone, SpeakerModel::piezo, SpeakerModel::lineout}) {
    const sound::ModelCascade cascade(model);
    std::vector<double> expected = raw;
    for (const sound::SectionCoefficients& c : cascade.sections()) {
      double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
      for (double& v : expected) {
        const double x = v;
        volatile double sum = c.b1 * x1;  // volatile: each product and sum rounded on its own
        if (c.kind != sound::SectionKind::first_order_high_pass) {
          sum = sum + c.b2 * x2;
          sum = sum - c.a2 * y2;
        }
        sum = sum + c.b0 * x;
        sum = sum - c.a1 * y1;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = sum;
        v = sum;
      }
    }
    for (double& v : expected) v *= cascade.gain();
    const std::vector<double> ours = run_model(model, raw);
    std::size_t differ = 0;
    for (std::size_t n = 0; n < raw.size(); ++n) differ += ours[n] != expected[n];
    EXPECT_EQ(differ, 0u) << sound::model_name(model);
  }
}

// FNV-1a over the bits of the samples.
std::uint64_t digest(const std::vector<double>& samples) {
  std::uint64_t h = 14'695'981'039'346'656'037u;
  for (const double v : samples) {
    const auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) {
      h = (h ^ ((bits >> (8 * i)) & 0xFF)) * 1'099'511'628'211u;
    }
  }
  return h;
}

TEST(SpeakerModels, VersionOneIsFrozen) {
  // A released model renders the same bits for ever (a new fit is a new version): these
  // digests were taken when v1 was released, of a drive made by exact arithmetic alone (levels
  // and ramps in sixty-fourths), so that they hold on every machine and compiler.
  std::vector<double> drive;
  for (std::uint32_t n = 0; n < 96'000; ++n) {
    const std::uint32_t period = 20 + (n / 4'800) * 13;  // a rising tone
    const double level = (n / period) % 2 == 0 ? 0.5 : 0;
    drive.push_back(n < 1'000 ? 0 : level + static_cast<double>(n % 7) / 64);
  }
  struct Frozen {
    SpeakerModel model;
    std::uint64_t digest;
  };
  for (const Frozen f : {Frozen{SpeakerModel::cone, 0xd9a5'418d'fd28'f023},
                         Frozen{SpeakerModel::piezo, 0x6f86'3f3b'3041'8034},
                         Frozen{SpeakerModel::lineout, 0xf8b2'865e'0f4d'a8a2}}) {
    EXPECT_EQ(digest(run_model(f.model, drive)), f.digest)
        << sound::model_label(f.model) << ": 0x" << std::hex << digest(run_model(f.model, drive));
  }
}

struct ToneCase {
  const char* note;
  std::uint32_t divisor;
};

TEST(SpeakerModels, TheConeLeavesSteadyTonesFreeOfAliasing) {
  // As for the raw drive: the octave 7 C and the highest note, whose harmonics above 24 kHz
  // would fold back into the band; the cone must not lift what little is left of them.
  for (const ToneCase c : {ToneCase{"4,186 Hz", 285}, ToneCase{"15,803 Hz", 75}}) {
    std::vector<pc::SpeakerEdge> edges;
    add_square_wave(edges, c.divisor, 0, 2.1);
    const std::vector<double> cone =
        run_model(SpeakerModel::cone, raw_samples(edges, 2'100'000'000));
    const std::vector<float> steady(cone.begin() + 24'000, cone.begin() + 24'000 + 65'536);
    const double expected_hz = pit_hz / c.divisor;
    const test_support::ToneMeasure m = test_support::measure_tone(steady, rate, expected_hz);
    EXPECT_NEAR(m.hz, expected_hz, expected_hz * 1e-5) << c.note;
    EXPECT_GE(m.other_db, 100.0) << c.note << ": " << m.other_hz << " Hz";
    std::printf("cone, %s (%.2f Hz): strongest non-harmonic %.1f dB down at %.0f Hz\n", c.note,
                m.hz, m.other_db, m.other_hz);
  }
}

TEST(SpeakerModels, AreNamedWithTheirVersions) {
  EXPECT_EQ(sound::default_speaker_model, SpeakerModel::cone);
  EXPECT_EQ(sound::model_label(SpeakerModel::cone), "cone v1");
  EXPECT_EQ(sound::model_label(SpeakerModel::raw), "raw v1");
  EXPECT_EQ(sound::model_choices(), "raw|cone|piezo|lineout|filtered");
  struct NameCase {
    const char* name;
    std::optional<SpeakerModel> model;
  };
  const NameCase names[] = {
      {"raw", SpeakerModel::raw},
      {"cone", SpeakerModel::cone},
      {"piezo", SpeakerModel::piezo},
      {"lineout", SpeakerModel::lineout},
      {"filtered", SpeakerModel::filtered},
      {"cone-v1", SpeakerModel::cone},
      {"piezo-v1", SpeakerModel::piezo},
      {"cone-v2", std::nullopt},
      {"cone-v01", std::nullopt},
      {"cone-v", std::nullopt},
      {"cone-v1x", std::nullopt},
      {"Cone", std::nullopt},
      {"con", std::nullopt},
      {"", std::nullopt},
      {"conev1", std::nullopt},
      {"cone v1", std::nullopt},
  };
  for (const NameCase& c : names) EXPECT_EQ(sound::find_speaker_model(c.name), c.model) << c.name;
  // The key steps through all five and comes back.
  SpeakerModel model = SpeakerModel::raw;
  std::vector<SpeakerModel> seen;
  for (int i = 0; i < 5; ++i) {
    seen.push_back(model);
    model = sound::next_speaker_model(model);
  }
  EXPECT_EQ(model, SpeakerModel::raw);
  EXPECT_TRUE(std::ranges::equal(seen, sound::speaker_models));
}

TEST(PortableMath, AgreesWithTheHostLibraryToAFewUnitsInTheLastPlace) {
  const auto ulps = [](double a, double b) {
    return std::abs(a - b) / std::abs(std::nextafter(b, 2 * b) - b);
  };
  double worst_sin = 0;
  double worst_cos = 0;
  double worst_tan = 0;
  for (double x = 1e-4; x <= sound::portable_pi; x += 0.000'731) {
    // Near pi the sine is small and the double nearest pi, 1.2e-16 short of it, limits it.
    if (x < 2.5) {
      worst_sin = std::max(worst_sin, ulps(sound::portable_sin(x), std::sin(x)));
    } else {
      EXPECT_NEAR(sound::portable_sin(x), std::sin(x), 5e-16) << x;
    }
    // Near pi / 2 the cosine is small and its error is measured against 1.
    if (std::abs(x - std::numbers::pi / 2) > 0.5) {
      worst_cos = std::max(worst_cos, ulps(sound::portable_cos(x), std::cos(x)));
    }
    if (x < 1.2) worst_tan = std::max(worst_tan, ulps(sound::portable_tan(x), std::tan(x)));
  }
  double worst_pow = 0;
  for (double x = -4; x <= 4; x += 0.001'37) {
    worst_pow = std::max(worst_pow, ulps(sound::portable_pow10(x), std::pow(10.0, x)));
  }
  EXPECT_LE(worst_sin, 4);
  EXPECT_LE(worst_cos, 4);
  EXPECT_LE(worst_tan, 6);
  EXPECT_LE(worst_pow, 8);
  EXPECT_EQ(sound::portable_pow10(0), 1.0);
  EXPECT_EQ(sound::portable_pow10(2), 100.0);
  std::printf("ulps: sin %.1f cos %.1f tan %.1f pow10 %.1f\n", worst_sin, worst_cos, worst_tan,
              worst_pow);
}

}  // namespace
