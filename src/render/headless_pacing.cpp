/*
 * Lets a headless run go at full speed while checking for a stop signal at each retrace and, when
 * progress is on, redrawing one line on stderr. at_retrace is the way in: it hands over to
 * show_video when a video sink was given and to show_run otherwise. Both share last_shown_, so the
 * line changes at most four times per second of host time. Frame passes are counted from the trace
 * events whether or not they are shown.
 */
#include "render/headless_pacing.h"

#include <cstdio>

#include "files/stop_signals.h"
#include "render/video_sink.h"

namespace render {
namespace {

constexpr auto progress_every = std::chrono::milliseconds(250);

}  // namespace

HeadlessPacing::HeadlessPacing(bool progress, const VideoSink* video, pc::Nanoseconds key_at)
    : progress_(progress),
      video_(video),
      key_at_(key_at),
      started_(std::chrono::steady_clock::now()),
      last_shown_(started_) {}

void HeadlessPacing::at_retrace(std::uint64_t retrace, pc::Nanoseconds at) {
  // A stop signal ends the run here, between two frames, and its outputs go with it.
  files::stop_if_signalled();
  if (!progress_) return;
  if (video_ != nullptr) {
    show_video(at);
  } else {
    show_run(retrace, at);
  }
}

void HeadlessPacing::on_event(pc::Nanoseconds /*time*/, const hw::TraceEvent& event) {
  if (event.name == "frame") ++frame_passes_;
}

void HeadlessPacing::on_end(const run::RunEnd& /*end*/) {
  if (progress_) std::fprintf(stderr, "\r\033[K");
}

void HeadlessPacing::show_run(std::uint64_t retrace, pc::Nanoseconds at) {
  // The host clock is read at one retrace in 64, which keeps its cost off the others; the 250 ms
  // limit is tested there.
  if (retrace % 64 != 0) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_shown_ < progress_every) return;
  last_shown_ = now;
  std::fprintf(stderr, "\r  %.1f s of the run, %llu frame passes", static_cast<double>(at) / 1e9,
               static_cast<unsigned long long>(frame_passes_));
  std::fflush(stderr);
}

void HeadlessPacing::show_video(pc::Nanoseconds at) {
  const auto now = std::chrono::steady_clock::now();
  if (now - last_shown_ < progress_every) return;
  last_shown_ = now;
  const double virtual_s = static_cast<double>(at) / 1e9;
  const double host_s = std::chrono::duration<double>(now - started_).count();
  // An average since construction: 30 s of video in 10 s of host time is 3.0x, and a key at 60 s
  // is then (60 - 30) / 3 = 10 s away.
  const double speed = host_s > 0 ? virtual_s / host_s : 0;
  std::fprintf(stderr, "\r\033[K  %llu frames, %.1f s of video, %.1fx real time",
               static_cast<unsigned long long>(video_->frames()), virtual_s, speed);
  const double key_s = static_cast<double>(key_at_) / 1e9;
  if (virtual_s < key_s && speed > 0) {
    std::fprintf(stderr, ", %.0f s left to the keystroke", (key_s - virtual_s) / speed);
  } else {
    std::fprintf(stderr, ", the exit transition");
  }
  std::fflush(stderr);
}

}  // namespace render
