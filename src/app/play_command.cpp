#include "app/play_command.h"

#include <fmt/format.h>

#include <algorithm>
#include <iostream>

#include "app/image_file.h"
#include "app/render_command.h"
#include "image/builtin_image.h"
#include "pc/machine.h"
#include "play/play_run.h"

namespace app {
namespace {

constexpr int default_scale = 3;
constexpr int max_scale = 16;

std::string image_name(const PlayOptions& options) {
  return options.image ? options.image->filename().string() : "built-in image";
}

// What is rendered instead when there is no display.
RenderOptions headless_options(const PlayOptions& options) {
  RenderOptions render;
  render.image = options.image;
  const std::string stem = options.image ? options.image->stem().string() : "builtin";
  render.out_dir = options.out_dir.value_or(std::filesystem::path("mode13-" + stem));
  if (options.key_at) render.key_at = *options.key_at;
  render.snaps = {1};
  render.snap_at = options.snap_at;
  render.trace = render.out_dir / "trace.jsonl";
  render.text_screen = options.text_screen;
  // What would have been heard, unless it was to be silent.
  if (!options.mute) render.wav = render.out_dir / "speaker.wav";
  render.speaker = options.speaker;
  return render;
}

int play_headless(const PlayOptions& options, const std::string& reason, std::ostream& out,
                  std::ostream& err) {
  const RenderOptions render = headless_options(options);
  err << fmt::format("mode13: no display ({}); rendering headless into {}/ instead\n", reason,
                     render.out_dir.string());
  return run_render(render, out, err);
}

}  // namespace

std::vector<std::string> with_default_command(const std::vector<std::string>& arguments,
                                              const std::vector<std::string>& commands) {
  if (!arguments.empty()) {
    const std::string& first = arguments.front();
    if (first == "--help" || first == "-h" || first == "--version" ||
        std::ranges::find(commands, first) != commands.end()) {
      return arguments;
    }
  }
  std::vector<std::string> played{"play"};
  played.insert(played.end(), arguments.begin(), arguments.end());
  return played;
}

void add_play_command(CLI::App& app, PlayOptions& options, int& exit_code) {
  CLI::App* play = app.add_subcommand(
      "play", "Play an intro image in a window with its sound, in real time (the default)");
  play->footer(
      "Any key ends the intro through its exit; closing the window or Ctrl+C ends at once. "
      "F11 or Alt+Enter: full screen or back; F12: screenshot into the current folder (the "
      "display as an indexed PNG and the view as shown). Without a display the image is "
      "rendered headless instead.");
  play->add_option("image", options.image, "Intro image file (default: the built-in image)");
  play->add_option("--aspect", options.aspect,
                   "4:3 shows the picture as a period monitor did; square gives square pixels")
      ->check(CLI::IsMember({"4:3", "square"}))
      ->capture_default_str();
  play->add_option("--scale", options.scale,
                   fmt::format("Starting window size: the 320x200 picture at N times (default "
                               "{}, less on a smaller screen); the window can be resized",
                               default_scale))
      ->check(CLI::Range(1, max_scale));
  play->add_flag("--fullscreen", options.fullscreen, "Start full screen (default: in a window)");
  play->add_option("--volume", options.volume, "Loudness of the speaker, 0 to 100")
      ->check(CLI::Range(0, 100))
      ->capture_default_str();
  play->add_flag("--mute", options.mute, "No sound; no audio device is opened (default: sound)");
  play->add_option("--speaker", options.speaker,
                   "raw: the cone's drive as the timer makes it; filtered: through the band of "
                   "a period PC's small speaker")
      ->check(CLI::IsMember({"raw", "filtered"}))
      ->capture_default_str();
  play->add_option("--text-screen", options.text_screen,
                   "80x25 text (code page 437 bytes) shown before the start transition "
                   "(default: a DOS prompt)");
  play->add_option("--key-at", options.key_at,
                   "Press a key at this virtual time in seconds (default: only the keys you "
                   "press)")
      ->check(CLI::Range(0.0, 1.0e6));
  play->add_option("--snap-at", options.snap_at,
                   "Virtual times in seconds at which to write the display as "
                   "DIR/at-NNNNNNNNNus.png and the window as DIR/at-NNNNNNNNNus-window.png "
                   "(needs --out; default: none)")
      ->delimiter(',')
      ->check(CLI::Range(0.0, 1.0e6));
  play->add_option("--out", options.out_dir,
                   "Folder for the snapshots, and for the headless render when there is no "
                   "display (default: mode13-IMAGE in the current folder)");
  play->add_flag("--stats", options.stats,
                 "At the end, print how closely the run kept to the wall clock (default: off)");
  play->callback([&] { exit_code = run_play(options, std::cout, std::cerr); });
}

int run_play(const PlayOptions& options, std::ostream& out, std::ostream& err) {
  try {
    if (!options.snap_at.empty() && !options.out_dir) {
      throw InputError("--snap-at needs --out DIR for its files");
    }
    const std::vector<std::uint8_t> bytes =
        options.image ? read_image_file(*options.image) : image::make_builtin_image();
    const std::vector<std::string> text_screen =
        options.text_screen ? read_text_screen(*options.text_screen) : std::vector<std::string>{};

    if (options.out_dir) {
      std::error_code error;
      std::filesystem::create_directories(*options.out_dir, error);
      if (error) {
        throw InputError(
            fmt::format("{}: cannot be created: {}", options.out_dir->string(), error.message()));
      }
    }

    play::PlaySettings settings;
    settings.image_name = image_name(options);
    settings.aspect =
        options.aspect == "square" ? media::Aspect::square : media::Aspect::four_by_three;
    settings.scale = options.scale;
    settings.fullscreen = options.fullscreen;
    settings.volume = options.volume;
    settings.mute = options.mute;
    settings.speaker =
        options.speaker == "raw" ? media::SpeakerModel::raw : media::SpeakerModel::filtered;
    if (options.key_at) settings.key_at = pc::timing::from_seconds(*options.key_at);
    for (const double at : options.snap_at)
      settings.snap_at.push_back(pc::timing::from_seconds(at));
    std::ranges::sort(settings.snap_at);
    settings.snap_at.erase(std::unique(settings.snap_at.begin(), settings.snap_at.end()),
                           settings.snap_at.end());
    settings.snap_dir = options.out_dir.value_or(".");
    settings.stats = options.stats;

    const play::PlayResult result = play::play_in_window(settings, bytes, text_screen, out, err);
    if (result.no_display) return play_headless(options, *result.no_display, out, err);
    return result.exit_code;
  } catch (const InputError& e) {
    err << "mode13 play: " << e.what() << '\n';
    return 2;
  } catch (const pc::MachineStopped& e) {
    err << "mode13 play: the run stopped: " << e.what() << '\n';
    return 1;
  } catch (const std::runtime_error& e) {
    err << "mode13 play: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace app
