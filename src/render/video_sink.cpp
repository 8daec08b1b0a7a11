#include "render/video_sink.h"

#include "pc/timing.h"
#include "sound/sample_rate.h"

namespace render {
namespace {

// The first nanosecond at or after output frame j's moment, j / fps seconds.
pc::Nanoseconds output_moment(std::uint64_t j, int fps) {
  return pc::timing::first_ns_at_or_after(pc::timing::Wide{j} * pc::timing::ns_per_second,
                                          static_cast<pc::timing::Wide>(fps));
}

// The moment of sample n.
pc::Nanoseconds sample_moment(std::uint64_t n) {
  return pc::timing::first_ns_at_or_after(pc::timing::Wide{n} * pc::timing::ns_per_second,
                                          sound::sample_rate);
}

// On the dot clock: retrace `frame` begins at line 449 frame + 412, 800 dots a line.
constexpr auto frame_dots =
    static_cast<std::int64_t>(pc::timing::lines_per_frame * pc::timing::dots_per_line);
std::int64_t retrace_dot(std::uint64_t frame) {
  return static_cast<std::int64_t>(
      (frame * pc::timing::lines_per_frame + pc::timing::retrace_first_line) *
      pc::timing::dots_per_line);
}

}  // namespace

VideoSink::VideoSink(const std::filesystem::path& path, const formats::VideoSettings& settings,
                     files::OutputFiles& outputs)
    : settings_(settings), writer_(path, settings, outputs) {}

void VideoSink::on_frame(const run::Frame& frame) {
  if (!frame.retrace) {
    // The screen the intro starts from, shown until the first retrace.
    shown_ = frame.screen;
    next_retrace_ = pc::timing::next_retrace_frame(frame.at);
    return;
  }
  pictures_before(frame.at);
  shown_ = frame.screen;
  shown_sent_ = false;
  if (settings_.fps == 0) {
    send_shown(retrace_dot(*frame.retrace), frame_dots);
    next_retrace_ = *frame.retrace + 1;
  }
}

void VideoSink::on_samples(const run::Samples& samples) {
  pictures_before(sample_moment(samples.first));
  writer_.add_samples(samples.values);
  samples_ += samples.values.size();
}

void VideoSink::on_end(const run::RunEnd& end) {
  if (end.stopped) return;
  // At the native rate every retrace of the run is a frame, one at its very last nanosecond
  // too; at a fixed rate the frames whose moment the run passed.
  pictures_before(settings_.fps == 0 ? end.at + 1 : end.at);
  writer_.finish();
}

void VideoSink::pictures_before(pc::Nanoseconds before) {
  if (settings_.fps == 0) {
    for (; pc::timing::retrace_start(next_retrace_) < before; ++next_retrace_) {
      send_shown(retrace_dot(next_retrace_), frame_dots);
    }
    return;
  }
  for (; output_moment(next_output_, settings_.fps) < before; ++next_output_) {
    send_shown(static_cast<std::int64_t>(next_output_), 1);
  }
}

void VideoSink::send_shown(std::int64_t pts, std::int64_t duration) {
  if (shown_sent_) {
    writer_.repeat_picture(pts, duration);
  } else {
    writer_.add_picture(shown_, pts, duration);
    shown_sent_ = true;
  }
}

}  // namespace render
