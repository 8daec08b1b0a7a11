#include "app/render_command.h"

#include <fmt/format.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <set>

#include "app/command_line.h"
#include "app/image_file.h"
#include "app/option_needs.h"
#include "files/output_files.h"
#include "files/stop_signals.h"
#include "formats/wav_writer.h"
#include "image/builtin_image.h"
#include "image/intro_image.h"
#include "intro/program_sequence.h"
#include "media/run_recorder.h"
#include "media/video_recording.h"
#include "pc/machine.h"
#include "sound/sample_rate.h"

namespace app {
namespace {

// However an image behaves, a render ends: a day of virtual time past the keystroke.
constexpr double time_limit_after_key = 86'400.0;

// The exit transitions last seconds at most (a wipe whose every step cycling doubles: some 10 s);
// a WAV that cannot hold the run to the keystroke and this much after is refused up front.
constexpr double exit_allowance = 60.0;

CLI::Validator snapshot_number() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos &&
            value.find_first_not_of('0') != std::string::npos && value.size() <= 19) {
          return {};
        }
        return "a snapshot number is a frame pass, counted from 1 over the whole run (" + value +
               " is not one)";
      },
      "PASS");
}

// The options of render that shape only another's output.
const OptionNeed render_needs[] = {
    {"--snap", {"--out"}},         {"--snap-at", {"--out"}},
    {"--wav-format", {"--wav"}},   {"--speaker", {"--wav", "--video"}},
    {"--video-size", {"--video"}}, {"--video-scale", {"--video"}},
    {"--fps", {"--video"}},        {"--video-codec", {"--video"}},
};

std::vector<files::NamedFile> render_inputs(const RenderOptions& options) {
  std::vector<files::NamedFile> inputs;
  if (options.image) inputs.push_back({"the image " + options.image->string(), *options.image});
  if (options.text_screen) {
    inputs.push_back({"the text screen " + options.text_screen->string(), *options.text_screen});
  }
  return inputs;
}

// Every file and folder the run writes, each snapshot by the name it will take.
std::vector<files::NamedFile> render_outputs(const RenderOptions& options) {
  std::vector<files::NamedFile> outputs;
  const auto named = [&](const char* option, const std::filesystem::path& path, const char* noun) {
    outputs.push_back({fmt::format("{} {}", option, path.string()), path, noun});
  };
  if (!options.out_dir.empty()) named("--out", options.out_dir, "");
  if (options.trace) named("--trace", *options.trace, "the trace");
  if (options.wav) named("--wav", *options.wav, "the WAV file");
  if (options.video.file) named("--video", *options.video.file, "the video");
  for (const std::uint64_t pass :
       std::set<std::uint64_t>(options.snaps.begin(), options.snaps.end())) {
    const std::filesystem::path path = options.out_dir / media::snapshot_name(pass);
    outputs.push_back(
        {fmt::format("the snapshot {} of --snap {}", path.string(), pass), path, "the snapshot"});
  }
  std::set<pc::Nanoseconds> moments;
  for (const double at : options.snap_at) {
    const pc::Nanoseconds moment = pc::timing::from_seconds(at);
    if (!moments.insert(moment).second) continue;  // the same moment, taken once
    const std::filesystem::path path = options.out_dir / (media::moment_stem(moment) + ".png");
    outputs.push_back(
        {fmt::format("the snapshot {} of --snap-at {}", path.string(), at), path, "the snapshot"});
  }
  return outputs;
}

}  // namespace

void add_render_command(CLI::App& app, RenderOptions& options, int& exit_code) {
  CLI::App* render = app.add_subcommand(
      "render", "Run an intro image headless, as fast as the host allows, and write what it shows");
  render->add_option("image", options.image, "Intro image file (default: the built-in image)");
  render->add_option("--out", options.out_dir,
                     "Folder for the snapshots (created if missing); needed by --snap and "
                     "--snap-at");
  render
      ->add_option("--key-at", options.key_at,
                   "Virtual time in seconds of the keystroke that ends the intro; 0 puts it in "
                   "the keyboard buffer before the start transition")
      ->capture_default_str()
      ->check(number_from(0.0, 1.0e6, "seconds"));
  render
      ->add_option("--snap", options.snaps,
                   "Frame passes after which to write DIR/frame-NNNNNN.png, e.g. 1,35,70")
      ->delimiter(',')
      ->check(snapshot_number());
  render
      ->add_option("--snap-at", options.snap_at,
                   "Virtual times in seconds at which to write what the display shows as "
                   "DIR/at-NNNNNNNNNus.png (320x200 in graphics, 720x400 in text mode), "
                   "e.g. 0,0.3,5.5")
      ->delimiter(',')
      ->check(number_from(0.0, 1.0e6, "seconds"));
  render->add_option("--trace", options.trace, "Write the run's events to this JSON Lines file");
  render->add_option("--text-screen", options.text_screen,
                     "80x25 text (code page 437 bytes) shown before the start transition");
  render->add_option("--wav", options.wav,
                     fmt::format("Write the speaker's sound from power-on to the exit to this WAV "
                                 "file (mono, {} kHz)",
                                 sound::sample_rate / 1000));
  render->add_option("--wav-format", options.wav_format, "Samples of the WAV file: s16 or f32")
      ->capture_default_str()
      ->check(CLI::IsMember({"s16", "f32"}));
  render
      ->add_option("--speaker", options.speaker,
                   "raw: the speaker's drive as it is; filtered: through the period speaker's "
                   "band (120 Hz to 4.3 kHz)")
      ->capture_default_str()
      ->check(CLI::IsMember({"raw", "filtered"}));
  add_video_options(*render, options.video);
  render->callback([&options, &exit_code, render] {
    if (const auto problem = unmet_need(*render, render_needs)) {
      std::cerr << "mode13 render: " << *problem << '\n';
      exit_code = 2;
      return;
    }
    exit_code = run_render(options, std::cout, std::cerr);
  });
}

int run_render(const RenderOptions& options, std::ostream& out, std::ostream& err) {
  // A stop signal ends the run at its next retrace, so that the outputs below go with it.
  const files::StopSignals stop_signals;
  // Every output is written under a temporary name and renamed when the run is done; a run
  // that fails leaves none of them, nor the folders it made.
  files::OutputFiles outputs;
  try {
    const std::vector<std::uint8_t> bytes =
        options.image ? read_image_file(*options.image) : image::make_builtin_image();
    const std::vector<std::string> text_screen =
        options.text_screen ? read_text_screen(*options.text_screen) : std::vector<std::string>{};
    try {
      files::refuse_clashes(render_inputs(options), render_outputs(options));
    } catch (const files::OutputClash& e) {
      throw InputError(e.what());
    }

    const formats::WavFormat wav_format =
        options.wav_format == "f32" ? formats::WavFormat::f32 : formats::WavFormat::s16;
    if (const double most = formats::WavWriter::longest_seconds(wav_format, sound::sample_rate);
        options.wav && options.key_at + exit_allowance > most) {
      throw InputError(fmt::format(
          "{}: a WAV file holds at most 4 GiB, {:.1f} hours of {} sound; a run with the key at "
          "{} s may outlast it",
          options.wav->string(), most / 3600, options.wav_format, options.key_at));
    }

    std::ofstream trace_file;
    try {
      if (!options.out_dir.empty()) outputs.make_folder(options.out_dir);
      if (options.trace) {
        trace_file.open(outputs.add(*options.trace), std::ios::binary | std::ios::trunc);
        if (!trace_file) {
          throw InputError(fmt::format("{}: cannot be written", options.trace->string()));
        }
      }
    } catch (const std::runtime_error& e) {
      throw InputError(e.what());
    }

    std::optional<media::SpeakerRecording> speaker;
    if (options.wav) {
      try {
        speaker.emplace(outputs.add(*options.wav), wav_format,
                        options.speaker == "filtered" ? sound::SpeakerModel::filtered
                                                      : sound::SpeakerModel::raw);
      } catch (const std::runtime_error& e) {
        throw InputError(e.what());
      }
    }

    std::set<pc::Nanoseconds> moments;
    for (const double at : options.snap_at) moments.insert(pc::timing::from_seconds(at));
    pc::Machine machine(text_screen);
    media::RunRecorder recorder(machine, options.out_dir,
                                std::set<std::uint64_t>(options.snaps.begin(), options.snaps.end()),
                                moments, options.trace ? &trace_file : nullptr,
                                isatty(STDERR_FILENO) == 1 && !options.video.file,
                                speaker ? &*speaker : nullptr);
    recorder.set_outputs(&outputs);
    machine.set_observer(&recorder);
    std::optional<media::VideoRecording> video;
    if (options.video.file) {
      try {
        video.emplace(machine, recorder, *options.video.file, video_settings(options.video),
                      outputs,
                      options.speaker == "filtered" ? sound::SpeakerModel::filtered
                                                    : sound::SpeakerModel::raw,
                      isatty(STDERR_FILENO) == 1, options.key_at);
      } catch (const formats::VideoSetupError& e) {
        throw InputError(e.what());
      }
      machine.set_observer(&*video);
    }
    const std::span<std::uint8_t> memory = machine.load(pc::Machine::image_segment, bytes);
    const image::IntroImage image(image::IntroImage::Bytes(memory.data(), image::image_size),
                                  pc::Machine::image_segment);
    machine.schedule_key(pc::timing::from_seconds(options.key_at));
    machine.set_time_limit(pc::timing::from_seconds(options.key_at + time_limit_after_key));
    recorder.set_alarms();  // a moment of 0 is the screen the intro starts from

    const int exit_code = machine.run([&](hw::Bus& bus) { intro::run_intro(image, bus); });
    recorder.finish_progress();
    if (speaker) {
      machine.flush_speaker();
      speaker->finish(machine.now());
    }
    if (video) video->finish();
    trace_file.flush();
    if (options.trace && !trace_file) {
      throw std::runtime_error(fmt::format("{}: write error", options.trace->string()));
    }
    trace_file.close();
    // A stop signal after the last retrace still leaves nothing.
    files::stop_if_signalled();
    outputs.commit();

    out << fmt::format("{}: {:.3f} s of virtual time, {} frame passes, exit code {}\n",
                       options.image ? options.image->string() : "built-in image",
                       static_cast<double>(machine.now()) / 1e9, recorder.frame_passes(),
                       exit_code);
    if (!options.out_dir.empty()) {
      out << fmt::format("snapshots: {} in {}\n", recorder.snapshots_written(),
                         options.out_dir.string());
    }
    if (options.trace) out << fmt::format("trace: {}\n", options.trace->string());
    if (video) {
      out << fmt::format(
          "video: {} ({} frames{})\n", options.video.file->string(), video->frames(),
          video->has_sound()
              ? fmt::format(", {} samples at {} kHz", video->samples(), sound::sample_rate / 1000)
              : std::string(", no sound"));
    }
    if (speaker) {
      out << fmt::format("wav: {} ({} samples at {} kHz, {}, {} speaker)\n", options.wav->string(),
                         speaker->samples_written(), sound::sample_rate / 1000, options.wav_format,
                         options.speaker);
    }

    int code = 0;
    if (const auto missing = recorder.snapshots_missing(); !missing.empty()) {
      err << fmt::format("mode13 render: the run ended after {} frame passes; no snapshot for",
                         recorder.frame_passes());
      for (const std::uint64_t pass : missing) err << ' ' << pass;
      err << '\n';
      code = 1;
    }
    if (const auto missing = recorder.moments_missing(); !missing.empty()) {
      err << fmt::format("mode13 render: the run ended at {} s; no snapshot at",
                         pc::timing::to_seconds(machine.now()));
      for (const pc::Nanoseconds at : missing)
        err << fmt::format(" {}", pc::timing::to_seconds(at));
      err << '\n';
      code = 1;
    }
    return code;
  } catch (const files::RunInterrupted& e) {
    // After the progress line, when there is one.
    if (isatty(STDERR_FILENO) == 1) err << "\r\033[K";
    err << fmt::format("mode13 render: stopped by {}; nothing was written\n",
                       files::stop_signal_name(e.signal));
    return 128 + e.signal;
  } catch (const InputError& e) {
    err << "mode13 render: " << outputs.shown(e.what()) << '\n';
    return 2;
  } catch (const pc::MachineStopped& e) {
    err << "mode13 render: the run stopped: " << outputs.shown(e.what()) << '\n';
    return 1;
  } catch (const std::runtime_error& e) {
    err << "mode13 render: " << outputs.shown(e.what()) << '\n';
    return 1;
  }
}

}  // namespace app
