#include "web_player.h"

#include "run/screen_capture.h"

namespace web {

WebPlayer::WebPlayer(std::span<const std::uint8_t> image_bytes, sound::SpeakerModel model,
                     HostWait host_wait, HostClock host_clock)
    : run_(image_bytes), host_wait_(host_wait), host_clock_(host_clock) {
  run_.add_sink(*this);
  run_.set_pacing(*this);
  run_.hear_speaker(model, run::SpeakerSteps::by_hand);
  // The screen the intro starts from, for the page to draw before the run starts.
  run::capture_screen(run_.machine().vga(), 0, ring_[0].screen);
  ring_[0].serial = ++captures_;
}

void WebPlayer::choose_speaker(sound::SpeakerModel model) {
  if (ended_) return;
  if (!started_) {
    run_.hear_speaker(model, run::SpeakerSteps::by_hand);
    return;
  }
  chosen_ = model;
}

void WebPlayer::switch_speaker() {
  if (!chosen_) return;
  if (*chosen_ != run_.speaker_model()) run_.switch_speaker_model(*chosen_);
  chosen_.reset();
}

int WebPlayer::run() {
  started_ = true;
  run::RunEnd end;
  try {
    end = run_.run();
  } catch (const RunAbandoned&) {
    return -1;
  }
  ended_ = true;
  return end.exit_code;
}

bool WebPlayer::press(std::uint16_t usage, pc::ShiftStates states) {
  const std::optional<pc::Keystroke> key = pc::bios_keystroke(usage, states);
  if (!key || ended_) return false;
  run_.press_key(*key);
  return true;
}

void WebPlayer::on_frame(const run::Frame& frame) {
  if (!frame.retrace) return;  // the screen the intro starts from is in the ring already
  Frame& slot = ring_[next_slot_];
  next_slot_ = (next_slot_ + 1) % ring_size;
  slot.serial = ++captures_;
  slot.at = frame.at;
  slot.screen = frame.screen;
}

void WebPlayer::on_samples(const run::Samples& samples) {
  samples_.insert(samples_.end(), samples.values.begin(), samples.values.end());
}

void WebPlayer::at_retrace(std::uint64_t /*retrace*/, pc::Nanoseconds at) {
  // The first retrace anchors the clock; each later one waits until it is due. A model the page
  // chose meanwhile is heard from this retrace on.
  for (;;) {
    switch_speaker();
    const auto now = static_cast<std::int64_t>(host_clock_());
    if (now >= pacer_.due(at, now)) return;
    host_wait_();
    if (abandoned_) throw RunAbandoned{};
  }
}

const Frame& WebPlayer::frame_at_clock(std::int64_t clock) {
  const std::optional<std::int64_t> at = pacer_.virtual_at(clock);
  return frame_at(at && *at > 0 ? static_cast<pc::Nanoseconds>(*at) : 0);
}

const std::vector<view::ViewRect>& WebPlayer::view_at_clock(std::int64_t clock, int width,
                                                            int height, bool redraw) {
  const Frame& frame = frame_at_clock(clock);
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (view_.size() != size) {
    view_.assign(size, 0);
    redraw = true;
  }
  if (redraw) {
    scaler_.invalidate();
  } else if (frame.serial == view_serial_) {
    return no_rects_;
  }
  view_serial_ = frame.serial;
  return scaler_.update(frame.screen.pixels, frame.screen.width, frame.screen.height,
                        frame.screen.palette, view_, width, height, width);
}

bool WebPlayer::picture_waiting(std::int64_t clock) {
  if (ended_) return frame_at_clock(clock).serial != view_serial_;
  return captures_ != view_serial_;
}

Frame& WebPlayer::frame_at(pc::Nanoseconds at) {
  if (ended_ && at >= run_.now()) {
    // The text screen the intro left, its cursor blinking with the display frames: a new
    // screen only when the blinking shows another.
    const std::uint64_t frame = pc::timing::frame_at(at);
    if (after_watch_.changed(run_.machine().vga(), frame)) {
      run::capture_screen(run_.machine().vga(), frame, taken_);
      if (after_.serial == 0 || taken_ != after_.screen) {
        std::swap(taken_, after_.screen);
        after_.serial = ++captures_;
        after_.at = at;
      }
    }
    return after_;
  }
  Frame* newest = nullptr;
  Frame* oldest = nullptr;
  for (Frame& f : ring_) {
    if (f.serial == 0) continue;
    if (f.at <= at && (newest == nullptr || f.at > newest->at)) newest = &f;
    if (oldest == nullptr || f.at < oldest->at) oldest = &f;
  }
  // Nothing at or before `at` is left in the ring: the oldest there is.
  return newest != nullptr ? *newest : *oldest;
}

}  // namespace web
