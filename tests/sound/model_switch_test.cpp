// Switching the speaker model while a run plays: exactly the model outside a fade, the same
// whichever other models run beside, and no step larger than the tone's own.

#include "sound/model_switch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "pc/pit_speaker.h"
#include "sound/speaker_synth.h"

namespace {

using sound::ModelSwitch;
using sound::SpeakerModel;

// Counter 2 in mode 3 with `divisor` for `seconds` from the first clock: the raw drive.
std::vector<double> tone(std::uint32_t divisor, double seconds) {
  sound::SpeakerSynth synth(sound::SpeakerModel::raw);
  const auto clocks = static_cast<std::uint64_t>(seconds * 1'193'182);
  // Rising and falling changes go in by rising time: with 2'711 the drive is high for (2'711 + 1)
  // / 2 = 1'356 clocks and low for the other 1'355.
  for (std::uint64_t k = 1; k < clocks; k += divisor) {
    synth.push(pc::PitSpeaker::edge_at(k, true));
    synth.push(pc::PitSpeaker::edge_at(k + (divisor + 1) / 2, false));
  }
  const auto end = static_cast<pc::Nanoseconds>(seconds * 1e9);
  std::vector<float> out(sound::SpeakerSynth::samples_in(end));
  // One call must fill the whole buffer, or its tail would stay at the zeros it was made with.
  EXPECT_EQ(synth.render_to_end(end, out), out.size());
  return {out.begin(), out.end()};
}

// `raw` through a switch from `model`, with `switches` made; in pieces of 700 samples.
std::vector<float> heard(const std::vector<double>& raw, SpeakerModel model,
                         std::span<const SpeakerModel> reachable,
                         const std::vector<std::pair<SpeakerModel, std::uint64_t>>& switches) {
  ModelSwitch s(model, reachable);
  // Switches are queued before the first sample runs, because one behind the samples already run
  // is refused. They must come in order of time.
  for (const auto& [to, at] : switches) s.switch_to(to, at);
  std::vector<float> out(raw.size());
  // 700 does not divide the switch times, so a switch lands inside a piece: 4'000 is sample 500 of
  // the sixth. The last piece takes what is left, 400 of 14'400.
  for (std::size_t at = 0; at < raw.size(); at += 700) {
    const std::size_t n = std::min<std::size_t>(700, raw.size() - at);
    s.run(std::span(raw).subspan(at, n), std::span(out).subspan(at, n));
  }
  return out;
}

std::vector<float> alone(const std::vector<double>& raw, SpeakerModel model) {
  return heard(raw, model, {}, {});
}

double largest_step(std::span<const float> s) {
  double step = 0;
  // The subtraction is done in double, so rounding to float cannot hide a small excess. Fewer than
  // two samples give 0.
  for (std::size_t n = 1; n < s.size(); ++n)
    step = std::max(step, std::abs(double{s[n]} - s[n - 1]));
  return step;
}

TEST(ModelSwitch, WithoutASwitchIsTheModelExactly) {
  const std::vector<double> raw = tone(2'711, 0.3);
  for (const SpeakerModel model : sound::speaker_models) {
    std::vector<double> expected = raw;
    // The cascade works in place on doubles and in one go; rounding to float comes once, at the
    // comparison, which is exact.
    sound::ModelCascade(model).run(expected);
    const std::vector<float> out = heard(raw, model, sound::speaker_models, {});
    ASSERT_EQ(out.size(), expected.size());
    for (std::size_t n = 0; n < out.size(); ++n) {
      ASSERT_EQ(out[n], static_cast<float>(expected[n])) << sound::model_name(model) << " " << n;
    }
  }
}

TEST(ModelSwitch, ASwitchIsTheSameWhicheverModelsRunBeside) {
  const std::vector<double> raw = tone(1'523, 0.4);
  const std::vector<std::pair<SpeakerModel, std::uint64_t>> switches{
      {SpeakerModel::piezo, 4'000}, {SpeakerModel::lineout, 9'001}, {SpeakerModel::cone, 9'200}};
  // The cone is left out although the last switch returns to it: the starting model runs without
  // being listed.
  const SpeakerModel needed[] = {SpeakerModel::piezo, SpeakerModel::lineout};
  EXPECT_EQ(heard(raw, SpeakerModel::cone, needed, switches),
            heard(raw, SpeakerModel::cone, sound::speaker_models, switches));
  // After the last fade, the model the run would have given had it been heard all along.
  const std::vector<float> out = heard(raw, SpeakerModel::cone, needed, switches);
  const std::vector<float> cone = alone(raw, SpeakerModel::cone);
  // Bit equality here needs the cone's filters to have kept running while unheard; started afresh
  // at 9'200, they would carry a different state.
  EXPECT_TRUE(std::equal(out.begin() + 9'200 + ModelSwitch::crossfade_samples, out.end(),
                         cone.begin() + 9'200 + ModelSwitch::crossfade_samples));
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 4'000, cone.begin()));
  // Guards against a switch that does nothing, which would pass the two checks above.
  EXPECT_FALSE(std::equal(out.begin() + 4'000, out.begin() + 4'100, cone.begin() + 4'000));
}

TEST(ModelSwitch, MakesNoStepLargerThanTheTonesOwn) {
  // A low note and the tune's A; from each model to each other, at a plateau and at an edge.
  for (const std::uint32_t divisor : {10'946u, 2'711u}) {
    const std::vector<double> raw = tone(divisor, 0.5);
    for (const SpeakerModel from : sound::speaker_models) {
      for (const SpeakerModel to : sound::speaker_models) {
        if (from == to) continue;
        // The limit is the larger of the two models' own steps over the whole run, onset included.
        const double own = std::max(largest_step(alone(raw, from)), largest_step(alone(raw, to)));
        // A period is about divisor / 24.9 samples, so divisor / 50 moves the switch by about half
        // of one: 218 of 440 samples for 10'946, 54 of 109 for 2'711.
        for (const std::uint64_t at : {12'000u, 12'000u + divisor / 50, 15'555u}) {
          const SpeakerModel both[] = {to};
          const std::vector<float> out = heard(raw, from, both, {{to, at}});
          // Starting one sample early includes the step into the fade's first sample. The window
          // must end within the 24'000 samples, as subspan does not check.
          const double step =
              largest_step(std::span(out).subspan(at - 1, 2 * ModelSwitch::crossfade_samples));
          EXPECT_LE(step, own) << sound::model_name(from) << " to " << sound::model_name(to)
                               << " at " << at << ", divisor " << divisor;
        }
      }
    }
  }
}

TEST(ModelSwitch, ASwitchDuringAFadeFadesOnFromWhereItWas) {
  const std::vector<double> raw = tone(2'711, 0.3);
  const std::vector<float> out =
      heard(raw, SpeakerModel::raw, sound::speaker_models,
            {{SpeakerModel::piezo, 5'000}, {SpeakerModel::lineout, 5'200}});
  const double own = std::max({largest_step(alone(raw, SpeakerModel::raw)),
                               largest_step(alone(raw, SpeakerModel::piezo)),
                               largest_step(alone(raw, SpeakerModel::lineout))});
  EXPECT_LE(largest_step(std::span(out).subspan(4'999, 800)), own);
  const std::vector<float> lineout = alone(raw, SpeakerModel::lineout);
  // The fade's full length counts from the second switch, not the first.
  EXPECT_TRUE(std::equal(out.begin() + 5'200 + ModelSwitch::crossfade_samples, out.end(),
                         lineout.begin() + 5'200 + ModelSwitch::crossfade_samples));
  // The rest being equal, a difference must lie in the two samples added in front, so the fade has
  // not ended before them.
  EXPECT_FALSE(std::equal(out.begin() + 5'200 + ModelSwitch::crossfade_samples - 2, out.end(),
                          lineout.begin() + 5'200 + ModelSwitch::crossfade_samples - 2));
}

TEST(ModelSwitch, RefusesASwitchOutOfOrderOrToAModelThatDoesNotRun) {
  const SpeakerModel piezo[] = {SpeakerModel::piezo};
  ModelSwitch s(SpeakerModel::cone, piezo);
  EXPECT_TRUE(s.runs(SpeakerModel::cone));
  EXPECT_TRUE(s.runs(SpeakerModel::piezo));
  EXPECT_FALSE(s.runs(SpeakerModel::raw));
  // The refusal leaves the switch usable: the next call succeeds.
  EXPECT_THROW(s.switch_to(SpeakerModel::raw, 10), std::logic_error);
  s.switch_to(SpeakerModel::piezo, 100);
  // The new model is reported as soon as the switch is queued, before sample 100 has run.
  EXPECT_EQ(s.model(), SpeakerModel::piezo);
  EXPECT_THROW(s.switch_to(SpeakerModel::cone, 99), std::logic_error);
  std::vector<double> raw(200, 0.0);
  std::vector<float> out(200);
  s.run(raw, out);
  // 150 follows the last switch at 100, but 200 samples have already run, so its time is past.
  EXPECT_THROW(s.switch_to(SpeakerModel::cone, 150), std::logic_error);
}

}  // namespace
