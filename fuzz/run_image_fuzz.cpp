// Runs the player on any image with every output on, as mode13 render does: the trace, a
// snapshot after a frame pass and one at a moment, and the speaker into a WAV file; a key at a
// time the input gives, and two seconds of virtual time at most. The run must end by the exit
// path or at the time limit, never with another exception, and the WAV file must cover the run.
// Input: a flags byte (the base image in bits 0-1, f32 samples in bit 2, the filtered speaker in
// bit 3), the key's time (n / 128 s), the frame pass to snap, the moment to snap (n / 128 s),
// then patches over the image (image_input.h).

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <streambuf>

#include "image/intro_image.h"
#include "image_input.h"
#include "intro/program_sequence.h"
#include "media/output_files.h"
#include "media/run_recorder.h"
#include "media/speaker_recording.h"
#include "pc/machine.h"
#include "scratch_folder.h"

namespace {

constexpr std::size_t head = 4;
constexpr double run_seconds = 2.0;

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < head) return 0;
  const std::vector<std::uint8_t> bytes = fuzz::patched_image(data[0], {data + head, size - head});
  const auto& folder = fuzz::scratch_folder();
  {
    // As render writes them: under temporary names, renamed into place when the run is done.
    media::OutputFiles outputs;
    media::SpeakerRecording speaker(
        outputs.add(folder / "speaker.wav"),
        (data[0] & 4) != 0 ? media::WavFormat::f32 : media::WavFormat::s16,
        (data[0] & 8) != 0 ? media::SpeakerModel::filtered : media::SpeakerModel::raw);
    CountingBuffer trace_bytes;
    std::ostream trace(&trace_bytes);
    pc::Machine machine;
    const pc::Nanoseconds moment = pc::timing::from_seconds(data[3] / 128.0);
    media::RunRecorder recorder(machine, folder, {data[2]}, {moment}, &trace, false, &speaker);
    recorder.set_outputs(&outputs);
    machine.set_observer(&recorder);
    const auto memory = machine.load(pc::Machine::image_segment, bytes);
    const image::IntroImage image(image::IntroImage::Bytes(memory.data(), image::image_size),
                                  pc::Machine::image_segment);
    machine.schedule_key(pc::timing::from_seconds(data[1] / 128.0));
    machine.set_time_limit(pc::timing::from_seconds(run_seconds));
    recorder.set_alarms();
    try {
      machine.run([&](hw::Bus& bus) { intro::run_intro(image, bus); });
    } catch (const pc::MachineStopped&) {
      // the time limit
    }
    machine.flush_speaker();
    speaker.finish(machine.now());
    if (speaker.samples_written() != media::SpeakerSynth::samples_in(machine.now())) std::abort();
    if (trace_bytes.count == 0) std::abort();  // the mode set at the start is always traced
    outputs.commit();
    if (!std::filesystem::exists(folder / "speaker.wav")) std::abort();
  }
  fuzz::empty_scratch_folder();
  return 0;
}
