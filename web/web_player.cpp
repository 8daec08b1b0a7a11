#include "web_player.h"

#include <algorithm>

#include "image/intro_image.h"
#include "intro/program_sequence.h"

namespace web {

WebPlayer::WebPlayer(std::span<const std::uint8_t> image_bytes, sound::SpeakerModel model,
                     HostWait host_wait, HostClock host_clock)
    : host_wait_(host_wait), host_clock_(host_clock), model_(model), scratch_(4096) {
  machine_.set_observer(this);
  memory_ = machine_.load(pc::Machine::image_segment, image_bytes);
  // The screen the intro starts from, before the first retrace.
  run::capture_screen(machine_.vga(), 0, ring_[0].screen);
  ring_[0].serial = ++captures_;
}

int WebPlayer::run() {
  const image::IntroImage image(image::IntroImage::Bytes(memory_.data(), image::image_size),
                                pc::Machine::image_segment);
  synth_.emplace(model_);
  int code = -1;
  try {
    code = machine_.run([&](hw::Bus& bus) { intro::run_intro(image, bus); });
  } catch (const RunAbandoned&) {
    return -1;
  }
  machine_.flush_speaker();
  take_samples(true);
  ended_ = true;
  return code;
}

bool WebPlayer::press(std::uint16_t usage, pc::ShiftStates states) {
  const std::optional<pc::Keystroke> key = pc::bios_keystroke(usage, states);
  if (!key || ended_) return false;
  machine_.schedule_key(machine_.now(), *key);
  return true;
}

void WebPlayer::on_retrace(std::uint64_t frame) {
  Frame& slot = ring_[(frame + 1) % ring_size];  // slot 0 holds the start at first
  slot.serial = ++captures_;
  slot.at = machine_.now();
  run::capture_screen(machine_.vga(), frame, slot.screen);
  machine_.flush_speaker();
  take_samples(false);
  // The first retrace anchors the clock; each later one waits until it is due.
  for (;;) {
    const auto now = static_cast<std::int64_t>(host_clock_());
    if (now >= pacer_.due(slot.at, now)) return;
    host_wait_();
    if (abandoned_) throw RunAbandoned{};
  }
}

const Frame& WebPlayer::frame_at_clock(std::int64_t clock) {
  const std::optional<std::int64_t> at = pacer_.virtual_at(clock);
  return frame_at(at && *at > 0 ? static_cast<pc::Nanoseconds>(*at) : 0);
}

const Frame& WebPlayer::frame_at(pc::Nanoseconds at) {
  if (ended_ && at >= machine_.now()) {
    // The text screen the intro left, its cursor blinking with the display frames.
    const std::uint64_t frame = pc::timing::frame_at(at);
    if (after_.serial == 0 || pc::timing::frame_at(after_.at) != frame) {
      run::capture_screen(machine_.vga(), frame, after_.screen);
      after_.serial = ++captures_;
      after_.at = at;
    }
    return after_;
  }
  const Frame* newest = nullptr;
  const Frame* oldest = nullptr;
  for (const Frame& f : ring_) {
    if (f.serial == 0) continue;
    if (f.at <= at && (newest == nullptr || f.at > newest->at)) newest = &f;
    if (oldest == nullptr || f.at < oldest->at) oldest = &f;
  }
  // Nothing at or before `at` is left in the ring: the oldest there is.
  return newest != nullptr ? *newest : *oldest;
}

void WebPlayer::take_samples(bool to_end) {
  for (;;) {
    const std::size_t n = to_end ? synth_->render_to_end(machine_.now(), scratch_)
                                 : synth_->render(machine_.now(), scratch_);
    samples_.insert(samples_.end(), scratch_.begin(), scratch_.begin() + static_cast<long>(n));
    if (n < scratch_.size()) return;
  }
}

}  // namespace web
