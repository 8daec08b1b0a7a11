#pragma once
// The speaker of a headless run as a WAV file (formats/wav_writer.h): the run's samples go to
// the file as they come, so that memory stays small however long the run, and the file covers
// the whole run, from power-on to the exit. The file is a temporary one of the run's outputs.

#include <cstdint>
#include <filesystem>
#include <string>

#include "files/output_files.h"
#include "formats/wav_writer.h"
#include "run/sink.h"

namespace render {

class WavSink final : public run::Sink {
 public:
  // Opens a temporary file of `outputs` for `path`, saying in it which speaker made the sound;
  // throws std::runtime_error naming it.
  WavSink(const std::filesystem::path& path, formats::WavFormat format, files::OutputFiles& outputs,
          std::string comment);

  Takes takes() const override {
    return {.samples = true, .samples_late = true, .samples_beside = true};
  }
  void on_samples(const run::Samples& samples) override { wav_.write(samples.values); }
  void on_sample_block(std::uint64_t /*first*/, std::vector<float>& values) override {
    wav_.write_block(values);
  }
  // The header's sizes set and the file closed; throws std::runtime_error on a write error.
  void on_end(const run::RunEnd& end) override;

  std::uint64_t samples_written() const { return wav_.samples_written(); }

 private:
  formats::WavWriter wav_;
};

}  // namespace render
