#include "app/render_command.h"

#include <fmt/format.h>

#include <iostream>

#include "app/command_line.h"
#include "app/image_file.h"
#include "app/manifest_build.h"
#include "app/manifest_watch.h"
#include "app/option_needs.h"
#include "files/stop_signals.h"
#include "image/builtin_image.h"
#include "render/render_run.h"
#include "sound/sample_rate.h"

namespace app {
namespace {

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
    {"--snap", {"--out"}},
    {"--snap-at", {"--out"}},
    {"--wav-format", {"--wav"}},
    {"--speaker", {"--wav", "--video"}},
    {"--speaker-step-at", {"--wav", "--video"}},
    {"--video-size", {"--video"}},
    {"--video-scale", {"--video"}},
    {"--fps", {"--video"}},
    {"--video-codec", {"--video"}},
};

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
                   "The speaker heard in the WAV file and the video: raw (the drive itself), "
                   "cone (a period PC's 2.25-inch cone), piezo (a later PC's piezo sounder), "
                   "lineout (the speaker's leads into a line input) or filtered (the older "
                   "120 Hz to 4.3 kHz band); NAME-v1 keeps to that version of a model")
      ->capture_default_str()
      ->check(speaker_model_name());
  render
      ->add_option("--speaker-step-at", options.speaker_step_at,
                   "Virtual times in seconds at which the speaker model steps to the next "
                   "(raw, cone, piezo, lineout, filtered, raw...) at the first retrace from "
                   "each, with a 10 ms crossfade, as play's F9 does, e.g. 2,4.5")
      ->delimiter(',')
      ->check(number_from(0.0, 1.0e6, "seconds"));
  add_video_options(*render, options.video);
  render->add_flag("--watch", options.watch,
                   "With a manifest (.toml): render again each time it or a file it names is "
                   "saved, until Ctrl+C; a save that does not build is told and leaves the last "
                   "outputs as they were");
  render->callback([&options, &exit_code, render] {
    if (const auto problem = unmet_need(*render, render_needs)) {
      std::cerr << "mode13 render: " << *problem << '\n';
      exit_code = 2;
      return;
    }
    exit_code = run_render(options, std::cout, std::cerr);
  });
}

namespace {

// The settings of a render of `image`, the options otherwise; `inputs` are the manifest and its
// files when the image was built from one. Throws InputError for a text screen that cannot be
// read or a video that cannot be made as asked.
render::RenderSettings settings_of(const RenderOptions& options, std::vector<std::uint8_t> image,
                                   std::vector<files::NamedFile> inputs) {
  render::RenderSettings settings;
  settings.image = std::move(image);
  settings.image_inputs = std::move(inputs);
  settings.text_screen =
      options.text_screen ? read_text_screen(*options.text_screen) : std::vector<std::string>{};
  if (options.video.file) settings.video_settings = video_settings(options.video);
  settings.image_file = options.image;
  settings.text_screen_file = options.text_screen;
  settings.out_dir = options.out_dir;
  settings.key_at = options.key_at;
  settings.snaps = options.snaps;
  settings.snap_at = options.snap_at;
  settings.trace = options.trace;
  settings.wav = options.wav;
  settings.wav_format = options.wav_format;
  settings.speaker = speaker_model_named(options.speaker);
  settings.speaker_step_at = options.speaker_step_at;
  settings.video = options.video.file;
  return settings;
}

}  // namespace

int run_render(const RenderOptions& options, std::ostream& out, std::ostream& err) {
  const bool manifest = options.image && is_manifest(*options.image);
  if (options.watch && !manifest) {
    err << "mode13 render: --watch needs a manifest (.toml): it builds the image itself, and "
           "again on each save\n";
    return 2;
  }
  std::optional<ManifestBuild> build;
  render::RenderSettings settings;
  try {
    if (manifest) {
      build = build_manifest(*options.image, "render");
      for (const std::string& line : build->lines) err << line << '\n';
      if (!build->built) return 2;
      if (const auto note = check_note(build->built->image, options.image->string())) {
        err << *note << '\n';
      }
      settings = settings_of(options, build->built->image, input_files(*build));
    } else {
      settings = settings_of(
          options, options.image ? read_image_file(*options.image) : image::make_builtin_image(),
          {});
    }
  } catch (const InputError& e) {
    err << "mode13 render: " << e.what() << '\n';
    return 2;
  }
  if (!options.watch) return render::run_render(settings, out, err);

  return render_watching(std::move(settings), *options.image, *build, out, err);
}

int render_watching(render::RenderSettings settings, const std::filesystem::path& manifest,
                    const ManifestBuild& first, std::ostream& out, std::ostream& err) {
  // Stop signals end the watch between two renders, and a render at its next retrace.
  const files::StopSignals stop_signals;
  ManifestWatch watch(manifest, first, render::render_outputs(settings), "render", err);
  for (;;) {
    const int code = render::run_render(settings, out, err);
    if (code >= 128) return code;  // stopped by a signal
    out << fmt::format("mode13 render: watching {} and the files it names; Ctrl+C ends\n",
                       manifest.string())
        << std::flush;
    try {
      play::ImageFeed::Build next = watch.wait();
      while (!next.image) next = watch.wait();
      settings.image = std::move(*next.image);
      settings.image_inputs = watch.inputs();
    } catch (const files::RunInterrupted&) {
      return 0;
    }
  }
}

}  // namespace app
