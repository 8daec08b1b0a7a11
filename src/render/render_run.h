#pragma once
// The headless run of mode13 render, and of play where there is no display: an image run as fast
// as the host allows, with a keystroke at a given virtual time, every output a sink of the run
// (snapshot_sink.h, trace_sink.h, wav_sink.h, video_sink.h) and every file whole or absent. No
// output may be an input or another output; a stop signal ends the run at its next retrace with
// nothing written.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "files/output_files.h"
#include "formats/video_settings.h"
#include "sound/speaker_model.h"

namespace render {

struct RenderSettings {
  std::vector<std::uint8_t> image;
  std::optional<std::filesystem::path> image_file;  // where it was read; none: the built-in one
  // When the image was built from a manifest (image_file): the manifest and the files it names.
  std::vector<files::NamedFile> image_inputs;
  std::vector<std::string> text_screen;  // shown before the start transition
  std::optional<std::filesystem::path> text_screen_file;
  std::filesystem::path out_dir;     // the snapshots' folder; none needed without snapshots
  double key_at = 10.0;              // seconds of virtual time; 0 before the start transition
  std::vector<std::uint64_t> snaps;  // frame passes, counted from 1
  std::vector<double> snap_at;       // seconds of virtual time
  std::optional<std::filesystem::path> trace;
  std::optional<std::filesystem::path> wav;
  std::string wav_format = "s16";  // s16 or f32
  // The speaker model of the WAV file and the video alike, and the moments (seconds of virtual
  // time) from whose retraces on it steps to the next.
  sound::SpeakerModel speaker = sound::default_speaker_model;
  std::vector<double> speaker_step_at;
  std::optional<std::filesystem::path> video;
  formats::VideoSettings video_settings;
};

// Every file and folder the run writes, each snapshot by the name it will take.
std::vector<files::NamedFile> render_outputs(const RenderSettings& settings);

// Runs and writes everything; the summary goes to `out`, what went wrong to `err` as
// "mode13 render: ...". Gives the exit code: 0 done, 1 the run stopped or did not reach a
// snapshot asked for, 2 an output that cannot be made as asked, 128 + the signal that stopped it.
int run_render(const RenderSettings& settings, std::ostream& out, std::ostream& err);

}  // namespace render
