#pragma once
// Watches a headless run: writes the trace, numbers the frame passes, writes the snapshots asked
// for (after frame passes, and of the display at given moments), records the speaker, and shows
// progress on a terminal. At each retrace it stops the run when a stop signal has come
// (stop_signals.h).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "files/output_files.h"
#include "formats/png.h"
#include "formats/trace_writer.h"
#include "media/moment_snapshots.h"
#include "media/speaker_recording.h"
#include "pc/machine.h"

namespace media {

class RunRecorder final : public pc::MachineObserver {
 public:
  // `moments` are virtual times at which the display is written; set them on the machine as
  // alarms (set_alarms) once the recorder watches it.
  RunRecorder(pc::Machine& machine, std::filesystem::path out_dir, std::set<std::uint64_t> snaps,
              std::set<pc::Nanoseconds> moments, std::ostream* trace, bool progress,
              SpeakerRecording* speaker = nullptr);
  void set_alarms();
  // Snapshots go under temporary names of `outputs`, renamed into place when it is committed.
  void set_outputs(files::OutputFiles* outputs) { outputs_ = outputs; }
  // The snapshots' zlib level (png_writer.h); render keeps libpng's own.
  void set_png_compression(int level) { png_compression_ = level; }

  void on_retrace(std::uint64_t frame) override;
  void on_alarm(pc::Nanoseconds at) override;
  void on_event(pc::Nanoseconds time, const hw::TraceEvent& event) override;
  bool hears_speaker() const override { return speaker_ != nullptr; }
  void on_speaker(const pc::SpeakerEdge& edge) override { speaker_->on_speaker(edge); }

  std::uint64_t frame_passes() const { return frame_passes_; }
  std::uint64_t snapshots_written() const { return snapshots_written_; }
  // The snapshots asked for that the run never reached.
  std::set<std::uint64_t> snapshots_missing() const;
  std::set<pc::Nanoseconds> moments_missing() const { return moments_.missing(); }
  void finish_progress();

 private:
  void snapshot(std::uint64_t pass);
  std::filesystem::path place(const std::string& name);

  pc::Machine& machine_;
  std::filesystem::path out_dir_;
  std::set<std::uint64_t> snaps_;
  MomentSnapshots moments_;
  std::optional<formats::TraceWriter> trace_;
  bool progress_;
  SpeakerRecording* speaker_;
  files::OutputFiles* outputs_ = nullptr;
  int png_compression_ = formats::png_default_compression;
  std::uint64_t frame_passes_ = 0;
  std::uint64_t snapshots_written_ = 0;
  std::chrono::steady_clock::time_point last_progress_;
};

// The file name of the snapshot after frame pass `pass`: frame-NNNNNN.png.
std::string snapshot_name(std::uint64_t pass);

}  // namespace media
