#pragma once
// What a speaker model does to a steady tone: its magnitude response, G included, from the
// coefficients the model runs with. `mode13 info --speaker-response` prints the table, which
// the README's plot of the models is drawn from.

#include <vector>

#include "sound/speaker_model.h"

namespace sound {

// The gain in dB at `hz` (0 < hz < 24,000).
double response_db(SpeakerModel model, double hz);

struct ResponsePoint {
  double hz;
  double db;
};

// 20 Hz to 20 kHz: 24 points an octave from 20 Hz, 20 kHz itself, and 100, 200 and 450 Hz, 1, 2,
// 3, 4, 6, 8 and 12 kHz, in order.
std::vector<ResponsePoint> response_table(SpeakerModel model);

}  // namespace sound
