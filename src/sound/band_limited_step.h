#pragma once
// The band-limited unit step the synthesis draws each change of the drive with: the integral of
// a Kaiser-windowed sinc 64 samples wide (cut at 21 kHz, more than 110 dB down from 24 kHz on),
// read from a table at 1/2048 of a sample with linear interpolation; and one change's steps
// added to the samples it reaches.
//
// Time is counted in thirds of a nanosecond, in which a sample's period (1e9 / 48,000 ns) is
// whole: 62,500. A change at t3 (its time, less how far before that nanosecond it fell, early3)
// is d = ((n x 62,500 - t3) + early3) / 62,500 samples before sample n; the step there is the
// table's entry below (d + 32) x 2048 and the one after it, blended by the fraction between,
// or 1 from the table's end on.

#include <cstddef>
#include <cstdint>
#include <span>

#include "sound/sample_rate.h"

namespace sound {

inline constexpr int step_half_width = 32;  // samples a change moves on either side of it
inline constexpr std::int64_t sample_period3 = 3'000'000'000 / sample_rate;
static_assert(sample_period3 * sample_rate == 3'000'000'000,
              "a sample's time is a whole number of thirds of a nanosecond");

// The table as it is read: entry i with the one after it, ordered by the fraction of a sample
// (i mod 2048) first. A change is read at the same fraction, one sample (2048 entries) further
// on, for every sample it reaches, so its 64 samples read 1 KiB in order instead of a cache line
// in each of 64 places 16 KiB apart.
struct StepPair {
  double at;
  double next;
};

// The table, built by the first caller and shared by every synthesis after.
const StepPair* step_table();

// The step `d` samples after its change.
double step_at(const StepPair* table, double d);

// One change added to the samples from..to of a block that it reaches: out[j] += delta x the
// step at sample j, whose time less the change's is base3 + (j - from) x 62,500 thirds of a
// nanosecond (within the change's reach, so below 2^31). Four samples at a time where the
// processor has AVX2, in groups at the same places of the block for every change, the same sums
// either way.
void add_step(const StepPair* table, std::int32_t base3, double early3, double delta,
              std::span<double> out, std::size_t from, std::size_t to);

}  // namespace sound
