#include "app/play_command.h"

#include <fmt/format.h>

#include <algorithm>
#include <iostream>
#include <set>

#include "app/command_line.h"
#include "app/image_file.h"
#include "app/manifest_build.h"
#include "app/manifest_watch.h"
#include "app/option_needs.h"
#include "app/render_command.h"
#include "files/output_files.h"
#include "files/stop_signals.h"
#include "image/builtin_image.h"
#include "modules/module_loader.h"
#include "pc/timing.h"
#include "play/play_module.h"
#include "play/play_run.h"
#include "render/render_run.h"
#include "run/moment_snapshots.h"

namespace app {
namespace {

constexpr int default_scale = 3;
constexpr int max_scale = 16;

const OptionNeed play_needs[] = {
    {"--snap-at", {"--out"}},
};

// The window and its sound: SDL's, loaded only by play. Without the module or a library of it
// play says so and ends, rather than render headless as it does without a display: that is a
// machine it can never show a window on, this an installation that lacks what the user would
// mend.
constexpr modules::ModuleKind play_module{
    .file = "mode13-play.so",
    .name = "mode13's play module",
    .wanted_by = "the window",
    .libraries = "SDL's libraries",
};

const play::PlayModule& opened_play_module() {
  try {
    return modules::module_entry<play::PlayModule>(play_module, play::play_module_entry);
  } catch (const modules::ModuleUnavailable& e) {
    throw InputError(e.what());
  }
}

// The image (or the manifest and its files) and the text screen must outlive the run: no
// snapshot may be written over them, nor two snapshots under one name (moments within a
// microsecond). The snapshots, to hold later builds against.
std::vector<files::NamedFile> refuse_clashing_snapshots(const PlayOptions& options,
                                                        std::vector<files::NamedFile> inputs) {
  if (options.image && inputs.empty()) {
    inputs.push_back({"the image " + options.image->string(), *options.image});
  }
  if (options.text_screen) {
    inputs.push_back({"the text screen " + options.text_screen->string(), *options.text_screen});
  }
  std::vector<files::NamedFile> outputs;
  if (options.out_dir) outputs.push_back({"--out " + options.out_dir->string(), *options.out_dir});
  std::set<pc::Nanoseconds> moments;
  for (const double at : options.snap_at) {
    const pc::Nanoseconds moment = pc::timing::from_seconds(at);
    if (!moments.insert(moment).second) continue;
    const std::string stem = run::moment_stem(moment);
    for (const std::string& name : {stem + ".png", stem + "-window.png"}) {
      const std::filesystem::path path = options.out_dir.value_or(".") / name;
      outputs.push_back({fmt::format("the snapshot {} of --snap-at {}", path.string(), at), path,
                         "the snapshot"});
    }
  }
  try {
    files::refuse_clashes(inputs, outputs);
  } catch (const files::OutputClash& e) {
    throw InputError(e.what());
  }
  return outputs;
}

std::string image_name(const PlayOptions& options) {
  return options.image ? options.image->filename().string() : "built-in image";
}

// What is rendered instead when there is no display: the same image and text screen, as read.
render::RenderSettings headless_settings(const PlayOptions& options,
                                         std::vector<std::uint8_t> image,
                                         std::vector<std::string> text_screen) {
  render::RenderSettings render;
  render.image = std::move(image);
  render.image_file = options.image;
  render.text_screen = std::move(text_screen);
  render.text_screen_file = options.text_screen;
  const std::string stem = options.image ? options.image->stem().string() : "builtin";
  render.out_dir = options.out_dir.value_or(std::filesystem::path("mode13-" + stem));
  if (options.key_at) render.key_at = *options.key_at;
  render.snaps = {1};
  render.snap_at = options.snap_at;
  render.trace = render.out_dir / "trace.jsonl";
  // What would have been heard, unless it was to be silent.
  if (!options.mute) render.wav = render.out_dir / "speaker.wav";
  render.speaker = speaker_model_named(options.speaker);
  render.speaker_step_at = options.speaker_step_at;
  return render;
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
      "display as an indexed PNG and the view as shown); F9: the next speaker model (raw, "
      "cone, piezo, lineout, filtered, raw...), from the next retrace with a 10 ms crossfade. "
      "Without a display the image is rendered headless instead.");
  play->add_option("image", options.image, "Intro image file (default: the built-in image)");
  play->add_option("--aspect", options.aspect,
                   "4:3 shows the picture as a period monitor did; square gives square pixels")
      ->check(CLI::IsMember({"4:3", "square"}))
      ->capture_default_str();
  play->add_option("--scale", options.scale,
                   fmt::format("Starting window size: the 320x200 picture at N times (default "
                               "{}, less on a smaller screen); the window can be resized",
                               default_scale))
      ->check(whole_number_from(1, max_scale));
  play->add_flag("--fullscreen", options.fullscreen, "Start full screen (default: in a window)");
  play->add_option("--volume", options.volume, "Loudness of the speaker, 0 to 100")
      ->check(whole_number_from(0, 100))
      ->capture_default_str();
  play->add_flag("--mute", options.mute, "No sound; no audio device is opened (default: sound)");
  play->add_option("--speaker", options.speaker,
                   "The speaker heard: raw (the drive itself), cone (a period PC's 2.25-inch "
                   "cone), piezo (a later PC's piezo sounder), lineout (the speaker's leads into "
                   "a line input) or filtered (the older 120 Hz to 4.3 kHz band); NAME-v1 keeps "
                   "to that version of a model; F9 steps through them")
      ->check(speaker_model_name())
      ->capture_default_str();
  play->add_option("--speaker-step-at", options.speaker_step_at,
                   "Virtual times in seconds at which to step the speaker model as F9 does, "
                   "e.g. 2,4.5 (default: only when you press F9)")
      ->delimiter(',')
      ->check(number_from(0.0, 1.0e6, "seconds"));
  play->add_option("--text-screen", options.text_screen,
                   "80x25 text (code page 437 bytes) shown before the start transition "
                   "(default: a DOS prompt)");
  play->add_option("--key-at", options.key_at,
                   "Press a key at this virtual time in seconds (default: only the keys you "
                   "press)")
      ->check(number_from(0.0, 1.0e6, "seconds"));
  play->add_option("--snap-at", options.snap_at,
                   "Virtual times in seconds at which to write the display as "
                   "DIR/at-NNNNNNNNNus.png and the window as DIR/at-NNNNNNNNNus-window.png "
                   "(needs --out; default: none)")
      ->delimiter(',')
      ->check(number_from(0.0, 1.0e6, "seconds"));
  play->add_option("--out", options.out_dir,
                   "Folder for the snapshots, and for the headless render when there is no "
                   "display (default: mode13-IMAGE in the current folder)");
  play->add_flag("--stats", options.stats,
                 "At the end, print how closely the run kept to the wall clock (default: off)");
  play->add_flag("--watch{start}", options.watch,
                 "With a manifest (.toml): build and play again each time it or a file it names "
                 "is saved, from the start, or with --watch=resume from the moment reached; a "
                 "save that does not build is told on the terminal and in the window's title, "
                 "and the last good image plays on (default: no watch)")
      ->check(CLI::IsMember({"start", "resume"}));
  play->callback([&options, &exit_code, play] {
    if (const auto problem = unmet_need(*play, play_needs)) {
      std::cerr << "mode13 play: " << *problem << '\n';
      exit_code = 2;
      return;
    }
    exit_code = run_play(options, std::cout, std::cerr);
  });
}

int run_play(const PlayOptions& options, std::ostream& out, std::ostream& err) {
  // Ctrl+C, SIGTERM and SIGHUP end the play at its next retrace, as closing the window does,
  // never in the middle of writing a snapshot or a screenshot.
  const files::StopSignals stop_signals;
  // The folder, when play makes it, goes again if the command fails.
  files::OutputFiles folder;
  try {
    const bool manifest = options.image && is_manifest(*options.image);
    if (!options.watch.empty() && !manifest) {
      throw InputError(
          "--watch needs a manifest (.toml): it builds the image itself, and again on each save");
    }
    std::vector<std::uint8_t> bytes;
    std::optional<ManifestBuild> build;
    if (manifest) {
      build = build_manifest(*options.image, "play");
      for (const std::string& line : build->lines) err << line << '\n';
      if (!build->built) return 2;
      if (const auto note = check_note(build->built->image, options.image->string())) {
        err << *note << '\n';
      }
      bytes = build->built->image;
    } else {
      bytes = options.image ? read_image_file(*options.image) : image::make_builtin_image();
    }
    const std::vector<std::string> text_screen =
        options.text_screen ? read_text_screen(*options.text_screen) : std::vector<std::string>{};
    std::vector<files::NamedFile> snapshots = refuse_clashing_snapshots(
        options, build ? input_files(*build) : std::vector<files::NamedFile>{});
    const play::PlayModule& module = opened_play_module();

    if (options.out_dir) {
      try {
        folder.make_folder(*options.out_dir);
      } catch (const std::runtime_error& e) {
        throw InputError(e.what());
      }
    }

    play::PlaySettings settings;
    settings.image_name = image_name(options);
    settings.aspect =
        options.aspect == "square" ? view::Aspect::square : view::Aspect::four_by_three;
    settings.scale = options.scale;
    settings.fullscreen = options.fullscreen;
    settings.volume = options.volume;
    settings.mute = options.mute;
    settings.speaker = speaker_model_named(options.speaker);
    for (const double at : options.speaker_step_at) {
      settings.speaker_step_at.insert(pc::timing::from_seconds(at));
    }
    if (options.key_at) settings.key_at = pc::timing::from_seconds(*options.key_at);
    for (const double at : options.snap_at)
      settings.snap_at.push_back(pc::timing::from_seconds(at));
    std::ranges::sort(settings.snap_at);
    settings.snap_at.erase(std::unique(settings.snap_at.begin(), settings.snap_at.end()),
                           settings.snap_at.end());
    settings.snap_dir = options.out_dir.value_or(".");
    settings.stats = options.stats;
    std::optional<ManifestWatch> watch;
    if (!options.watch.empty()) {
      watch.emplace(*options.image, *build, std::move(snapshots), "play", err);
      settings.feed = &*watch;
      settings.resume = options.watch == "resume";
    }

    const play::PlayResult result =
        module.play_in_window(settings, bytes, text_screen, out, err, files::stop_signal);
    if (result.no_display) {
      render::RenderSettings render = headless_settings(options, bytes, text_screen);
      if (build) render.image_inputs = input_files(*build);
      err << fmt::format("mode13: no display ({}); rendering headless into {}/ instead\n",
                         *result.no_display, render.out_dir.string());
      const int code = watch ? render_watching(std::move(render), *options.image, *build, out, err)
                             : render::run_render(render, out, err);
      if (code == 0) folder.commit();
      return code;
    }
    folder.commit();
    return result.exit_code;
  } catch (const InputError& e) {
    err << "mode13 play: " << e.what() << '\n';
    return 2;
  } catch (const std::runtime_error& e) {
    err << "mode13 play: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace app
