/*
 * Feeds pictures and sound to their encoders and hands each packet that comes out to the
 * container. Both kinds of frame go through encode(), which empties the encoder after each one and
 * reuses a single packet for both streams. Sound gathers in pending_samples_ until it fills an
 * encoder frame, while a picture's duration waits in durations_ for its packet. finish() must come
 * last, since a drained encoder takes no more frames.
 */
#include "formats/video_encoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <fmt/format.h>

#include <cstring>
#include <stdexcept>

#include "formats/wav_writer.h"

namespace formats {

void VideoEncoder::picture(AVFrame& frame) {
  // A packet may come out several pictures later and in another order, so the duration is kept
  // under the pts, which must differ between pictures still in the encoder.
  durations_[frame.pts] = frame.pkt_duration;
  encode(container_.picture(), &frame);
}

void VideoEncoder::samples(std::span<const float> samples) {
  const VideoStream* sound = container_.sound();
  if (sound == nullptr) return;
  const auto frame_samples = static_cast<std::size_t>(sound->frame_samples);
  pending_samples_.insert(pending_samples_.end(), samples.begin(), samples.end());
  std::size_t used = 0;
  // With 1024 samples a frame and 2500 waiting, two frames go out and 452 samples stay for the
  // next call.
  while (pending_samples_.size() - used >= frame_samples) {
    send_samples(std::span(pending_samples_).subspan(used, frame_samples));
    used += frame_samples;
  }
  pending_samples_.erase(pending_samples_.begin(),
                         pending_samples_.begin() + static_cast<std::ptrdiff_t>(used));
}

void VideoEncoder::send_samples(std::span<const float> samples) {
  VideoStream& sound = *container_.sound();
  const AVSampleFormat format = sound.encoder->sample_fmt;
  FramePtr frame(av_frame_alloc());
  frame->format = format;
  frame->sample_rate = sample_rate_;
  frame->nb_samples = static_cast<int>(samples.size());
  if (av_channel_layout_copy(&frame->ch_layout, &sound.encoder->ch_layout) < 0 ||
      av_frame_get_buffer(frame.get(), 0) < 0) {
    throw std::runtime_error(
        fmt::format("{}: cannot make a sound frame", container_.path().string()));
  }
  switch (format) {
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP:
      // One value per sample in the first plane suits packed and planar formats alike, as long as
      // the layout has one channel.
      std::memcpy(frame->data[0], samples.data(), samples.size_bytes());
      break;
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P: {
      auto* out = reinterpret_cast<std::int16_t*>(frame->data[0]);
      for (std::size_t i = 0; i < samples.size(); ++i) out[i] = wav_s16_sample(samples[i]);
      break;
    }
    default: {  // S32, S32P: the 16-bit sample in the upper half, as exact
      auto* out = reinterpret_cast<std::int32_t*>(frame->data[0]);
      for (std::size_t i = 0; i < samples.size(); ++i) {
        out[i] = static_cast<std::int32_t>(wav_s16_sample(samples[i])) * 65'536;
      }
      break;
    }
  }
  frame->pts = samples_sent_;
  samples_sent_ += frame->nb_samples;
  encode(sound, frame.get());
}

void VideoEncoder::encode(VideoStream& stream, AVFrame* frame) {
  AVCodecContext* codec = stream.encoder.get();
  if (const int code = avcodec_send_frame(codec, frame); code < 0) {
    container_.fail("cannot encode", code);
  }
  for (;;) {
    const int code = avcodec_receive_packet(codec, packet_.get());
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return;
    if (code < 0) container_.fail("cannot encode", code);
    // Sound stays out of this lookup, as its timestamps could equal a picture's key.
    if (&stream == &container_.picture()) {
      // Each frame lasts until the next retrace or output frame, the last one too.
      if (const auto it = durations_.find(packet_->pts); it != durations_.end()) {
        if (packet_->duration == 0) packet_->duration = it->second;
        durations_.erase(it);
      }
    }
    container_.write(stream, *packet_);
  }
}

void VideoEncoder::finish() {
  if (VideoStream* sound = container_.sound()) {
    // A frame shorter than the others may only be the encoder's last, so it goes just before the
    // null frame.
    if (!pending_samples_.empty()) send_samples(pending_samples_);
    pending_samples_.clear();
    encode(*sound, nullptr);
  }
  encode(container_.picture(), nullptr);
  container_.finish();
}

}  // namespace formats
