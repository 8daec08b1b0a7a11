#pragma once
// The speaker of a headless run, recorded to a WAV file: the machine's cone changes go through
// the band-limited synthesis as the run goes, and the samples to the file, so that memory stays
// small however long the run. The file covers the whole run, from power-on to the exit.

#include <filesystem>
#include <vector>

#include "formats/wav_writer.h"
#include "pc/machine.h"
#include "sound/speaker_synth.h"

namespace media {

class SpeakerRecording {
 public:
  SpeakerRecording(const std::filesystem::path& path, formats::WavFormat format,
                   sound::SpeakerModel model);

  void on_speaker(const pc::SpeakerEdge& edge) { synth_.push(edge); }
  // Writes the samples that the changes up to `now` settle (the machine has reported them).
  void catch_up(pc::Nanoseconds now);
  // Writes the rest, up to the run's end, and closes the file.
  void finish(pc::Nanoseconds end);

  std::uint64_t samples_written() const { return wav_.samples_written(); }

 private:
  sound::SpeakerSynth synth_;
  formats::WavWriter wav_;
  std::vector<float> buffer_;
};

}  // namespace media
