#include "formats/video_container.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace formats {
namespace {

struct Container {
  std::string_view extension;
  const char* format;       // FFmpeg's muxer
  const char* video_codec;  // its encoder
  const char* audio_codec;  // nullptr: no sound
};

constexpr Container containers[] = {
    {".mp4", "mp4", "libx264", "aac"},
    {".webm", "webm", "libvpx-vp9", "libopus"},
    {".mkv", "matroska", "ffv1", "flac"},
    {".gif", "gif", "gif", nullptr},
};

bool supports(const AVPixelFormat* list, AVPixelFormat format) {
  if (list == nullptr) return false;
  for (; *list != AV_PIX_FMT_NONE; ++list) {
    if (*list == format) return true;
  }
  return false;
}

// The encoder's picture format: 4:2:0 where it has it (what every player decodes), else the
// one nearest to the 32-bit pixels the scaling gives (lossless codecs take those as they are).
AVPixelFormat picture_format(const AVCodec* codec) {
  if (codec->id == AV_CODEC_ID_GIF) return AV_PIX_FMT_PAL8;
  if (codec->id == AV_CODEC_ID_FFV1 && supports(codec->pix_fmts, AV_PIX_FMT_BGR0)) {
    return AV_PIX_FMT_BGR0;
  }
  if (supports(codec->pix_fmts, AV_PIX_FMT_YUV420P)) return AV_PIX_FMT_YUV420P;
  if (codec->pix_fmts == nullptr) return AV_PIX_FMT_YUV420P;
  return avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, AV_PIX_FMT_BGRA, 0, nullptr);
}

AVSampleFormat sample_format(const AVCodec* codec) {
  // Formats the samples go into without resampling: floats as they are, integers rounded as
  // the WAV file rounds them.
  constexpr AVSampleFormat preferred[] = {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_FLT,
                                          AV_SAMPLE_FMT_S16,  AV_SAMPLE_FMT_S16P,
                                          AV_SAMPLE_FMT_S32,  AV_SAMPLE_FMT_S32P};
  if (codec->sample_fmts == nullptr) return AV_SAMPLE_FMT_FLT;
  for (const AVSampleFormat format : preferred) {
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
      if (*f == format) return format;
    }
  }
  return AV_SAMPLE_FMT_NONE;
}

bool takes_rate(const AVCodec* codec, int rate) {
  if (codec->supported_samplerates == nullptr) return true;
  for (const int* r = codec->supported_samplerates; *r != 0; ++r) {
    if (*r == rate) return true;
  }
  return false;
}

}  // namespace

VideoContainer::VideoContainer(const std::filesystem::path& path, const VideoSettings& settings,
                               files::OutputFiles& outputs)
    : path_(path), settings_(settings) {
  try {
    open(outputs);
  } catch (...) {
    abandon();
    throw;
  }
}

void VideoContainer::open(files::OutputFiles& outputs) {
  // FFmpeg's warnings and errors go to stderr (why an encoder refuses its settings, say);
  // its notes on what it is doing do not.
  av_log_set_level(AV_LOG_WARNING);
  const std::string extension = path_.extension().string();
  const Container* container = nullptr;
  for (const Container& c : containers) {
    std::string lower = extension;
    std::ranges::transform(lower, lower.begin(),
                           [](char ch) { return static_cast<char>(std::tolower(ch)); });
    if (c.extension == lower) container = &c;
  }
  if (container == nullptr) {
    fail_setup(
        fmt::format("no video format for the extension '{}' (.mp4, .webm, .mkv, .gif)", extension));
  }
  if (!valid_video_size(settings_.width, settings_.height)) {
    fail_setup(fmt::format("a video frame of {}x{}: both sides must be even, 16 to 8192",
                           settings_.width, settings_.height));
  }
  if (container->format == std::string_view("gif") && settings_.fps != 50 && settings_.fps != 30) {
    // GIF delays are whole hundredths of a second, and browsers stretch a delay of one to
    // ten: only 50 and 30 frames a second keep their timing there.
    fail_setup("a GIF's frame delays are whole hundredths of a second: --fps 50 or 30");
  }
  if (avformat_alloc_output_context2(&format_, nullptr, container->format, nullptr) < 0) {
    fail_setup(fmt::format("FFmpeg has no '{}' muxer", container->format));
  }
  open_picture(settings_.video_codec.empty() ? container->video_codec
                                             : settings_.video_codec.c_str());
  if (container->audio_codec != nullptr) open_sound(container->audio_codec);

  try {
    temporary_ = outputs.add(path_);
  } catch (const std::runtime_error& e) {
    throw VideoSetupError(e.what());
  }
  format_->url = av_strdup(temporary_.c_str());  // the mp4 muxer opens it again for faststart
  if (const int code = avio_open(&format_->pb, temporary_.c_str(), AVIO_FLAG_WRITE); code < 0) {
    fail_setup(fmt::format("cannot be written: {}", av_message(code)));
  }
  AVDictionary* options = nullptr;
  if (container->format == std::string_view("mp4")) {
    // The index at the front, so that a browser starts playing before it has the whole file.
    av_dict_set(&options, "movflags", "+faststart", 0);
  }
  const int code = avformat_write_header(format_, &options);
  av_dict_free(&options);
  if (code < 0) fail_setup(fmt::format("cannot start the file: {}", av_message(code)));
  sound_.ts_offset = muxer_leaves_codec_delay() ? opus_codec_delay() : 0;
}

VideoContainer::~VideoContainer() {
  abandon();
}

void VideoContainer::abandon() {
  if (!finished_) {
    // The encoders of an abandoned file are closed with the frames they still hold, which
    // FFmpeg would warn of beside the run's own error.
    const int level = av_log_get_level();
    av_log_set_level(AV_LOG_ERROR);
    picture_.encoder.reset();
    sound_.encoder.reset();
    av_log_set_level(level);
  }
  close();
  if (!finished_) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
  }
}

void VideoContainer::close() {
  if (format_ != nullptr) {
    if (format_->pb != nullptr) avio_closep(&format_->pb);
    avformat_free_context(format_);
    format_ = nullptr;
  }
}

void VideoContainer::fail_setup(const std::string& message) const {
  throw VideoSetupError(fmt::format("{}: {}", path_.string(), message));
}

void VideoContainer::fail(const std::string& what, int code) const {
  throw std::runtime_error(fmt::format("{}: {}: {}", path_.string(), what, av_message(code)));
}

// Matroska (and WebM) holds an encoder's priming samples (Opus's pre-skip) as the track's
// CodecDelay, which a reader subtracts from the sound's timestamps; the muxer adds it to them.
// libavformat before 59.31 writes the CodecDelay without adding it: the first sound packet's
// timestamp is then negative, and the muxer shifts every stream by it instead, so the picture
// starts that much late. There the sound's packets are moved here, as later versions do.
bool VideoContainer::muxer_leaves_codec_delay() const {
  const std::string_view muxer = format_->oformat->name;
  return sound_.stream != nullptr && (muxer == "matroska" || muxer == "webm") &&
         avformat_version() < AV_VERSION_INT(59, 31, 100);
}

std::int64_t VideoContainer::opus_codec_delay() const {
  const AVCodecParameters& p = *sound_.stream->codecpar;
  if (p.codec_id != AV_CODEC_ID_OPUS || p.initial_padding <= 0) return 0;
  return av_rescale_q(p.initial_padding, AVRational{1, p.sample_rate}, sound_.stream->time_base);
}

void VideoContainer::open_picture(const char* name) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (codec == nullptr || codec->type != AVMEDIA_TYPE_VIDEO) {
    fail_setup(fmt::format("FFmpeg here has no video encoder '{}'", name));
  }
  if (avformat_query_codec(format_->oformat, codec->id, FF_COMPLIANCE_NORMAL) != 1) {
    fail_setup(fmt::format("the '{}' format cannot hold '{}'", format_->oformat->name, name));
  }
  picture_.encoder.reset(avcodec_alloc_context3(codec));
  AVCodecContext& c = *picture_.encoder;
  c.width = settings_.width;
  c.height = settings_.height;
  c.sample_aspect_ratio = {1, 1};
  const VideoTimeBase base = video_time_base(settings_);
  c.time_base = {base.num, base.den};
  // The display's own rate, 25,175,000 / (800 x 449) frames a second, or the one asked for.
  c.framerate = settings_.fps > 0 ? AVRational{settings_.fps, 1} : AVRational{125'875, 1'796};
  c.pix_fmt = picture_format(codec);
  if (c.pix_fmt == AV_PIX_FMT_NONE) {
    fail_setup(fmt::format("'{}' takes no picture format mode13 can give", name));
  }
  c.thread_count = settings_.threads;
  c.thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if (c.pix_fmt == AV_PIX_FMT_YUV420P) {
    // Limited-range BT.709, as high-definition players assume.
    c.colorspace = AVCOL_SPC_BT709;
    c.color_primaries = AVCOL_PRI_BT709;
    c.color_trc = AVCOL_TRC_BT709;
    c.color_range = AVCOL_RANGE_MPEG;
  }
  c.gop_size = settings_.fps > 0 ? settings_.fps * 2 : 140;
  if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
    c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  AVDictionary* options = nullptr;
  switch (codec->id) {
    case AV_CODEC_ID_H264:
      // x264's fastest preset: at 1440x1080 the encoder's work is most of a render's, and
      // the intros' flat areas and hard edges keep their look at this quality.
      av_dict_set(&options, "preset", "ultrafast", 0);
      av_dict_set(&options, "crf", "18", 0);
      break;
    case AV_CODEC_ID_VP9:
      // Constant quality at the encoder's fastest settings: without them VP9 runs far
      // slower than the emulation.
      c.bit_rate = 0;
      av_dict_set(&options, "crf", "32", 0);
      av_dict_set(&options, "deadline", "realtime", 0);
      av_dict_set(&options, "cpu-used", "8", 0);
      av_dict_set(&options, "row-mt", "1", 0);
      break;
    case AV_CODEC_ID_FFV1:
      av_dict_set(&options, "level", "3", 0);
      av_dict_set(&options, "slices", "16", 0);
      break;
    case AV_CODEC_ID_HEVC:
      // x265 writes its own log to stderr, twenty lines of notes a file.
      if (std::string_view(codec->name) == "libx265") {
        av_dict_set(&options, "x265-params", "log-level=warning", 0);
      }
      break;
    case AV_CODEC_ID_AV1:
      // So does SVT-AV1, which takes its level from the environment only: 2 is warnings.
      if (std::string_view(codec->name) == "libsvtav1") setenv("SVT_LOG", "2", 0);
      break;
    case AV_CODEC_ID_GIF:
      // Every frame whole: a frame that left pixels transparent would show the previous
      // frame's colours through it, and its palette may have changed since.
      av_dict_set(&options, "gifflags", "0", 0);
      break;
    default:
      break;
  }
  const int code = avcodec_open2(&c, codec, &options);
  av_dict_free(&options);
  if (code < 0) fail_setup(fmt::format("cannot open '{}': {}", name, av_message(code)));
  picture_.stream = avformat_new_stream(format_, nullptr);
  if (picture_.stream == nullptr) fail_setup("cannot add a video stream");
  picture_.stream->time_base = c.time_base;
  picture_.stream->avg_frame_rate = c.framerate;
  picture_.stream->sample_aspect_ratio = c.sample_aspect_ratio;
  if (avcodec_parameters_from_context(picture_.stream->codecpar, &c) < 0) {
    fail_setup("cannot describe the video stream");
  }
}

void VideoContainer::open_sound(const char* name) {
  const AVCodec* codec = avcodec_find_encoder_by_name(name);
  if (codec == nullptr) fail_setup(fmt::format("FFmpeg here has no audio encoder '{}'", name));
  const AVSampleFormat samples_format = sample_format(codec);
  if (samples_format == AV_SAMPLE_FMT_NONE || !takes_rate(codec, settings_.sample_rate)) {
    fail_setup(fmt::format("'{}' does not take {} Hz samples", name, settings_.sample_rate));
  }
  sound_.encoder.reset(avcodec_alloc_context3(codec));
  AVCodecContext& c = *sound_.encoder;
  c.sample_rate = settings_.sample_rate;
  c.sample_fmt = samples_format;
  c.time_base = {1, settings_.sample_rate};
  av_channel_layout_default(&c.ch_layout, 1);
  if (codec->id == AV_CODEC_ID_AAC) c.bit_rate = 160'000;
  if (codec->id == AV_CODEC_ID_OPUS) c.bit_rate = 128'000;
  if ((format_->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
    c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  if (const int code = avcodec_open2(&c, codec, nullptr); code < 0) {
    fail_setup(fmt::format("cannot open '{}': {}", name, av_message(code)));
  }
  sound_.frame_samples =
      (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0 || c.frame_size <= 0
          ? 4'096
          : c.frame_size;
  sound_.stream = avformat_new_stream(format_, nullptr);
  if (sound_.stream == nullptr) fail_setup("cannot add a sound stream");
  sound_.stream->time_base = c.time_base;
  if (!settings_.sound_comment.empty()) {
    // Matroska keeps a track's name and any tag; MP4 names a track by its handler.
    const char* const comment = settings_.sound_comment.c_str();
    av_dict_set(&sound_.stream->metadata, "title", comment, 0);
    av_dict_set(&sound_.stream->metadata, "comment", comment, 0);
    if (format_->oformat->name == std::string_view("mp4")) {
      av_dict_set(&sound_.stream->metadata, "handler_name", comment, 0);
    }
  }
  if (avcodec_parameters_from_context(sound_.stream->codecpar, &c) < 0) {
    fail_setup("cannot describe the sound stream");
  }
}

void VideoContainer::write(VideoStream& stream, AVPacket& packet) {
  av_packet_rescale_ts(&packet, stream.encoder->time_base, stream.stream->time_base);
  if (stream.ts_offset != 0) {
    packet.pts += stream.ts_offset;
    packet.dts += stream.ts_offset;
  }
  packet.stream_index = stream.stream->index;
  if (const int written = av_interleaved_write_frame(format_, &packet); written < 0) {
    fail("cannot be written", written);
  }
}

void VideoContainer::finish() {
  if (const int code = av_write_trailer(format_); code < 0) fail("cannot be finished", code);
  if (const int code = avio_closep(&format_->pb); code < 0) fail("cannot be written", code);
  close();
  finished_ = true;
}

}  // namespace formats
