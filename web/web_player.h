#pragma once
// The player as the page plays it in real time. The page owns the clock: it sets how far the
// run may go (a target in virtual time, from the audio clock or performance.now()) and resumes
// the run; the run goes on until its first retrace past the target and then hands control back
// to the page (host_wait, which the wasm build makes asynchronous). At every retrace the screen
// is taken into a short ring, so that the page can draw the newest retrace at or before the
// moment it shows while the run stays ahead by the sound's lead, and the speaker's samples up
// to then are added to those the page has not yet taken.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "media/screen_image.h"
#include "media/speaker_synth.h"
#include "pc/machine.h"
#include "pc/us_keyboard.h"

namespace web {

// A retrace's screen, and its time.
struct Frame {
  std::uint64_t serial = 0;  // which capture it is, from 1 on; 0: none yet
  pc::Nanoseconds at = 0;
  media::ScreenImage screen;
};

// Thrown out of the run to end it early (another image is to play).
struct RunAbandoned {};

class WebPlayer final : public pc::MachineObserver {
 public:
  // Hands control back to the page and returns when the page resumes the run.
  using HostWait = void (*)();

  WebPlayer(std::span<const std::uint8_t> image_bytes, media::SpeakerModel model,
            HostWait host_wait);

  // Runs the intro to its end (or until abandoned: -1) and gives its exit code.
  int run();

  void set_target(pc::Nanoseconds target) { target_ = target; }
  void abandon() { abandoned_ = true; }
  // A keystroke into the BIOS buffer now; false when the key gives none.
  bool press(std::uint16_t usage, pc::ShiftStates states);
  // The newest screen at or before `at`: a retrace's, or after the run the text screen it left,
  // as the display shows it at `at` (the cursor blinks on).
  const Frame& frame_at(pc::Nanoseconds at);
  // The samples the page has not taken yet; the first is sample number `first_sample`.
  std::span<const float> samples() const { return samples_; }
  std::uint64_t first_sample() const { return first_sample_; }
  void samples_taken() {
    first_sample_ += samples_.size();
    samples_.clear();
  }
  pc::Nanoseconds now() const { return machine_.now(); }
  bool ended() const { return ended_; }

  void on_retrace(std::uint64_t frame) override;
  bool hears_speaker() const override { return synth_.has_value(); }
  void on_speaker(const pc::SpeakerEdge& edge) override { synth_->push(edge); }

 private:
  static constexpr std::size_t ring_size = 16;

  void take_samples(bool to_end);

  pc::Machine machine_;
  std::span<std::uint8_t> memory_;  // the image, loaded
  HostWait host_wait_;
  media::SpeakerModel model_;
  // Made when the run starts: its first making computes the band-limited step's table, which
  // takes long enough in WebAssembly to hold up the first frame if made with the player.
  std::optional<media::SpeakerSynth> synth_;
  std::vector<float> samples_;
  std::vector<float> scratch_;
  std::uint64_t first_sample_ = 0;
  pc::Nanoseconds target_ = 0;
  bool abandoned_ = false;
  bool ended_ = false;
  std::uint64_t captures_ = 0;
  std::array<Frame, ring_size> ring_{};
  Frame after_;  // the screen after the run
};

}  // namespace web
