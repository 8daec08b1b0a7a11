#pragma once
// The speaker models: what the listener hears of the cone's drive. Each takes the raw drive's
// samples (0 with the cone off, half full scale with it on, the edges band-limited) through a
// fixed cascade of filter sections, in order, and then multiplies by a gain G that makes the
// cascade's largest gain 0 dB:
//
//   raw       none: the drive itself.
//   cone      a 57 mm (2.25") 8-ohm cone in a PC case, from its data sheet: high-pass 450 Hz
//             Q 1.2 (the cone's resonance), first-order high-pass 200 Hz (the case's open back),
//             peaking 3,500 Hz +4 dB Q 2 (cone break-up), low-pass 6,000 Hz Q 1/sqrt 2;
//             G -3.672 dB.
//   piezo     the piezo sounder of later PCs, resonant at 3 kHz: high-pass 1,000 Hz Q 1/sqrt 2,
//             peaking 3,000 Hz +12 dB Q 4, low-pass 6,000 Hz Q 1/sqrt 2; G -11.724 dB.
//   lineout   the speaker's leads through 1 uF into a line input of 10 + 1 kilo-ohm: first-order
//             high-pass 14.5 Hz; G 0 dB.
//   filtered  the older band of the period speaker: high-pass 120 Hz and low-pass 4,300 Hz,
//             both second-order Butterworth, G 0 dB.
//
// The cone and the piezo come from data sheets, not from a measured PC. Each model is one
// definition that never changes once released, named with its version ("cone v1"): a later fit
// to a recording becomes a model of its own, the next version of the name, which the name alone
// then selects, while "cone-v1" still renders as it always did.
//
// Biquads are the Audio-EQ-Cookbook ones at 48 kHz (w0 = 2 pi f0 / 48,000, alpha = sin w0 / 2Q,
// a peak's A = 10^(dB / 40)); the first-order high-pass is the bilinear one with pre-warping
// (K = tan(pi fc / 48,000), b = [1, -1] / (1 + K), a1 = (K - 1) / (K + 1)).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace sound {

enum class SpeakerModel : std::uint8_t { raw, cone, piezo, lineout, filtered };

// Every output's model unless one is asked for.
inline constexpr SpeakerModel default_speaker_model = SpeakerModel::cone;

// The models in the order play's key steps through them.
inline constexpr std::array<SpeakerModel, 5> speaker_models{
    SpeakerModel::raw, SpeakerModel::cone, SpeakerModel::piezo, SpeakerModel::lineout,
    SpeakerModel::filtered};

enum class SectionKind : std::uint8_t {
  high_pass,              // biquad
  first_order_high_pass,  // bilinear, pre-warped
  peaking,                // biquad
  low_pass,               // biquad
};

struct SectionSpec {
  SectionKind kind;
  double hz;      // f0, or fc of the first-order section
  double q = 0;   // biquads only
  double db = 0;  // a peak's gain
};

struct ModelDefinition {
  std::string_view name;
  int version;
  std::span<const SectionSpec> sections;  // in the order the signal passes them
  double gain_db;                         // G
};

const ModelDefinition& model_definition(SpeakerModel model);

// "cone"
std::string_view model_name(SpeakerModel model);
// "cone v1": the name and version a recording is labelled with.
std::string model_label(SpeakerModel model);
// The model a user names: "cone", or "cone-v1" for that version whatever the newest is.
std::optional<SpeakerModel> find_speaker_model(std::string_view name);
// The names a user may give, "raw|cone|piezo|lineout|filtered".
std::string model_choices();
// The model play's key steps to from `model`.
SpeakerModel next_speaker_model(SpeakerModel model);

}  // namespace sound
