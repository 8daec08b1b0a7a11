#include "play/play_run.h"

#include <SDL.h>
#include <fmt/format.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>

#include "play/play_audio.h"
#include "play/play_session.h"
#include "play/play_window.h"
#include "run/intro_run.h"
#include "run/moment_snapshots.h"

namespace play {
namespace {

constexpr int default_scale = 3;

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

// The largest scale up to the default whose window fits the screen.
int fitting_scale(view::Aspect aspect) {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return default_scale;
  int scale = default_scale;
  while (scale > 1) {
    const view::Size size = view::window_size_for_scale(scale, aspect);
    if (size.width <= usable.w && size.height <= usable.h) break;
    --scale;
  }
  return scale;
}

void print_stats(const PlaySettings& settings, const run::IntroRun& run, const PlaySession& session,
                 const PlayAudio* audio, std::ostream& out) {
  const PlayStats s = session.stats();
  out << fmt::format(
      "{}: {:.3f} s of virtual time, {} retraces ({} run through in a refresh that had its "
      "frame), {} frames shown; the wall clock was at most {:.3f} ms past a due moment ({} "
      "moments more than 2 ms), {} re-anchors\n",
      settings.image_name, static_cast<double>(run.now()) / 1e9, s.retraces, s.passed,
      s.frames_shown, static_cast<double>(s.max_late_ns) / 1e6, s.late_moments, s.reanchors);
  if (s.replayed > 0) {
    out << fmt::format("the run resumed after {} retraces replayed unseen\n", s.replayed);
  }
  if (audio == nullptr) return;
  // Each sample waits for the queue ahead of it, the device's buffer and the synthesis, which
  // settles a sample half a kernel after its moment.
  const AudioStats a = audio->stats();
  const double synthesis_ms = 1000.0 * sound::SpeakerSynth::kernel_half_width / sound::sample_rate;
  out << fmt::format(
      "sound: {} underruns; latency {:.1f} ms on average, at most {:.1f} ms; rate corrected by "
      "{:+.0f} ppm\n",
      a.underruns, a.mean_latency_ms + synthesis_ms, a.max_latency_ms + synthesis_ms, a.rate_ppm);
}

// Why SDL found no display to open: a display that is set but cannot be opened is named, since
// that is what its user has to fix.
std::string no_display_reason() {
  const char* x11 = SDL_getenv("DISPLAY");
  const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
  if (x11 != nullptr && *x11 != '\0') return fmt::format("cannot open display {}", x11);
  if (wayland != nullptr && *wayland != '\0') {
    return fmt::format("cannot open Wayland display {}", wayland);
  }
  return "neither an X11 nor a Wayland display is set";
}

}  // namespace

PlayResult play_in_window(const PlaySettings& settings, std::span<const std::uint8_t> image_bytes,
                          const std::vector<std::string>& text_screen, std::ostream& out,
                          std::ostream& err) {
  SdlSession sdl;
  {
    // Without a display SDL tries each way to one, and their libraries say why not on stderr;
    // the one line the command prints says it instead.
    const QuietStderr quiet;
    if (SDL_Init(SDL_INIT_VIDEO) == 0) sdl.video = true;
  }
  if (!sdl.video) return {0, std::string(SDL_GetError())};
  // With no X11 or Wayland display SDL settles for a window nobody sees, unless that was asked
  // for by name.
  const std::string_view driver = SDL_GetCurrentVideoDriver();
  if ((driver == "offscreen" || driver == "dummy") && SDL_getenv("SDL_VIDEODRIVER") == nullptr) {
    return {0, no_display_reason()};
  }
  std::unique_ptr<PlayWindow> window;
  try {
    window = std::make_unique<PlayWindow>(PlayWindow::Settings{
        "mode13 - " + settings.image_name, settings.aspect,
        settings.scale.value_or(fitting_scale(settings.aspect)), settings.fullscreen});
  } catch (const std::runtime_error& e) {
    return {0, std::string(e.what())};
  }

  std::unique_ptr<PlayAudio> audio;
  if (!settings.mute) {
    std::string why_not;
    {
      const QuietStderr quiet;
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        why_not = SDL_GetError();
      } else {
        try {
          audio = std::make_unique<PlayAudio>(settings.volume);
        } catch (const std::runtime_error& e) {
          why_not = e.what();
        }
      }
    }
    if (!audio)
      err << fmt::format("mode13: no audio device ({}); playing without sound\n", why_not);
  }

  const std::string title = "mode13 - " + settings.image_name;
  std::vector<std::uint8_t> bytes(image_bytes.begin(), image_bytes.end());
  std::optional<ImageReplaced> resumed;
  // A rebuilt image plays on through the speaker model heard when it was replaced, and the
  // scripted steps still to come.
  sound::SpeakerModel speaker = settings.speaker;
  std::set<pc::Nanoseconds> speaker_steps = settings.speaker_step_at;
  for (;;) {
    run::IntroRun run(bytes, text_screen);
    PlaySession session(run, *window, settings.snap_dir, audio.get());
    run.add_sink(session);
    run.set_pacing(session);
    if (audio) {
      run.hear_speaker(speaker, run::SpeakerSteps::by_hand);
      run.step_speaker_model_at(speaker_steps);
    }
    if (settings.key_at) run.press_key_at(*settings.key_at);
    const pc::Nanoseconds from = resumed ? resumed->at : 0;
    if (resumed) {
      for (const auto& [at, key] : resumed->keys) run.press_key_at(at, key);
      session.resume_at(from, resumed->keys);
    }
    session.watch(settings.feed, title);
    std::set<pc::Nanoseconds> moments;
    for (const pc::Nanoseconds at : settings.snap_at) {
      if (at >= from) moments.insert(at);
    }
    run.take_moments(moments);

    run::RunEnd end;
    try {
      bool ended = false;
      try {
        end = run.run();
        ended = true;
        if (settings.feed != nullptr) {
          if (end.stopped) err << "mode13 play: the run stopped: " << *end.stopped << '\n';
          session.idle();
        }
      } catch (ImageReplaced& replaced) {
        bytes = std::move(replaced.image);
        if (const std::optional<sound::SpeakerModel> heard = run.speaker_model()) speaker = *heard;
        speaker_steps.erase(speaker_steps.begin(), speaker_steps.upper_bound(replaced.at));
        // A run that has ended resumes nowhere: the new image plays from the start.
        if (settings.resume && !ended) {
          out << fmt::format("{}: built again; playing it from {} s\n", settings.image_name,
                             run::seconds_text(replaced.at));
          resumed = std::move(replaced);
        } else {
          out << fmt::format("{}: built again; playing it from the start\n", settings.image_name);
          resumed.reset();
        }
        out << std::flush;
        continue;
      }
    } catch (const PlayClosed&) {
      if (settings.stats) print_stats(settings, run, session, audio.get(), out);
      return {0, std::nullopt};
    }
    if (end.stopped) {
      err << "mode13 play: the run stopped: " << *end.stopped << '\n';
      return {1, std::nullopt};
    }
    if (settings.stats) print_stats(settings, run, session, audio.get(), out);
    if (const std::set<pc::Nanoseconds> missed = run.moments_missed(); !missed.empty()) {
      err << "mode13 play: the run ended at " << run::seconds_text(end.at) << " s; no snapshot for";
      for (const pc::Nanoseconds at : missed) err << ' ' << run::seconds_text(at);
      err << '\n';
      return {1, std::nullopt};
    }
    return {end.exit_code, std::nullopt};
  }
}

}  // namespace play
