#pragma once
// The page's test mode: the image run headless as fast as the host allows, as mode13 render
// runs it, with the display taken at given moments and written as lines of text:
//   at-NNNNNNNNNus W H <base64 of the W x H palette indices, row by row> <base64 of the
//   768-byte palette as 8-bit RGB>
// in time order; with the speaker heard, `sound N DIGEST`: the run's N samples, each a 32-bit
// float as a WAV file of f32 holds it, hashed with 64-bit FNV-1a over their little-endian bytes
// (16 hex digits); then `error <message>` for the run stopping and for each moment it never
// reached, then `done`.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sound/speaker_model.h"

namespace web {

// The speaker of a test run: heard through `model`, stepping to the next model at the retraces
// from `steps` (seconds), as render's --speaker-step-at does.
struct TestSound {
  sound::SpeakerModel model = sound::default_speaker_model;
  std::vector<double> steps;
};

std::string run_test(std::span<const std::uint8_t> image_bytes, double key_at,
                     const std::vector<double>& moments, const TestSound* sound = nullptr);

// The line of one moment.
std::string snapshot_line(const std::string& stem, int width, int height,
                          std::span<const std::uint8_t> pixels,
                          std::span<const std::uint8_t> palette_rgb);

}  // namespace web
