#include "app/render_command.h"

#include <fmt/format.h>

#include <iostream>

#include "app/command_line.h"
#include "app/image_file.h"
#include "app/option_needs.h"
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
    {"--snap", {"--out"}},         {"--snap-at", {"--out"}},
    {"--wav-format", {"--wav"}},   {"--speaker", {"--wav", "--video"}},
    {"--video-size", {"--video"}}, {"--video-scale", {"--video"}},
    {"--fps", {"--video"}},        {"--video-codec", {"--video"}},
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
  render::RenderSettings settings;
  try {
    settings.image = options.image ? read_image_file(*options.image) : image::make_builtin_image();
    settings.text_screen =
        options.text_screen ? read_text_screen(*options.text_screen) : std::vector<std::string>{};
    if (options.video.file) settings.video_settings = video_settings(options.video);
  } catch (const InputError& e) {
    err << "mode13 render: " << e.what() << '\n';
    return 2;
  }
  settings.image_file = options.image;
  settings.text_screen_file = options.text_screen;
  settings.out_dir = options.out_dir;
  settings.key_at = options.key_at;
  settings.snaps = options.snaps;
  settings.snap_at = options.snap_at;
  settings.trace = options.trace;
  settings.wav = options.wav;
  settings.wav_format = options.wav_format;
  settings.speaker = options.speaker;
  settings.video = options.video.file;
  return render::run_render(settings, out, err);
}

}  // namespace app
