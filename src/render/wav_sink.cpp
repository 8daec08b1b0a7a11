#include "render/wav_sink.h"

#include "sound/sample_rate.h"

namespace render {

WavSink::WavSink(const std::filesystem::path& path, formats::WavFormat format,
                 files::OutputFiles& outputs)
    : wav_(outputs.add(path), format, sound::sample_rate) {}

void WavSink::on_end(const run::RunEnd& /*end*/) {
  wav_.close();
}

}  // namespace render
