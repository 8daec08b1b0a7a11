#include "media/video_recording.h"

#include <cstdio>

#include "pc/timing.h"

namespace media {
namespace {

bool same_picture(const view::IndexedImage& a, const view::IndexedImage& b) {
  return a.width == b.width && a.height == b.height && a.palette == b.palette &&
         a.pixels == b.pixels;
}

// The first nanosecond at or after output frame j's moment, j / fps seconds.
pc::Nanoseconds output_moment(std::uint64_t j, int fps) {
  return pc::timing::first_ns_at_or_after(pc::timing::Wide{j} * pc::timing::ns_per_second,
                                          static_cast<pc::timing::Wide>(fps));
}

}  // namespace

VideoRecording::VideoRecording(pc::Machine& machine, pc::MachineObserver& next,
                               const std::filesystem::path& path,
                               const formats::VideoSettings& settings, files::OutputFiles& outputs,
                               sound::SpeakerModel model, bool progress, double key_at)
    : machine_(machine),
      next_(next),
      settings_(settings),
      writer_(path, settings, outputs),
      synth_(model),
      samples_(4'096),
      progress_(progress),
      key_at_(key_at),
      started_(std::chrono::steady_clock::now()),
      last_progress_(started_) {
  // Before the first retrace the display shows the screen the intro starts from.
  shown_ = capture_screen(machine_);
}

void VideoRecording::on_retrace(std::uint64_t frame) {
  next_.on_retrace(frame);
  const pc::Nanoseconds now = machine_.now();
  send_sound();
  if (settings_.fps > 0) emit_until(now);
  capture_screen(machine_.vga(), frame, taken_);
  if (!same_picture(taken_, shown_)) {
    std::swap(taken_, shown_);
    shown_sent_ = false;
  }
  if (settings_.fps == 0) {
    // On the dot clock: retrace `frame` begins at line 449 frame + 412, 800 dots a line.
    constexpr auto frame_dots =
        static_cast<std::int64_t>(pc::timing::lines_per_frame * pc::timing::dots_per_line);
    const auto first_dot = static_cast<std::int64_t>(
        (frame * pc::timing::lines_per_frame + pc::timing::retrace_first_line) *
        pc::timing::dots_per_line);
    send_shown(first_dot, frame_dots);
  }
  if (progress_) show_progress();
}

void VideoRecording::on_speaker(const pc::SpeakerEdge& edge) {
  synth_.push(edge);
  if (next_.hears_speaker()) next_.on_speaker(edge);
}

void VideoRecording::emit_until(pc::Nanoseconds before) {
  while (output_moment(next_output_, settings_.fps) < before) {
    send_shown(static_cast<std::int64_t>(next_output_), 1);
    ++next_output_;
  }
}

void VideoRecording::send_shown(std::int64_t pts, std::int64_t duration) {
  if (shown_sent_) {
    writer_.repeat_picture(pts, duration);
  } else {
    writer_.add_picture(shown_, pts, duration);
    shown_sent_ = true;
  }
}

void VideoRecording::send_sound() {
  machine_.flush_speaker();
  for (std::size_t got; (got = synth_.render(machine_.now(), samples_)) > 0;) {
    writer_.add_samples(std::span<const float>(samples_).first(got));
  }
}

void VideoRecording::finish() {
  const pc::Nanoseconds end = machine_.now();
  if (settings_.fps > 0) emit_until(end);
  machine_.flush_speaker();
  for (std::size_t got; (got = synth_.render_to_end(end, samples_)) > 0;) {
    writer_.add_samples(std::span<const float>(samples_).first(got));
  }
  writer_.finish();
  if (progress_) std::fprintf(stderr, "\r\033[K");
}

void VideoRecording::show_progress() {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_progress_ < std::chrono::milliseconds(250)) return;
  last_progress_ = now;
  const double virtual_s = static_cast<double>(machine_.now()) / 1e9;
  const double host_s = std::chrono::duration<double>(now - started_).count();
  const double speed = host_s > 0 ? virtual_s / host_s : 0;
  std::fprintf(stderr, "\r\033[K  %llu frames, %.1f s of video, %.1fx real time",
               static_cast<unsigned long long>(writer_.frames_added()), virtual_s, speed);
  if (virtual_s < key_at_ && speed > 0) {
    std::fprintf(stderr, ", %.0f s left to the keystroke", (key_at_ - virtual_s) / speed);
  } else {
    std::fprintf(stderr, ", the exit transition");
  }
  std::fflush(stderr);
}

}  // namespace media
