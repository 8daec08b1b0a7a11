#pragma once
// A speaker model at work: its sections' coefficients, worked out from the model's definition,
// and their state, run over the raw drive's samples in double precision from rest (the drive is
// 0 before power-on, so the output is exactly 0 until the first edge).
//
// The arithmetic is part of each model's definition, the same on every machine: the
// coefficients come from the portable sine, tangent and powers of ten; each section is in
// direct form I, a biquad's output (((b1 x1 + b2 x2) - a2 y2) + b0 x) - a1 y1 and a first-order
// section's (b1 x1 + b0 x) - a1 y1, summed in that order (x is the section's input, x1 and y1
// its input and output one sample before, x2 and y2 two; the last output's term comes last, so
// that one sample waits on the one before it only for a multiplication and a subtraction); the
// sections follow one another in the definition's order and the last one's output is
// multiplied by G. The filter code is compiled without contraction of a multiplication and an
// addition into one rounding. How the samples are split into blocks changes nothing.
//
// The older `filtered` model keeps the arithmetic it has always had: coefficients from the
// host's sine and cosine, sections in transposed direct form II (y = b0 x + z1, then
// z1 = b1 x - a1 y + z2 and z2 = b2 x - a2 y), no gain. `raw` has no sections.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sound/speaker_model.h"

namespace sound {

// One section's coefficients, a0 being 1 (b2 and a2 are 0 in a first-order section).
struct SectionCoefficients {
  SectionKind kind;
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

SectionCoefficients section_coefficients(const SectionSpec& spec);
// G as a factor.
double model_gain(const ModelDefinition& definition);

// The loop a cascade runs: the fastest the processor has (its sections side by side in the
// lanes of a vector where it has AVX2), or the plain one that every machine has. Both give the
// same bits.
enum class CascadeLoop : std::uint8_t { fastest, portable };

class ModelCascade {
 public:
  static constexpr std::size_t max_sections = 4;

  explicit ModelCascade(SpeakerModel model, CascadeLoop loop = CascadeLoop::fastest);

  // The next samples of the raw drive, in order, continuing the last call's: replaced by the
  // model's.
  void run(std::span<double> samples);

  // The coefficients it runs with, in order, and G.
  std::span<const SectionCoefficients> sections() const { return {coefficients_.data(), count_}; }
  double gain() const { return gain_; }

 private:
  // A section's past: in direct form I its input one and two samples before and its output
  // one and two samples before (x1, x2, y1, y2); in transposed direct form II its two state
  // variables, first.
  using History = double[4];
  using Fixed = void (*)(const SectionCoefficients*, History*, double, std::span<double>);

  void run_transposed(std::span<double> samples);

  std::array<SectionCoefficients, max_sections> coefficients_{};
  std::array<History, max_sections> history_{};
  Fixed fixed_ = nullptr;  // the loop of the model's own layout
  std::size_t count_ = 0;
  double gain_ = 1;
  bool transposed_ = false;
};

}  // namespace sound
