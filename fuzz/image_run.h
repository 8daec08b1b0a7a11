#pragma once
// The image run of the run_image_fuzz target, as mode13 render does it with every output on:
// the trace, a snapshot after a frame pass and one at a moment, and the speaker into a WAV file;
// a key at a given time, and two seconds of virtual time at most. The target, image_run_bench and
// the test of the machine's reset share it, so that the benchmark times exactly what the fuzzer
// runs. The run must end by the exit path or at the time limit, never with another exception,
// and the WAV file must cover the run; anything else aborts.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <span>
#include <streambuf>

#include "files/output_files.h"
#include "render/snapshot_sink.h"
#include "render/trace_sink.h"
#include "render/wav_sink.h"
#include "run/intro_run.h"
#include "sound/speaker_synth.h"

namespace fuzz {

inline constexpr double image_run_seconds = 2.0;

// The four bytes in front of an input's patches: a flags byte (the base image in bits 0-1, f32
// samples in bit 2, the speaker model in bits 3-5, its number in sound::speaker_models modulo
// their count), the key's time (n / 128 s), the frame pass to snap, the moment to snap
// (n / 128 s).
struct ImageRunHead {
  static constexpr std::size_t size = 4;
  std::uint8_t flags = 0;
  std::uint8_t key_at = 0;
  std::uint8_t snap_pass = 0;
  std::uint8_t snap_moment = 0;

  static ImageRunHead from(std::span<const std::uint8_t, size> bytes) {
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
  }
};

// The trace's bytes are counted, not kept: a stream that writes nowhere.
class CountingBuffer final : public std::streambuf {
 public:
  std::size_t count = 0;

 protected:
  int_type overflow(int_type c) override {
    ++count;
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char*, std::streamsize n) override {
    count += static_cast<std::size_t>(n);
    return n;
  }
};

// Runs `bytes` (a whole image) on `run`'s machine, powered on afresh first, with the snapshots
// and the WAV file written into `folder` and the trace into `trace`; returns the virtual time the
// run ended at. One run serves many images: its restart keeps the memory the machine has.
inline pc::Nanoseconds run_image(std::span<const std::uint8_t> bytes, const ImageRunHead& head,
                                 const std::filesystem::path& folder, run::IntroRun& run,
                                 std::ostream& trace) {
  run.restart(bytes);
  // As render writes them: under temporary names, renamed into place when the run is done.
  files::OutputFiles outputs;
  const sound::SpeakerModel model =
      sound::speaker_models[((head.flags >> 3) & 7) % sound::speaker_models.size()];
  render::WavSink wav(folder / "speaker.wav",
                      (head.flags & 4) != 0 ? formats::WavFormat::f32 : formats::WavFormat::s16,
                      outputs, "mode13 speaker " + sound::model_label(model));
  render::TraceSink trace_sink(trace);
  render::SnapshotSink snapshots(run.machine().vga(), folder, {head.snap_pass}, outputs);
  // zlib's fastest level: the snapshots are written whole but never kept, and deflating them at
  // libpng's own level took a millisecond each.
  snapshots.set_png_compression(1);
  run.add_sink(trace_sink);
  run.add_sink(snapshots);
  run.add_sink(wav);
  run.hear_speaker(model);
  run.press_key_at(pc::timing::from_seconds(head.key_at / 128.0));
  run.set_time_limit(pc::timing::from_seconds(image_run_seconds));
  run.take_moments({pc::timing::from_seconds(head.snap_moment / 128.0)});
  // The time limit may stop it; nothing else may.
  const pc::Nanoseconds end = run.run().at;
  if (wav.samples_written() != sound::SpeakerSynth::samples_in(end)) std::abort();
  outputs.commit();
  if (!std::filesystem::exists(folder / "speaker.wav")) std::abort();
  return end;
}

}  // namespace fuzz
