#include "media/run_recorder.h"

#include <fmt/format.h>

#include <array>
#include <cstdio>

#include "files/stop_signals.h"
#include "formats/png.h"
#include "media/screen_image.h"

namespace media {

std::string snapshot_name(std::uint64_t pass) {
  return fmt::format("frame-{:06}.png", pass);
}

RunRecorder::RunRecorder(pc::Machine& machine, std::filesystem::path out_dir,
                         std::set<std::uint64_t> snaps, std::set<pc::Nanoseconds> moments,
                         std::ostream* trace, bool progress, SpeakerRecording* speaker)
    : machine_(machine),
      out_dir_(std::move(out_dir)),
      snaps_(std::move(snaps)),
      moments_(std::move(moments)),
      progress_(progress),
      speaker_(speaker),
      last_progress_(std::chrono::steady_clock::now()) {
  if (trace != nullptr) trace_.emplace(*trace);
}

void RunRecorder::on_retrace(std::uint64_t frame) {
  // A stop signal ends the run here, between two frames, and its outputs go with it.
  files::stop_if_signalled();
  // The sound so far goes to the file at every retrace, so that it never piles up in memory.
  if (speaker_ != nullptr) {
    machine_.flush_speaker();
    speaker_->catch_up(machine_.now());
  }
  if (!progress_ || frame % 64 != 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_progress_ < std::chrono::milliseconds(250)) return;
  last_progress_ = now;
  std::fprintf(stderr, "\r  %.1f s of the run, %llu frame passes",
               static_cast<double>(machine_.now()) / 1e9,
               static_cast<unsigned long long>(frame_passes_));
  std::fflush(stderr);
}

void RunRecorder::set_alarms() {
  moments_.set_alarms(machine_);
}

void RunRecorder::on_alarm(pc::Nanoseconds at) {
  if (!moments_.take(at)) return;
  // What the display shows at this very moment: graphics or text, or black while blanked.
  media::write_screen_png(place(moment_stem(at) + ".png"), media::capture_screen(machine_),
                          png_compression_);
  ++snapshots_written_;
}

std::filesystem::path RunRecorder::place(const std::string& name) {
  return outputs_ != nullptr ? outputs_->add(out_dir_ / name) : out_dir_ / name;
}

void RunRecorder::finish_progress() {
  if (progress_) std::fprintf(stderr, "\r\033[K");
}

void RunRecorder::on_event(pc::Nanoseconds time, const hw::TraceEvent& event) {
  if (event.name == "frame") {
    ++frame_passes_;
    hw::TraceEvent numbered("frame");
    numbered.add("n", static_cast<std::int64_t>(frame_passes_));
    if (trace_) trace_->write(time, numbered);
    if (snaps_.contains(frame_passes_)) snapshot(frame_passes_);
    return;
  }
  if (trace_) trace_->write(time, event);
}

void RunRecorder::snapshot(std::uint64_t pass) {
  std::array<std::uint8_t, pc::graphics_width * pc::graphics_height> pixels{};
  machine_.vga().graphics_frame(pixels);
  std::array<view::Rgb8, 256> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const pc::Rgb6 c = machine_.vga().dac().entry(static_cast<std::uint8_t>(i));
    palette[i] = {pc::Dac::widen(c.red), pc::Dac::widen(c.green), pc::Dac::widen(c.blue)};
  }
  formats::write_indexed_png(place(snapshot_name(pass)), pc::graphics_width, pc::graphics_height,
                             pixels, palette, png_compression_);
  ++snapshots_written_;
}

std::set<std::uint64_t> RunRecorder::snapshots_missing() const {
  std::set<std::uint64_t> missing;
  for (const std::uint64_t pass : snaps_) {
    if (pass > frame_passes_) missing.insert(pass);
  }
  return missing;
}

}  // namespace media
