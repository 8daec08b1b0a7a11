#include "run/intro_run.h"

#include "intro/program_sequence.h"
#include "run/screen_capture.h"

namespace run {

std::string image_size_problem(std::string_view name, std::uint64_t size) {
  if (size == image::image_size) return {};
  return std::string(name) + ": " + std::to_string(size) + " bytes; an intro image is exactly " +
         std::to_string(image::image_size) + " bytes";
}

namespace {

// The speaker's samples go to the sinks in pieces of at most this many.
constexpr std::size_t samples_piece = 4'096;

// `bytes` in the machine's memory at the player's segment, and the view of them there.
image::IntroImage loaded(pc::Machine& machine, std::span<const std::uint8_t> bytes) {
  if (const std::string problem = image_size_problem("the image", bytes.size()); !problem.empty()) {
    throw BadImage(problem);
  }
  const std::span<std::uint8_t> memory = machine.load(pc::Machine::image_segment, bytes);
  return image::IntroImage(image::IntroImage::Bytes(memory.data(), image::image_size),
                           pc::Machine::image_segment);
}

}  // namespace

// The machine's observer for the run: what the machine reports goes to the watcher first, then
// to the run, which hands it to its sinks and its pacing.
class IntroRun::Dispatch final : public pc::MachineObserver {
 public:
  explicit Dispatch(IntroRun& run) : run_(run) {}

  void on_retrace(std::uint64_t frame) override {
    if (run_.watcher_ != nullptr) run_.watcher_->on_retrace(frame);
    run_.on_retrace(frame);
  }
  void on_alarm(pc::Nanoseconds at) override {
    if (run_.watcher_ != nullptr) run_.watcher_->on_alarm(at);
    run_.on_alarm(at);
  }
  void on_event(pc::Nanoseconds time, const hw::TraceEvent& event) override {
    if (run_.watcher_ != nullptr) run_.watcher_->on_event(time, event);
    for (Sink* sink : run_.event_sinks_) sink->on_event(time, event);
  }
  bool hears_speaker() const override {
    return run_.synth_.has_value() || (run_.watcher_ != nullptr && run_.watcher_->hears_speaker());
  }
  void on_speaker(const pc::SpeakerEdge& edge) override {
    if (run_.watcher_ != nullptr && run_.watcher_->hears_speaker()) run_.watcher_->on_speaker(edge);
    if (run_.synth_) run_.synth_->push(edge);
  }

 private:
  IntroRun& run_;
};

IntroRun::IntroRun(std::span<const std::uint8_t> image, std::span<const std::string> text_screen)
    : machine_(std::make_unique<pc::Machine>(text_screen)),
      image_(loaded(*machine_, image)),
      dispatch_(std::make_unique<Dispatch>(*this)) {}

IntroRun::~IntroRun() {
  machine_->set_observer(nullptr);
}

void IntroRun::restart(std::span<const std::uint8_t> image,
                       std::span<const std::string> text_screen) {
  machine_->reset(text_screen);
  sinks_.clear();
  frame_sinks_.clear();
  sample_sinks_.clear();
  samples_late_ = false;
  samples_beside_ = false;
  moment_sinks_.clear();
  event_sinks_.clear();
  pacing_ = nullptr;
  watcher_ = nullptr;
  speaker_model_.reset();
  speaker_steps_ = SpeakerSteps::scripted;
  model_steps_.clear();
  synth_.reset();
  samples_given_ = 0;
  moments_ = MomentSnapshots({});
  image_ = loaded(*machine_, image);
}

void IntroRun::observe() {
  // Only a run that hands something on watches the machine: a bare run costs what the
  // machine alone does.
  machine_->set_observer(dispatch_.get());
}

void IntroRun::add_sink(Sink& sink) {
  observe();
  sinks_.push_back(&sink);
  const Sink::Takes takes = sink.takes();
  if (takes.frames) frame_sinks_.push_back(&sink);
  if (takes.samples) {
    sample_sinks_.push_back(&sink);
    samples_late_ =
        sample_sinks_.size() == 1 ? takes.samples_late : samples_late_ && takes.samples_late;
    samples_beside_ = sample_sinks_.size() == 1 && takes.samples_late && takes.samples_beside;
  }
  if (takes.moments) moment_sinks_.push_back(&sink);
  if (takes.events) event_sinks_.push_back(&sink);
}

void IntroRun::set_pacing(Pacing& pacing) {
  observe();
  pacing_ = &pacing;
}

void IntroRun::hear_speaker(sound::SpeakerModel model, SpeakerSteps steps) {
  observe();
  speaker_model_ = model;
  speaker_steps_ = steps;
}

void IntroRun::step_speaker_model_at(const std::set<pc::Nanoseconds>& moments) {
  model_steps_ = moments;
}

void IntroRun::switch_speaker_model(sound::SpeakerModel model) {
  if (speaker_steps_ != SpeakerSteps::by_hand) {
    throw std::logic_error("a speaker model switched by hand in a run that steps by script");
  }
  switch_model_now(model);
}

sound::SpeakerModel IntroRun::step_speaker_model() {
  if (!synth_) throw std::logic_error("a speaker model step without the speaker heard");
  const sound::SpeakerModel next = sound::next_speaker_model(synth_->model());
  switch_speaker_model(next);
  return next;
}

void IntroRun::switch_model_now(sound::SpeakerModel model) {
  if (!synth_) throw std::logic_error("a speaker model switch without the speaker heard");
  synth_->switch_model(model, sound::SpeakerSynth::samples_in(machine_->now()));
}

std::optional<sound::SpeakerModel> IntroRun::speaker_model() const {
  if (synth_) return synth_->model();
  return speaker_model_;
}

void IntroRun::watch_machine(pc::MachineObserver& observer) {
  observe();
  watcher_ = &observer;
}

void IntroRun::press_key(pc::Keystroke key) {
  machine_->schedule_key(machine_->now(), key);
}

void IntroRun::press_key_at(pc::Nanoseconds at, pc::Keystroke key) {
  machine_->schedule_key(at, key);
}

void IntroRun::set_time_limit(pc::Nanoseconds limit) {
  machine_->set_time_limit(limit);
}

void IntroRun::end_with_key_at(pc::Nanoseconds at) {
  press_key_at(at);
  set_time_limit(at + time_limit_after_key);
}

void IntroRun::take_moments(const std::set<pc::Nanoseconds>& moments) {
  if (!moments.empty()) observe();
  moments_ = MomentSnapshots(moments);
}

RunEnd IntroRun::run() {
  return run([this](hw::Bus& bus) { intro::run_intro(image_, bus); });
}

RunEnd IntroRun::run(const std::function<void(hw::Bus&)>& program) {
  begin();
  RunEnd end;
  try {
    end.exit_code = machine_->run(program);
  } catch (const pc::MachineStopped& e) {
    end.stopped = e.what();
  }
  end.at = machine_->now();
  if (synth_) {
    machine_->flush_speaker();
    deliver_samples(true);
  }
  for (Sink* sink : sinks_) sink->on_end(end);
  return end;
}

void IntroRun::begin() {
  // Made when the run starts: the first synthesis made computes the band-limited step's table.
  if (speaker_model_ && !synth_) {
    // Every model for steps by hand; else the ones the scripted steps reach, in turn.
    std::vector<sound::SpeakerModel> reachable;
    if (speaker_steps_ == SpeakerSteps::by_hand) {
      reachable.assign(sound::speaker_models.begin(), sound::speaker_models.end());
    } else {
      sound::SpeakerModel model = *speaker_model_;
      for (std::size_t k = 0; k < model_steps_.size() && k < sound::speaker_models.size(); ++k) {
        model = sound::next_speaker_model(model);
        reachable.push_back(model);
      }
    }
    // Beside the emulation when no sink needs the samples at their retrace; handed to the sink
    // there when it is the only one and takes them so.
    const bool beside = samples_late_ && !sample_sinks_.empty();
    sound::HeardBlocks taker;
    if (beside && samples_beside_) {
      taker = [sink = sample_sinks_.front()](std::uint64_t first, std::vector<float>& block) {
        sink->on_sample_block(first, block);
      };
    }
    synth_.emplace(*speaker_model_, reachable,
                   beside ? sound::SpeakerSynth::drive_threads_for_host() : 0, std::move(taker));
  }
  if (!frame_sinks_.empty()) {
    // The screen the run starts from, before the first retrace.
    const std::uint64_t frame = pc::timing::frame_at(machine_->now());
    capture_screen(machine_->vga(), frame, shown_);
    watch_.reset();
    watch_.changed(machine_->vga(), frame);
    for (Sink* sink : frame_sinks_) sink->on_frame({std::nullopt, machine_->now(), shown_});
  }
  // A moment at or before the present (0: the screen the intro starts from) is taken at once.
  moments_.set_alarms(*machine_);
}

void IntroRun::on_retrace(std::uint64_t retrace) {
  const pc::Nanoseconds at = machine_->now();
  if (synth_) {
    machine_->flush_speaker();
    deliver_samples(false);
    for (; !model_steps_.empty() && *model_steps_.begin() <= at;
         model_steps_.erase(model_steps_.begin())) {
      switch_model_now(sound::next_speaker_model(synth_->model()));
    }
  }
  if (!frame_sinks_.empty() && watch_.changed(machine_->vga(), retrace)) {
    capture_screen(machine_->vga(), retrace, taken_);
    if (taken_ != shown_) {
      std::swap(taken_, shown_);
      for (Sink* sink : frame_sinks_) sink->on_frame({retrace, at, shown_});
    }
  }
  if (pacing_ != nullptr) pacing_->at_retrace(retrace, at);
}

void IntroRun::on_alarm(pc::Nanoseconds at) {
  if (!moments_.take(at)) return;
  // What the display shows at this very moment: graphics or text, or black while blanked.
  capture_screen(machine_->vga(), pc::timing::frame_at(machine_->now()), taken_);
  for (Sink* sink : moment_sinks_) sink->on_moment(at, taken_);
  if (pacing_ != nullptr) pacing_->at_moment(at);
}

void IntroRun::deliver_samples(bool to_end) {
  const pc::Nanoseconds now = machine_->now();
  for (;;) {
    const std::span<const float> got = synth_->next_samples(now, to_end, samples_piece);
    if (got.empty()) return;
    const Samples piece{samples_given_, got};
    samples_given_ += got.size();
    for (Sink* sink : sample_sinks_) sink->on_samples(piece);
  }
}

}  // namespace run
