#include "media/speaker_recording.h"

namespace media {

SpeakerRecording::SpeakerRecording(const std::filesystem::path& path, formats::WavFormat format,
                                   sound::SpeakerModel model)
    : synth_(model), wav_(path, format, sound::sample_rate), buffer_(4'096) {}

void SpeakerRecording::catch_up(pc::Nanoseconds now) {
  for (std::size_t got; (got = synth_.render(now, buffer_)) > 0;) {
    wav_.write(std::span<const float>(buffer_).first(got));
  }
}

void SpeakerRecording::finish(pc::Nanoseconds end) {
  for (std::size_t got; (got = synth_.render_to_end(end, buffer_)) > 0;) {
    wav_.write(std::span<const float>(buffer_).first(got));
  }
  wav_.close();
}

}  // namespace media
