#pragma once
// One run of an intro image: the emulated PC powered on with a text screen, the image loaded at
// the player's segment and viewed there, and the program run to its end. A front end chooses how
// the run is paced (pacing.h) and which sinks take its outputs (sink.h), and gives it keys, a time
// limit and the moments at which to take the screen; the run does the rest the same for every
// front end: it takes the screen only at a retrace whose picture can have changed, synthesises
// the speaker once for all its sinks, and takes each moment once.
//
//   run::IntroRun intro(image_bytes, text_screen);
//   intro.add_sink(wav);        // a run::Sink
//   intro.set_pacing(pacing);   // a run::Pacing
//   intro.hear_speaker(sound::SpeakerModel::cone);
//   intro.end_with_key_at(pc::timing::from_seconds(10));
//   const run::RunEnd end = intro.run();

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "image/intro_image.h"
#include "pc/machine.h"
#include "run/moment_snapshots.h"
#include "run/pacing.h"
#include "run/screen_watch.h"
#include "run/sink.h"
#include "sound/speaker_synth.h"
#include "view/indexed_image.h"

namespace run {

// However an image behaves (an exit transition that never ends), a run with a key ends: the
// machine stops it a day of virtual time after the key.
inline constexpr pc::Nanoseconds time_limit_after_key = 86'400 * pc::timing::ns_per_second;

// Bytes that are not an intro image.
class BadImage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Which speaker models a run keeps running beside the one heard (IntroRun::hear_speaker).
enum class SpeakerSteps : std::uint8_t { scripted, by_hand };

// "NAME: N bytes; an intro image is exactly 128474 bytes", or empty when `size` is an image's:
// the one message for an image of the wrong size, wherever it comes from.
std::string image_size_problem(std::string_view name, std::uint64_t size);

class IntroRun {
 public:
  // Powers the PC on with `text_screen` on its display (80 x 25 bytes of code page 437, a line
  // each; a DOS prompt when empty) and loads `image`. Throws BadImage when it is not an image.
  explicit IntroRun(std::span<const std::uint8_t> image,
                    std::span<const std::string> text_screen = {});
  ~IntroRun();
  IntroRun(const IntroRun&) = delete;
  IntroRun& operator=(const IntroRun&) = delete;

  // The same with another image, on a PC powered on afresh in the memory this one has (a host
  // that makes many short runs): no sink, pacing, speaker, key, moment or time limit is left.
  void restart(std::span<const std::uint8_t> image, std::span<const std::string> text_screen = {});

  // --- who takes the run's outputs, and who paces it

  void add_sink(Sink& sink);
  void set_pacing(Pacing& pacing);
  // The speaker, heard as `model` makes it sound: its samples go to every sink. Beside the
  // model heard run those the scripted steps reach, or every model for a front end that steps
  // it by hand (play's key), so that a step is heard at once.
  void hear_speaker(sound::SpeakerModel model, SpeakerSteps steps = SpeakerSteps::scripted);
  // At the first retrace at or after each of `moments` the speaker model steps to the next, as
  // step_speaker_model does.
  void step_speaker_model_at(const std::set<pc::Nanoseconds>& moments);
  // At the retrace the run is at (from a pacing's call), the model heard becomes `model`, faded
  // in from the sample of the retrace's moment; a run that steps by hand only.
  void switch_speaker_model(sound::SpeakerModel model);
  // The same to the next of sound::speaker_models; gives the model now heard.
  sound::SpeakerModel step_speaker_model();
  // The model heard, once every step asked for has been made.
  std::optional<sound::SpeakerModel> speaker_model() const;
  // Watches the machine itself beside the sinks, as the machine reports it (a test or a tool):
  // every retrace, alarm, event and speaker change, before the sinks have theirs.
  void watch_machine(pc::MachineObserver& observer);

  // --- keys, the time limit, moments

  // A keystroke into the BIOS buffer at once, as a key pressed on the host.
  void press_key(pc::Keystroke key = {});
  // A keystroke at virtual time `at` (at once when it has passed).
  void press_key_at(pc::Nanoseconds at, pc::Keystroke key = {});
  // The machine stops the run once the clock passes `limit`.
  void set_time_limit(pc::Nanoseconds limit);
  // A keystroke at `at` that ends the intro, and the time limit a day after it.
  void end_with_key_at(pc::Nanoseconds at);
  // Moments at which the sinks get the screen as shown; a moment of 0 is the screen the intro
  // starts from. Any number, each taken once.
  void take_moments(const std::set<pc::Nanoseconds>& moments);
  // The moments the run has not reached (all of them until it has run).
  std::set<pc::Nanoseconds> moments_missed() const { return moments_.missing(); }

  // --- the run

  // Runs the intro to its end, or until the machine stops it, and hands the end to every sink.
  // What a sink or the pacing throws goes through.
  RunEnd run();
  // Another program in the intro's place, with the same sinks, pacing, keys and moments (a test
  // of one part of the player, a tool).
  RunEnd run(const std::function<void(hw::Bus&)>& program);

  pc::Machine& machine() { return *machine_; }
  const pc::Machine& machine() const { return *machine_; }
  const image::IntroImage& image() const { return image_; }
  pc::Nanoseconds now() const { return machine_->now(); }
  // The screen of the last frame: what the display has shown since (the start's before the
  // first retrace). Kept while a sink takes frames.
  const view::IndexedImage& screen() const { return shown_; }

 private:
  class Dispatch;  // the machine's observer: hands what it reports to the sinks and the pacing

  void observe();
  void begin();
  void on_retrace(std::uint64_t retrace);
  void on_alarm(pc::Nanoseconds at);
  void deliver_samples(bool to_end);
  void switch_model_now(sound::SpeakerModel model);

  std::unique_ptr<pc::Machine> machine_;
  image::IntroImage image_;
  std::unique_ptr<Dispatch> dispatch_;
  std::vector<Sink*> sinks_;  // all of them, for the end
  std::vector<Sink*> frame_sinks_;
  std::vector<Sink*> sample_sinks_;
  bool samples_late_ = false;    // every one of them takes its samples late
  bool samples_beside_ = false;  // the only one takes them beside
  std::vector<Sink*> moment_sinks_;
  std::vector<Sink*> event_sinks_;
  Pacing* pacing_ = nullptr;
  pc::MachineObserver* watcher_ = nullptr;
  std::optional<sound::SpeakerModel> speaker_model_;
  SpeakerSteps speaker_steps_ = SpeakerSteps::scripted;
  std::set<pc::Nanoseconds> model_steps_;     // the scripted steps not yet made
  std::optional<sound::SpeakerSynth> synth_;  // made when the run starts
  std::uint64_t samples_given_ = 0;
  MomentSnapshots moments_{{}};
  ScreenWatch watch_;
  view::IndexedImage shown_;  // the last frame's screen
  view::IndexedImage taken_;  // scratch for the next
};

}  // namespace run
