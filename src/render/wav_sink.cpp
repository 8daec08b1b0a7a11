/*
 * Ties the WAV writer to an output file and closes it at the run's end.
 */
#include "render/wav_sink.h"

#include <utility>

#include "sound/sample_rate.h"

namespace render {

WavSink::WavSink(const std::filesystem::path& path, formats::WavFormat format,
                 files::OutputFiles& outputs, std::string comment)
    : wav_(outputs.add(path), format, sound::sample_rate, std::move(comment), true) {}

void WavSink::on_end(const run::RunEnd& /*end*/) {
  // A stopped run closes its file too.
  wav_.close();
}

}  // namespace render
