#include "play/play_session.h"

#include <fmt/format.h>

#include <iostream>
#include <optional>

#include "files/stop_signals.h"
#include "formats/png.h"
#include "play/bios_keys.h"
#include "run/moment_snapshots.h"
#include "run/screen_capture.h"

namespace play {
namespace {

constexpr std::int64_t late_limit_ns = 2'000'000;
// Frames this far behind are superseded before anyone could see them: not drawn.
constexpr std::int64_t behind_ns = 14'000'000;
// SDL's pump also does work of its own besides reading the host's events (holding off the
// screen saver, settling focus changes): it runs at least this often, about twice a second.
constexpr int pump_every = 32;

}  // namespace

PlaySession::PlaySession(run::IntroRun& run, PlayWindow& window, std::filesystem::path snap_dir,
                         PlayAudio* audio, PlayClock* clock)
    : run_(run),
      window_(window),
      clock_(clock != nullptr ? *clock : monotonic_),
      snap_dir_(std::move(snap_dir)),
      gate_(window.refresh_hz()),
      host_events_(window.sdl_window()),
      audio_(audio) {}

PlayStats PlaySession::stats() const {
  PlayStats s = stats_;
  s.reanchors = pacer_.reanchors();
  return s;
}

std::int64_t PlaySession::pace(pc::Nanoseconds at) {
  const std::int64_t due = pacer_.due(at, clock_.now());
  // Ctrl+C arrives as a signal, which SDL's pump turns into an event.
  while (!clock_.sleep_until(due)) take_events(true);
  const std::int64_t late = clock_.now() - due;
  stats_.max_late_ns = std::max(stats_.max_late_ns, late);
  if (late > late_limit_ns) ++stats_.late_moments;
  take_events(false);
  return late;
}

void PlaySession::watch(ImageFeed* feed, std::string title) {
  feed_ = feed;
  title_ = std::move(title);
}

void PlaySession::look_at_feed() {
  if (feed_ == nullptr) return;
  std::optional<ImageFeed::Build> build = feed_->poll(clock_.now());
  if (!build) return;
  if (build->image) {
    if (problems_ > 0) window_.set_title(title_);
    problems_ = 0;
    throw ImageReplaced{std::move(*build->image), run_.now(), keys_};
  }
  problems_ = build->problems;
  window_.set_title(fmt::format("{} \u2014 {} problem{} \u2014 see the terminal", title_, problems_,
                                problems_ == 1 ? "" : "s"));
}

void PlaySession::idle() {
  constexpr std::int64_t look_every_ns = 20'000'000;
  for (;;) {
    take_events(true);
    if (redraw_) {
      window_.draw();
      window_.show();
      redraw_ = false;
    }
    clock_.sleep_until(clock_.now() + look_every_ns);
  }
}

void PlaySession::on_frame(const run::Frame& frame) {
  new_frame_ = true;
  // A run replayed to where it resumes shows its first frame there.
  if (frame.retrace || resume_at_ > 0) return;
  // The display as it is before the run starts.
  show_picture(frame.screen);
  new_frame_ = false;
  window_.draw();
  window_.show();
  unshown_ = false;
  ++stats_.frames_shown;
}

void PlaySession::at_retrace(std::uint64_t retrace, pc::Nanoseconds at) {
  ++stats_.retraces;
  last_frame_ = retrace;
  if (at < resume_at_) {
    ++stats_.replayed;
    sound_.clear();
    return;
  }
  // F9 pressed since the last retrace (at a moment taken between them).
  if (model_step_) step_speaker_model();
  // Nothing of this retrace could be shown before the next one, due in the next refresh (a
  // retrace is shorter than a refresh): the thread then wakes once a shown frame. The next
  // push takes this retrace's sound too, a retrace ahead of the wall clock as ever.
  if (const std::optional<std::int64_t> due = pacer_.at(at); due && gate_.taken(*due)) {
    ++stats_.passed;
    return;
  }
  // The emulation is a frame ahead of the wall clock here: its sound goes out now, to be
  // heard a short fixed time after it is due.
  push_sound();
  const std::int64_t late = pace(at);
  if (model_step_) step_speaker_model();
  if (late > behind_ns) return;
  if (new_frame_) {
    new_frame_ = false;
    if (show_picture(run_.screen())) unshown_ = true;
  }
  if (!unshown_ && !redraw_) return;
  // A host refresh that already has its frame: the newest picture goes at the next retrace in
  // another. The refresh is the one the retrace is due in, as for a retrace run through.
  if (!gate_.open(pacer_.at(at).value_or(clock_.now()))) return;
  window_.draw();
  window_.show();
  redraw_ = false;
  unshown_ = false;
  ++stats_.frames_shown;
}

void PlaySession::on_samples(const run::Samples& samples) {
  sound_.insert(sound_.end(), samples.values.begin(), samples.values.end());
}

void PlaySession::push_sound() {
  if (audio_ == nullptr) return;
  audio_->push(sound_);
  sound_.clear();
}

void PlaySession::on_end(const run::RunEnd& /*end*/) {
  if (audio_ == nullptr) return;
  push_sound();
  audio_->drain(100);
}

void PlaySession::on_moment(pc::Nanoseconds /*at*/, const view::IndexedImage& screen) {
  moment_ = screen;
}

void PlaySession::at_moment(pc::Nanoseconds at) {
  if (at < resume_at_) return;
  pace(at);
  // The display at this very moment, which the window then shows and gives back; the next
  // retrace shows the run's newest frame again.
  show_picture(moment_);
  new_frame_ = true;
  const std::string stem = run::moment_stem(at);
  formats::write_indexed_png(snap_dir_ / (stem + ".png"), shown_);
  window_.draw();
  int width = 0;
  int height = 0;
  const std::vector<std::uint8_t> rgb = window_.read_window(width, height);
  window_.show();
  unshown_ = false;
  ++stats_.frames_shown;
  formats::write_rgb_png(snap_dir_ / (stem + "-window.png"), width, height, rgb);
  ++snapshots_written_;
}

bool PlaySession::show_picture(const view::IndexedImage& screen) {
  if (screen == shown_) return false;
  shown_ = screen;
  window_.set_picture(shown_);
  return true;
}

void PlaySession::take_events(bool pump) {
  // A stop signal the command has set to be noted (Ctrl+C) ends the play as closing does.
  if (files::stop_signal() != 0) throw PlayClosed{};
  if (pump || ++unpumped_ >= pump_every || host_events_.news()) {
    SDL_PumpEvents();
    unpumped_ = 0;
  }
  // Events SDL itself queued (a window's change, one pushed) are taken whether it pumped or not.
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    switch (event.type) {
      case SDL_QUIT:
        throw PlayClosed{};
      case SDL_KEYDOWN:
        take_key(event.key);
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
            event.window.event == SDL_WINDOWEVENT_EXPOSED ||
            event.window.event == SDL_WINDOWEVENT_RESTORED) {
          window_.damaged();
          redraw_ = true;
        }
        break;
      case SDL_RENDER_TARGETS_RESET:
        window_.targets_lost();
        redraw_ = true;
        break;
      case SDL_RENDER_DEVICE_RESET:
        window_.textures_lost();
        shown_ = view::IndexedImage{};  // uploaded again with the next frame
        new_frame_ = true;
        redraw_ = true;
        break;
      default:
        break;
    }
  }
  look_at_feed();
}

void PlaySession::take_key(const SDL_KeyboardEvent& key) {
  const SDL_Scancode code = key.keysym.scancode;
  const Uint16 mod = key.keysym.mod;
  if (code == SDL_SCANCODE_F11 ||
      ((code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT) != 0)) {
    if (key.repeat == 0) window_.toggle_fullscreen();
    return;
  }
  if (code == SDL_SCANCODE_F12) {
    if (key.repeat == 0) screenshot();
    return;
  }
  if (code == SDL_SCANCODE_F9) {
    if (key.repeat == 0) model_step_ = true;
    return;
  }
  // A held key repeats, as the keyboard's typematic repeat does.
  if (const auto keystroke = bios_keystroke(code, shift_states(mod))) {
    run_.press_key(*keystroke);
    keys_.emplace_back(run_.now(), *keystroke);
  }
}

void PlaySession::step_speaker_model() {
  model_step_ = false;
  // Unheard (muted, no audio device), the speaker has no model to step.
  if (!run_.speaker_model()) return;
  std::cout << "speaker: " << sound::model_label(run_.step_speaker_model()) << std::endl;
}

void PlaySession::screenshot() {
  // The display as it is now, which the window then shows, under a name no earlier screenshot
  // has.
  view::IndexedImage now;
  run::capture_screen(run_.machine().vga(), last_frame_, now);
  if (show_picture(now)) new_frame_ = true;
  const std::string stem = "mode13-" + run::moment_stem(run_.now());
  std::filesystem::path raw = stem + ".png";
  std::filesystem::path view = stem + "-view.png";
  for (int n = 2; std::filesystem::exists(raw) || std::filesystem::exists(view); ++n) {
    raw = fmt::format("{}-{}.png", stem, n);
    view = fmt::format("{}-{}-view.png", stem, n);
  }
  try {
    formats::write_indexed_png(raw, shown_);
    window_.draw();
    int width = 0;
    int height = 0;
    const std::vector<std::uint8_t> rgb = window_.read_view(width, height);
    window_.show();
    unshown_ = false;
    formats::write_rgb_png(view, width, height, rgb);
    std::cout << fmt::format("screenshot: {} and {}\n", std::filesystem::absolute(raw).string(),
                             std::filesystem::absolute(view).string())
              << std::flush;
  } catch (const std::runtime_error& e) {
    std::cerr << "mode13 play: screenshot not saved: " << e.what() << '\n';
  }
}

}  // namespace play
