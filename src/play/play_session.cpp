#include "play/play_session.h"

#include <fmt/format.h>

#include <iostream>
#include <optional>

#include "files/stop_signals.h"
#include "formats/png.h"
#include "play/bios_keys.h"

namespace play {
namespace {

bool same_picture(const view::IndexedImage& a, const view::IndexedImage& b) {
  return a.width == b.width && a.height == b.height && a.palette == b.palette &&
         a.pixels == b.pixels;
}

constexpr std::int64_t late_limit_ns = 2'000'000;
// Frames this far behind are superseded before anyone could see them: not drawn.
constexpr std::int64_t behind_ns = 14'000'000;
// SDL's pump also does work of its own besides reading the host's events (holding off the
// screen saver, settling focus changes): it runs at least this often, about twice a second.
constexpr int pump_every = 32;

}  // namespace

PlaySession::PlaySession(pc::Machine& machine, PlayWindow& window, std::filesystem::path snap_dir,
                         PlayAudio* audio, sound::SpeakerModel model, PlayClock* clock)
    : machine_(machine),
      window_(window),
      clock_(clock != nullptr ? *clock : monotonic_),
      snap_dir_(std::move(snap_dir)),
      gate_(window.refresh_hz()),
      host_events_(window.sdl_window()),
      audio_(audio),
      synth_(model),
      samples_(4096) {}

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

void PlaySession::show_now() {
  refresh_picture(pc::timing::frame_at(machine_.now()));
  window_.draw();
  window_.show();
  unshown_ = false;
  ++stats_.frames_shown;
}

void PlaySession::on_retrace(std::uint64_t frame) {
  ++stats_.retraces;
  last_frame_ = frame;
  const pc::Nanoseconds at = machine_.now();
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
  if (pace(at) > behind_ns) return;
  if (refresh_picture(frame)) unshown_ = true;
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

void PlaySession::push_sound() {
  if (audio_ == nullptr) return;
  machine_.flush_speaker();
  std::size_t n = 0;
  do {
    n = synth_.render(machine_.now(), samples_);
    audio_->push(std::span(samples_).first(n));
  } while (n == samples_.size());
}

void PlaySession::finish_sound() {
  if (audio_ == nullptr) return;
  machine_.flush_speaker();
  std::size_t n = 0;
  do {
    n = synth_.render_to_end(machine_.now(), samples_);
    audio_->push(std::span(samples_).first(n));
  } while (n == samples_.size());
  audio_->drain(100);
}

void PlaySession::on_alarm(pc::Nanoseconds at) {
  pace(at);
  snapshot(at);
}

bool PlaySession::refresh_picture(std::uint64_t frame) {
  if (!watch_.changed(machine_.vga(), frame)) return false;
  run::capture_screen(machine_.vga(), frame, taken_);
  if (same_picture(taken_, shown_)) return false;
  std::swap(taken_, shown_);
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
        watch_.reset();
        redraw_ = true;
        break;
      default:
        break;
    }
  }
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
  // A held key repeats, as the keyboard's typematic repeat does.
  if (const auto keystroke = bios_keystroke(code, shift_states(mod))) {
    machine_.schedule_key(machine_.now(), *keystroke);
  }
}

void PlaySession::screenshot() {
  // The display as the window shows it now, under a name no earlier screenshot has.
  refresh_picture(last_frame_);
  const std::string stem = "mode13-" + run::moment_stem(machine_.now());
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

void PlaySession::snapshot(pc::Nanoseconds at) {
  // The display at this very moment, which the window then shows and gives back.
  refresh_picture(pc::timing::frame_at(at));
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

}  // namespace play
