#include "app/play_command.h"

#include <SDL.h>
#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string_view>

#include "app/image_file.h"
#include "app/play_audio.h"
#include "app/play_session.h"
#include "app/play_window.h"
#include "app/render_command.h"
#include "frame/builtin_image.h"
#include "frame/intro_image.h"
#include "frame/program_sequence.h"
#include "pc/machine.h"

namespace app {
namespace {

constexpr int default_scale = 3;
constexpr int max_scale = 16;

// SDL's video, and its audio when opened, for the length of a play.
struct SdlSession {
  bool video = false;
  ~SdlSession() {
    if (video) SDL_Quit();
  }
};

// The display and sound libraries SDL tries in turn report every one they cannot open on
// stderr; while SDL looks, that goes nowhere, so that one line of ours says what came of it.
class QuietStderr {
 public:
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    std::fflush(stderr);
    const int null = open("/dev/null", O_WRONLY);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_;
};

std::string image_name(const PlayOptions& options) {
  return options.image ? options.image->filename().string() : "built-in image";
}

// The largest scale up to the default whose window fits the screen.
int fitting_scale(media::Aspect aspect) {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return default_scale;
  int scale = default_scale;
  while (scale > 1) {
    const media::Size size = media::window_size_for_scale(scale, aspect);
    if (size.width <= usable.w && size.height <= usable.h) break;
    --scale;
  }
  return scale;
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
  play->add_option("image", options.image, "Intro image file (default: the built-in image)")
      ->check(CLI::ExistingFile);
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
                   "(default: a DOS prompt)")
      ->check(CLI::ExistingFile);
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
        options.image ? read_image_file(*options.image) : frame::make_builtin_image();
    const std::vector<std::string> text_screen =
        options.text_screen ? read_text_screen(*options.text_screen) : std::vector<std::string>{};

    SdlSession sdl;
    {
      // Without a display SDL tries each way to one, and their libraries say why not on
      // stderr; the one line below says it instead.
      const QuietStderr quiet;
      if (SDL_Init(SDL_INIT_VIDEO) == 0) sdl.video = true;
    }
    if (!sdl.video) return play_headless(options, SDL_GetError(), out, err);
    // With no X11 or Wayland display SDL settles for a window nobody sees, unless that was
    // asked for by name.
    const std::string_view driver = SDL_GetCurrentVideoDriver();
    if ((driver == "offscreen" || driver == "dummy") && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
      return play_headless(options, "neither an X11 nor a Wayland display is set", out, err);
    }
    const media::Aspect aspect =
        options.aspect == "square" ? media::Aspect::square : media::Aspect::four_by_three;
    std::unique_ptr<PlayWindow> window;
    try {
      window = std::make_unique<PlayWindow>(
          PlayWindow::Settings{"mode13 - " + image_name(options), aspect,
                               options.scale.value_or(fitting_scale(aspect)), options.fullscreen});
    } catch (const std::runtime_error& e) {
      return play_headless(options, e.what(), out, err);
    }

    if (options.out_dir) {
      std::error_code error;
      std::filesystem::create_directories(*options.out_dir, error);
      if (error) {
        throw InputError(
            fmt::format("{}: cannot be created: {}", options.out_dir->string(), error.message()));
      }
    }

    std::unique_ptr<PlayAudio> audio;
    if (!options.mute) {
      std::string why_not;
      {
        const QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
          why_not = SDL_GetError();
        } else {
          try {
            audio = std::make_unique<PlayAudio>(options.volume);
          } catch (const std::runtime_error& e) {
            why_not = e.what();
          }
        }
      }
      if (!audio)
        err << fmt::format("mode13: no audio device ({}); playing without sound\n", why_not);
    }

    pc::Machine machine(text_screen);
    PlaySession session(
        machine, *window, options.out_dir.value_or("."), audio.get(),
        options.speaker == "raw" ? media::SpeakerModel::raw : media::SpeakerModel::filtered);
    machine.set_observer(&session);
    const std::span<std::uint8_t> memory = machine.load(pc::Machine::image_segment, bytes);
    const frame::IntroImage image(frame::IntroImage::Bytes(memory.data(), frame::image_size),
                                  pc::Machine::image_segment);
    if (options.key_at) machine.schedule_key(pc::timing::from_seconds(*options.key_at));
    std::vector<pc::Nanoseconds> snaps;
    for (const double at : options.snap_at) snaps.push_back(pc::timing::from_seconds(at));
    std::ranges::sort(snaps);
    snaps.erase(std::unique(snaps.begin(), snaps.end()), snaps.end());

    int exit_code = 0;
    bool closed = false;
    try {
      session.show_now();
      for (const pc::Nanoseconds at : snaps) machine.set_alarm(at);
      exit_code = machine.run([&](hw::Bus& bus) { frame::run_intro(image, bus); });
      session.finish_sound();
    } catch (const PlayClosed&) {
      closed = true;
    }

    if (options.stats) {
      const PlayStats s = session.stats();
      out << fmt::format(
          "{}: {:.3f} s of virtual time, {} retraces, {} frames shown; the wall clock was at "
          "most {:.3f} ms past a due moment ({} moments more than 2 ms), {} re-anchors\n",
          image_name(options), static_cast<double>(machine.now()) / 1e9, s.retraces, s.frames_shown,
          static_cast<double>(s.max_late_ns) / 1e6, s.late_moments, s.reanchors);
      if (audio) {
        // Each sample waits for the queue ahead of it, the device's buffer and the synthesis,
        // which settles a sample half a kernel after its moment.
        const AudioStats a = audio->stats();
        const double synthesis_ms =
            1000.0 * media::SpeakerSynth::kernel_half_width / media::SpeakerSynth::sample_rate;
        out << fmt::format(
            "sound: {} underruns; latency {:.1f} ms on average, at most {:.1f} ms; rate "
            "corrected by {:+.0f} ppm\n",
            a.underruns, a.mean_latency_ms + synthesis_ms, a.max_latency_ms + synthesis_ms,
            a.rate_ppm);
      }
    }
    if (closed) return 0;
    const auto missing =
        std::ranges::count_if(snaps, [&](pc::Nanoseconds at) { return at > machine.now(); });
    if (missing > 0) {
      err << fmt::format("mode13 play: the run ended at {:.6f} s; no snapshot for",
                         static_cast<double>(machine.now()) / 1e9);
      for (const pc::Nanoseconds at : snaps) {
        if (at > machine.now()) err << fmt::format(" {:.6f}", static_cast<double>(at) / 1e9);
      }
      err << '\n';
      return 1;
    }
    return exit_code;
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
