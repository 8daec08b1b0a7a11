#pragma once
// The player as the page plays it in real time: a run of the image (run/intro_run.h) whose
// pacing is the rule play paces by (run::Pacer) over the page's clock, the audio clock with
// sound and performance.now() without. At each retrace the run reads the page's clock and, until
// that retrace is due on it, hands control back to the page (host_wait, which the wasm build
// makes asynchronous); the page resumes it at each animation frame and each beat of the sound,
// so only the retraces due by then run. Each retrace whose picture changed goes into a short
// ring, so that the page can draw the newest one at or before the moment being heard or seen,
// and the speaker's samples are added to those the page has not yet taken. The page's canvas is
// the view at its own size: the module scales each picture sharply into it (view/sharp_scale.h,
// as play does where the CPU draws) and tells the page the rectangles that changed, so that a
// picture is drawn once, only where it changed, and an unchanged one not at all.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pc/us_keyboard.h"
#include "run/intro_run.h"
#include "run/pacer.h"
#include "run/pacing.h"
#include "run/screen_watch.h"
#include "run/sink.h"
#include "view/indexed_image.h"
#include "view/sharp_scale.h"

namespace web {

// A screen the display showed, and from when.
struct Frame {
  std::uint64_t serial = 0;  // which capture it is, from 1 on; 0: none yet
  pc::Nanoseconds at = 0;
  view::IndexedImage screen;
};

// Thrown out of the run to end it early (another image is to play).
struct RunAbandoned {};

class WebPlayer final : public run::Sink, public run::Pacing {
 public:
  // Hands control back to the page and returns when the page resumes the run.
  using HostWait = void (*)();
  // The page's clock, in nanoseconds: the moment up to which the run is to have gone. With
  // sound it is the audio clock plus the time the run stays ahead of it; a virtual time v that
  // falls due at clock time c then sounds at audio time c.
  using HostClock = double (*)();

  WebPlayer(std::span<const std::uint8_t> image_bytes, sound::SpeakerModel model,
            HostWait host_wait, HostClock host_clock);

  // Runs the intro to its end (or until abandoned: -1) and gives its exit code.
  int run();

  void abandon() { abandoned_ = true; }
  // The speaker heard through `model` from the next retrace on (or from the start), faded in.
  void choose_speaker(sound::SpeakerModel model);
  // A keystroke into the BIOS buffer now; false when the key gives none.
  bool press(std::uint16_t usage, pc::ShiftStates states);
  // The newest screen at or before the virtual time due at clock time `clock`: a retrace's, or
  // after the run the text screen it left, as the display shows it then (the cursor blinks on).
  // Before the run starts, the screen it starts from.
  const Frame& frame_at_clock(std::int64_t clock);
  // The view, `width` x `height` pixels of the bytes R, G, B, FFh, brought up to the screen
  // frame_at_clock(clock) gives, sharply scaled; gives the rectangles written since the last
  // call, none when that screen is the one the view shows already. `redraw`: the page's canvas
  // holds nothing of the view, so all of it is written.
  const std::vector<view::ViewRect>& view_at_clock(std::int64_t clock, int width, int height,
                                                   bool redraw);
  std::span<const std::uint32_t> view() const { return view_; }
  // Whether a screen newer than the one the view shows is waiting, due or not (or, after the
  // run, whether the display at `clock` shows another picture than the view).
  bool picture_waiting(std::int64_t clock);
  // The clock time at which virtual time 0 falls due, where the sound's sample 0 sounds;
  // nullopt before the first retrace anchors the clock. It moves when a stall re-anchors it.
  std::optional<std::int64_t> origin() const { return pacer_.at(0); }
  // The samples the page has not taken yet; the first is sample number `first_sample`.
  std::span<const float> samples() const { return samples_; }
  std::uint64_t first_sample() const { return first_sample_; }
  void samples_taken() {
    first_sample_ += samples_.size();
    samples_.clear();
  }
  pc::Nanoseconds now() const { return run_.now(); }
  bool ended() const { return ended_; }

  Takes takes() const override { return {.frames = true, .samples = true}; }
  void on_frame(const run::Frame& frame) override;
  void on_samples(const run::Samples& samples) override;
  void at_retrace(std::uint64_t retrace, pc::Nanoseconds at) override;

 private:
  static constexpr std::size_t ring_size = 16;

  Frame& frame_at(pc::Nanoseconds at);
  // The model chosen since the last retrace, now.
  void switch_speaker();

  run::IntroRun run_;
  HostWait host_wait_;
  HostClock host_clock_;
  run::Pacer pacer_;
  std::vector<float> samples_;
  std::uint64_t first_sample_ = 0;
  bool abandoned_ = false;
  bool started_ = false;
  std::optional<sound::SpeakerModel> chosen_;  // to be switched to at the next retrace
  bool ended_ = false;
  std::uint64_t captures_ = 0;
  std::array<Frame, ring_size> ring_{};  // slot 0 holds the start at first
  std::size_t next_slot_ = 1;
  Frame after_;  // the screen after the run
  run::ScreenWatch after_watch_;
  view::IndexedImage taken_;
  view::SharpScaler scaler_{view::PixelLayout::rgba_bytes};
  std::vector<std::uint32_t> view_;
  std::uint64_t view_serial_ = 0;  // the screen the view shows
  std::vector<view::ViewRect> no_rects_;
};

}  // namespace web
