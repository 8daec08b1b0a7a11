#pragma once
// The snapshots of a headless run, as indexed PNG files in one folder: after frame passes asked
// for, DIR/frame-NNNNNN.png, the 320x200 video memory with the DAC as its palette (passes counted
// from 1 over the whole run, by the program's "frame" events); and at moments asked for,
// DIR/at-NNNNNNNNNus.png, what the display shows then (the run takes those, run/intro_run.h).
// Each file goes under a temporary name of the run's outputs, renamed when they are committed.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "files/output_files.h"
#include "formats/png.h"
#include "pc/vga.h"
#include "run/sink.h"

namespace render {

class SnapshotSink final : public run::Sink {
 public:
  // `vga` is the run's, read at each frame pass asked for.
  SnapshotSink(const pc::Vga& vga, std::filesystem::path folder, std::set<std::uint64_t> passes,
               files::OutputFiles& outputs);
  // The files' zlib level (formats/png.h); render keeps libpng's own.
  void set_png_compression(int level) { png_compression_ = level; }

  Takes takes() const override { return {.moments = true, .events = true}; }
  void on_moment(pc::Nanoseconds at, const view::IndexedImage& screen) override;
  void on_event(pc::Nanoseconds time, const hw::TraceEvent& event) override;

  std::uint64_t frame_passes() const { return frame_passes_; }
  std::uint64_t written() const { return written_; }
  // The passes asked for that the run never reached.
  std::set<std::uint64_t> passes_missed() const;

 private:
  void snapshot(std::uint64_t pass);

  const pc::Vga& vga_;
  std::filesystem::path folder_;
  std::set<std::uint64_t> passes_;
  files::OutputFiles& outputs_;
  int png_compression_ = formats::png_default_compression;
  std::uint64_t frame_passes_ = 0;
  std::uint64_t written_ = 0;
};

// The file name of the snapshot after frame pass `pass`: frame-NNNNNN.png.
std::string snapshot_name(std::uint64_t pass);

}  // namespace render
