/*
 * Runs an image headless to its end with the files asked for attached as sinks, and turns the
 * outcome into a summary and an exit code. run_render first refuses what can be foreseen to fail,
 * such as clashing names or a WAV too long, then opens the outputs, attaches the sinks, sets the
 * speaker, the key and the moments, and runs. One OutputFiles object is shared by the sinks, and
 * its commit is reached only when the run did not stop. Problems travel as exceptions, sorted into
 * exit codes at the bottom.
 */
#include "render/render_run.h"

#include <fmt/format.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <stdexcept>

#include "files/output_files.h"
#include "files/stop_signals.h"
#include "formats/wav_writer.h"
#include "render/headless_pacing.h"
#include "render/snapshot_sink.h"
#include "render/trace_sink.h"
#include "render/video_sink.h"
#include "render/wav_sink.h"
#include "run/intro_run.h"
#include "run/moment_snapshots.h"
#include "sound/sample_rate.h"

namespace render {
namespace {

// The exit transitions last seconds at most (a wipe whose every step cycling doubles: some 10 s);
// a WAV that cannot hold the run to the keystroke and this much after is refused up front.
constexpr double exit_allowance = 60.0;

// An output that cannot be made as asked: exit code 2, as for a wrong command line.
class SetupProblem : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The files the run reads, for the clash check. The image file is added by itself only when
// image_inputs is empty, since a built image already lists its manifest and parts there. The
// built-in image adds nothing.
std::vector<files::NamedFile> inputs_of(const RenderSettings& s) {
  std::vector<files::NamedFile> inputs = s.image_inputs;
  if (s.image_file && inputs.empty()) {
    inputs.push_back({"the image " + s.image_file->string(), *s.image_file});
  }
  if (s.text_screen_file) {
    inputs.push_back({"the text screen " + s.text_screen_file->string(), *s.text_screen_file});
  }
  return inputs;
}

// Which speaker made the sound, as the WAV file and the video's sound track say it: "mode13
// speaker cone v1", and the moments it stepped from.
std::string speaker_comment(const RenderSettings& s) {
  std::string comment = "mode13 speaker " + sound::model_label(s.speaker);
  if (!s.speaker_step_at.empty()) {
    comment += "; the model steps to the next at the retraces from";
    for (const double at : s.speaker_step_at) {
      // Converted through from_seconds, as run_render does for the steps themselves, so that the
      // text names the moments the run is given.
      comment += ' ' + run::seconds_text(pc::timing::from_seconds(at));
    }
    comment += " s";
  }
  return comment;
}

}  // namespace

std::vector<files::NamedFile> render_outputs(const RenderSettings& s) {
  std::vector<files::NamedFile> outputs;
  const auto named = [&](const char* option, const std::filesystem::path& path, const char* noun) {
    outputs.push_back({fmt::format("{} {}", option, path.string()), path, noun});
  };
  if (!s.out_dir.empty()) named("--out", s.out_dir, "");
  if (s.trace) named("--trace", *s.trace, "the trace");
  if (s.wav) named("--wav", *s.wav, "the WAV file");
  if (s.video) named("--video", *s.video, "the video");
  // Going through a set lists a pass asked for twice once; two entries with one path would look
  // like two outputs in conflict.
  for (const std::uint64_t pass : std::set<std::uint64_t>(s.snaps.begin(), s.snaps.end())) {
    const std::filesystem::path path = s.out_dir / snapshot_name(pass);
    outputs.push_back(
        {fmt::format("the snapshot {} of --snap {}", path.string(), pass), path, "the snapshot"});
  }
  std::set<pc::Nanoseconds> moments;
  for (const double at : s.snap_at) {
    // Duplicates are found after conversion to nanoseconds, because the file name comes from the
    // converted moment: two different doubles that convert to the same moment would name the same
    // file.
    const pc::Nanoseconds moment = pc::timing::from_seconds(at);
    if (!moments.insert(moment).second) continue;  // the same moment, taken once
    const std::filesystem::path path = s.out_dir / (run::moment_stem(moment) + ".png");
    outputs.push_back(
        {fmt::format("the snapshot {} of --snap-at {}", path.string(), at), path, "the snapshot"});
  }
  return outputs;
}

int run_render(const RenderSettings& s, std::ostream& out, std::ostream& err) {
  // A stop signal ends the run at its next retrace, so that the outputs below go with it.
  const files::StopSignals stop_signals;
  // Every output is written under a temporary name and renamed when the run is done; a run
  // that fails leaves none of them, nor the folders it made.
  files::OutputFiles outputs;
  // The handlers at the end use outputs, so it is declared outside this block. SetupProblem
  // derives from std::runtime_error and has to be caught before it, or its exit code 2 would
  // become 1.
  try {
    // Checked before a folder is made or a file opened, so a clash is refused with the disk
    // untouched.
    try {
      files::refuse_clashes(inputs_of(s), render_outputs(s));
    } catch (const files::OutputClash& e) {
      throw SetupProblem(e.what());
    }
    // Any text other than "f32" gives s16 here.
    const formats::WavFormat wav_format =
        s.wav_format == "f32" ? formats::WavFormat::f32 : formats::WavFormat::s16;
    const std::string comment = speaker_comment(s);
    // The comment is part of the sum because it is stored in the file as well and takes room from
    // the samples. With the key at 10 s the file has to have room for 10 + 60 = 70 s.
    if (const double most =
            formats::WavWriter::longest_seconds(wav_format, sound::sample_rate, comment);
        s.wav && s.key_at + exit_allowance > most) {
      throw SetupProblem(fmt::format(
          "{}: a WAV file holds at most 4 GiB, {:.1f} hours of {} sound; a run with the key at "
          "{} s may outlast it",
          s.wav->string(), most / 3600, s.wav_format, s.key_at));
    }

    std::ofstream trace_file;
    // A SetupProblem thrown inside is a runtime_error too: the handler below catches it and throws
    // it again with the same text. Failures to make the folder or add the file get exit code 2 the
    // same way.
    try {
      if (!s.out_dir.empty()) outputs.make_folder(s.out_dir);
      if (s.trace) {
        trace_file.open(outputs.add(*s.trace), std::ios::binary | std::ios::trunc);
        if (!trace_file)
          throw SetupProblem(fmt::format("{}: cannot be written", s.trace->string()));
      }
    } catch (const std::runtime_error& e) {
      throw SetupProblem(e.what());
    }

    run::IntroRun run(s.image, s.text_screen);
    // The optional sinks are declared at this level, not inside their ifs, because they have to
    // live through run.run() and the summary still reads their counts.
    std::optional<TraceSink> trace;
    if (s.trace) run.add_sink(trace.emplace(trace_file));
    SnapshotSink snapshots(run.machine().vga(), s.out_dir,
                           std::set<std::uint64_t>(s.snaps.begin(), s.snaps.end()), outputs);
    run.add_sink(snapshots);
    std::optional<WavSink> wav;
    if (s.wav) {
      try {
        run.add_sink(wav.emplace(*s.wav, wav_format, outputs, comment));
      } catch (const std::runtime_error& e) {
        throw SetupProblem(e.what());
      }
    }
    std::optional<VideoSink> video;
    if (s.video) {
      try {
        formats::VideoSettings settings = s.video_settings;
        // The settings are copied so that the sound track can carry the same speaker comment as
        // the WAV file.
        settings.sound_comment = comment;
        run.add_sink(video.emplace(*s.video, settings, outputs));
      } catch (const formats::VideoSetupError& e) {
        throw SetupProblem(e.what());
      }
    }
    // Progress is shown only when stderr is a terminal; a redirected stderr gets no control
    // sequences. The video pointer stays null without a video, which selects the plain progress
    // line.
    HeadlessPacing pacing(isatty(STDERR_FILENO) == 1, video ? &*video : nullptr,
                          pc::timing::from_seconds(s.key_at));
    run.set_pacing(pacing);
    // The same object is both the pacing and a sink: as a sink it counts frame passes and clears
    // its line at the end.
    run.add_sink(pacing);
    // One synthesis, whichever of the two takes the sound.
    if (wav || (video && video->has_sound())) {
      run.hear_speaker(s.speaker);
      std::set<pc::Nanoseconds> steps;
      for (const double at : s.speaker_step_at) steps.insert(pc::timing::from_seconds(at));
      run.step_speaker_model_at(steps);
    }
    run.end_with_key_at(pc::timing::from_seconds(s.key_at));
    std::set<pc::Nanoseconds> moments;
    for (const double at : s.snap_at) moments.insert(pc::timing::from_seconds(at));
    run.take_moments(moments);

    const run::RunEnd end = run.run();
    // Leaving here skips commit, so the temporary files are never renamed.
    if (end.stopped) {
      err << "mode13 render: the run stopped: " << outputs.shown(*end.stopped) << '\n';
      return 1;
    }
    // Flushed before the test, since a full disk may show up only when the last buffered bytes are
    // written; the trace must be known good before commit gives it its name.
    trace_file.flush();
    if (s.trace && !trace_file) {
      throw std::runtime_error(fmt::format("{}: write error", s.trace->string()));
    }
    trace_file.close();
    // A stop signal after the last retrace still leaves nothing.
    files::stop_if_signalled();
    outputs.commit();

    out << fmt::format("{}: {:.3f} s of virtual time, {} frame passes, exit code {}\n",
                       s.image_file
                           ? s.image_file->string() + (s.image_inputs.empty() ? "" : " (built)")
                           : "built-in image",
                       static_cast<double>(end.at) / 1e9, snapshots.frame_passes(), end.exit_code);
    if (!s.out_dir.empty()) {
      out << fmt::format("snapshots: {} in {}\n", snapshots.written(), s.out_dir.string());
    }
    if (s.trace) out << fmt::format("trace: {}\n", s.trace->string());
    if (video) {
      out << fmt::format(
          "video: {} ({} frames{})\n", s.video->string(), video->frames(),
          video->has_sound()
              ? fmt::format(", {} samples at {} kHz", video->samples(), sound::sample_rate / 1000)
              : std::string(", no sound"));
    }
    if (wav) {
      out << fmt::format("wav: {} ({} samples at {} kHz, {}, {} speaker{})\n", s.wav->string(),
                         wav->samples_written(), sound::sample_rate / 1000, s.wav_format,
                         sound::model_label(s.speaker),
                         s.speaker_step_at.empty() ? "" : ", stepped");
    }

    // From here the outputs are in place. Snapshots the run did not reach change the exit code to
    // 1 but do not take back the files that were written.
    int code = 0;
    if (const auto missed = snapshots.passes_missed(); !missed.empty()) {
      err << fmt::format("mode13 render: the run ended after {} frame passes; no snapshot for",
                         snapshots.frame_passes());
      for (const std::uint64_t pass : missed) err << ' ' << pass;
      err << '\n';
      code = 1;
    }
    if (const auto missed = run.moments_missed(); !missed.empty()) {
      err << "mode13 render: " << run::missed_moments_message(end.at, missed) << '\n';
      code = 1;
    }
    return code;
  } catch (const files::RunInterrupted& e) {
    // After the progress line, when there is one.
    if (isatty(STDERR_FILENO) == 1) err << "\r\033[K";
    err << fmt::format("mode13 render: stopped by {}; nothing was written\n",
                       files::stop_signal_name(e.signal));
    // The shell's convention: SIGINT, signal 2, gives 130 and SIGTERM, signal 15, gives 143.
    return 128 + e.signal;
  } catch (const SetupProblem& e) {
    err << "mode13 render: " << outputs.shown(e.what()) << '\n';
    return 2;
  } catch (const std::runtime_error& e) {
    err << "mode13 render: " << outputs.shown(e.what()) << '\n';
    return 1;
  }
}

}  // namespace render
