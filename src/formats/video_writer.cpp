#include "formats/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <fmt/format.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "formats/stale_blocks.h"
#include "formats/wav_writer.h"
#include "formats/yuv_convert.h"
#include "view/sharp_scale.h"
#include "view/view_geometry.h"

namespace formats {
namespace {

// Messages waiting for the drawing thread; beyond this the emulation waits for the encoder.
constexpr std::size_t queue_limit = 48;
// Pictures drawn and waiting for the encoder.
constexpr std::size_t frames_limit = 8;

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

std::string av_message(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;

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

struct PictureMessage {
  view::IndexedImage image;
  std::int64_t pts = 0;
  std::int64_t duration = 0;
};
struct RepeatMessage {
  std::int64_t pts = 0;
  std::int64_t duration = 0;
};
struct SamplesMessage {
  std::vector<float> samples;
};
struct EndMessage {
  bool abandon = false;
};
using Message = std::variant<PictureMessage, RepeatMessage, SamplesMessage, EndMessage>;
// From the drawing thread to the encoding one: a picture as the encoder takes it, with its
// timestamp and duration.
using EncodeItem = std::variant<FramePtr, SamplesMessage, EndMessage>;

// A bounded queue from one thread to another. The reader closes it when it stops; from then on
// a push is refused, so that a writer never waits for a reader that has gone.
template <typename T>
class Channel {
 public:
  explicit Channel(std::size_t limit) : limit_(limit) {}

  bool push(T item) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return items_.size() < limit_ || closed_; });
    if (closed_) return false;
    items_.push_back(std::move(item));
    changed_.notify_all();
    return true;
  }
  // Drops what waits and puts `item` there alone, whatever the limit: the reader takes it next.
  void replace_all(T item) {
    std::lock_guard lock(mutex_);
    items_.clear();
    items_.push_back(std::move(item));
    changed_.notify_all();
  }
  T pop() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !items_.empty(); });
    T item = std::move(items_.front());
    items_.pop_front();
    changed_.notify_all();
    return item;
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    items_.clear();
    changed_.notify_all();
  }

 private:
  std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace

VideoTimeBase video_time_base(const VideoSettings& settings) {
  if (settings.fps > 0) return {1, settings.fps};
  return {1, 25'175'000};
}

bool valid_video_size(int width, int height) {
  return width >= 16 && height >= 16 && width <= 8192 && height <= 8192 && width % 2 == 0 &&
         height % 2 == 0;
}

struct VideoWriter::Impl {
  std::filesystem::path path;
  files::OutputFiles* outputs = nullptr;
  std::filesystem::path temporary;
  VideoSettings settings;
  AVFormatContext* format = nullptr;
  CodecContextPtr video;
  CodecContextPtr audio;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  bool header_written = false;
  bool finished = false;

  // The picture as drawn (the encoding thread's own).
  std::vector<std::uint32_t> canvas;
  view::SharpScaler scaler;
  view::Rect last_view;
  std::vector<std::uint8_t> row_source;  // GIF: each output row's source row
  std::vector<std::uint16_t> column_source;
  SwsPtr converter;       // other picture formats
  FramePtr source_frame;  // the canvas, as the converter reads it
  // Pictures' frames, taken again once the encoder lets them go. A 4:2:0 or 32-bit picture is
  // drawn into the frame itself, and a frame taken again is redrawn only where the canvas
  // changed since it was drawn: its stale blocks.
  struct PoolFrame {
    FramePtr frame;
    StaleBlocks stale;
  };
  std::deque<PoolFrame> pool;
  PoolFrame* last = nullptr;                       // the frame of the last picture
  AVFrame* picture = nullptr;                      // the same, as the encoder takes it
  std::map<std::int64_t, std::int64_t> durations;  // of frames sent, by pts

  AVSampleFormat samples_format = AV_SAMPLE_FMT_NONE;
  int audio_frame_size = 0;
  std::vector<float> pending_samples;
  std::int64_t samples_sent = 0;
  std::int64_t sound_ts_offset = 0;  // added to the sound's packets, in its stream's time base
  PacketPtr packet{av_packet_alloc()};

  Channel<Message> messages{queue_limit};
  Channel<EncodeItem> frames{frames_limit};
  std::mutex failure_mutex;
  std::exception_ptr failure;  // the first failure of either thread
  std::thread drawer;
  std::thread encoder;

  ~Impl() {
    if (drawer.joinable()) {
      // What waits is abandoned with the file.
      messages.replace_all(EndMessage{true});
      drawer.join();
      frames.replace_all(EndMessage{true});
      encoder.join();
    }
    if (!finished) {
      // The encoders of an abandoned file are closed with the frames they still hold, which
      // FFmpeg would warn of beside the run's own error.
      const int level = av_log_get_level();
      av_log_set_level(AV_LOG_ERROR);
      video.reset();
      audio.reset();
      av_log_set_level(level);
    }
    close();
    if (!finished) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
    }
  }

  void close() {
    if (format != nullptr) {
      if (format->pb != nullptr) avio_closep(&format->pb);
      avformat_free_context(format);
      format = nullptr;
    }
  }

  [[noreturn]] void fail_setup(const std::string& message) const {
    throw VideoSetupError(fmt::format("{}: {}", path.string(), message));
  }

  void open() {
    // FFmpeg's warnings and errors go to stderr (why an encoder refuses its settings, say);
    // its notes on what it is doing do not.
    av_log_set_level(AV_LOG_WARNING);
    const std::string extension = path.extension().string();
    const Container* container = nullptr;
    for (const Container& c : containers) {
      std::string lower = extension;
      std::ranges::transform(lower, lower.begin(),
                             [](char ch) { return static_cast<char>(std::tolower(ch)); });
      if (c.extension == lower) container = &c;
    }
    if (container == nullptr) {
      fail_setup(fmt::format("no video format for the extension '{}' (.mp4, .webm, .mkv, .gif)",
                             extension));
    }
    if (!valid_video_size(settings.width, settings.height)) {
      fail_setup(fmt::format("a video frame of {}x{}: both sides must be even, 16 to 8192",
                             settings.width, settings.height));
    }
    if (container->format == std::string_view("gif") && settings.fps != 50 && settings.fps != 30) {
      // GIF delays are whole hundredths of a second, and browsers stretch a delay of one to
      // ten: only 50 and 30 frames a second keep their timing there.
      fail_setup("a GIF's frame delays are whole hundredths of a second: --fps 50 or 30");
    }
    if (avformat_alloc_output_context2(&format, nullptr, container->format, nullptr) < 0) {
      fail_setup(fmt::format("FFmpeg has no '{}' muxer", container->format));
    }
    open_video(settings.video_codec.empty() ? container->video_codec
                                            : settings.video_codec.c_str());
    if (container->audio_codec != nullptr) open_audio(container->audio_codec);

    try {
      temporary = outputs->add(path);
    } catch (const std::runtime_error& e) {
      throw VideoSetupError(e.what());
    }
    format->url = av_strdup(temporary.c_str());  // the mp4 muxer opens it again for faststart
    if (const int code = avio_open(&format->pb, temporary.c_str(), AVIO_FLAG_WRITE); code < 0) {
      fail_setup(fmt::format("cannot be written: {}", av_message(code)));
    }
    AVDictionary* options = nullptr;
    if (container->format == std::string_view("mp4")) {
      // The index at the front, so that a browser starts playing before it has the whole file.
      av_dict_set(&options, "movflags", "+faststart", 0);
    }
    const int code = avformat_write_header(format, &options);
    av_dict_free(&options);
    if (code < 0) fail_setup(fmt::format("cannot start the file: {}", av_message(code)));
    header_written = true;
    sound_ts_offset = muxer_leaves_codec_delay() ? opus_codec_delay() : 0;
  }

  // Matroska (and WebM) holds an encoder's priming samples (Opus's pre-skip) as the track's
  // CodecDelay, which a reader subtracts from the sound's timestamps; the muxer adds it to them.
  // libavformat before 59.31 writes the CodecDelay without adding it: the first sound packet's
  // timestamp is then negative, and the muxer shifts every stream by it instead, so the picture
  // starts that much late. There the sound's packets are moved here, as later versions do.
  bool muxer_leaves_codec_delay() const {
    const std::string_view muxer = format->oformat->name;
    return audio_stream != nullptr && (muxer == "matroska" || muxer == "webm") &&
           avformat_version() < AV_VERSION_INT(59, 31, 100);
  }

  std::int64_t opus_codec_delay() const {
    const AVCodecParameters& p = *audio_stream->codecpar;
    if (p.codec_id != AV_CODEC_ID_OPUS || p.initial_padding <= 0) return 0;
    return av_rescale_q(p.initial_padding, AVRational{1, p.sample_rate}, audio_stream->time_base);
  }

  void open_video(const char* name) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr || codec->type != AVMEDIA_TYPE_VIDEO) {
      fail_setup(fmt::format("FFmpeg here has no video encoder '{}'", name));
    }
    if (avformat_query_codec(format->oformat, codec->id, FF_COMPLIANCE_NORMAL) != 1) {
      fail_setup(fmt::format("the '{}' format cannot hold '{}'", format->oformat->name, name));
    }
    video.reset(avcodec_alloc_context3(codec));
    AVCodecContext& c = *video;
    c.width = settings.width;
    c.height = settings.height;
    c.sample_aspect_ratio = {1, 1};
    const VideoTimeBase base = video_time_base(settings);
    c.time_base = {base.num, base.den};
    // The display's own rate, 25,175,000 / (800 x 449) frames a second, or the one asked for.
    c.framerate = settings.fps > 0 ? AVRational{settings.fps, 1} : AVRational{125'875, 1'796};
    c.pix_fmt = picture_format(codec);
    if (c.pix_fmt == AV_PIX_FMT_NONE) {
      fail_setup(fmt::format("'{}' takes no picture format mode13 can give", name));
    }
    c.thread_count = settings.threads;
    c.thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (c.pix_fmt == AV_PIX_FMT_YUV420P) {
      // Limited-range BT.709, as high-definition players assume.
      c.colorspace = AVCOL_SPC_BT709;
      c.color_primaries = AVCOL_PRI_BT709;
      c.color_trc = AVCOL_TRC_BT709;
      c.color_range = AVCOL_RANGE_MPEG;
    }
    c.gop_size = settings.fps > 0 ? settings.fps * 2 : 140;
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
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
    video_stream = avformat_new_stream(format, nullptr);
    if (video_stream == nullptr) fail_setup("cannot add a video stream");
    video_stream->time_base = c.time_base;
    video_stream->avg_frame_rate = c.framerate;
    video_stream->sample_aspect_ratio = c.sample_aspect_ratio;
    if (avcodec_parameters_from_context(video_stream->codecpar, &c) < 0) {
      fail_setup("cannot describe the video stream");
    }
    canvas.assign(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height), 0);
    if (c.pix_fmt != AV_PIX_FMT_PAL8 && c.pix_fmt != AV_PIX_FMT_BGR0 &&
        c.pix_fmt != AV_PIX_FMT_BGRA && c.pix_fmt != AV_PIX_FMT_YUV420P) {
      // Slice threads of its own: converting a large frame takes as long as encoding it.
      converter.reset(sws_alloc_context());
      SwsContext* sws = converter.get();
      av_opt_set_int(sws, "srcw", c.width, 0);
      av_opt_set_int(sws, "srch", c.height, 0);
      av_opt_set_int(sws, "src_format", AV_PIX_FMT_BGRA, 0);
      av_opt_set_int(sws, "dstw", c.width, 0);
      av_opt_set_int(sws, "dsth", c.height, 0);
      av_opt_set_int(sws, "dst_format", c.pix_fmt, 0);
      av_opt_set_int(sws, "sws_flags", SWS_POINT, 0);
      av_opt_set_int(sws, "threads", settings.threads > 0 ? settings.threads : 4, 0);
      if (sws_init_context(sws, nullptr, nullptr) < 0) {
        fail_setup("cannot convert pictures for the encoder");
      }
      source_frame.reset(av_frame_alloc());
      source_frame->format = AV_PIX_FMT_BGRA;
      source_frame->width = c.width;
      source_frame->height = c.height;
      source_frame->data[0] = reinterpret_cast<std::uint8_t*>(canvas.data());
      source_frame->linesize[0] = c.width * 4;
    }
  }

  void open_audio(const char* name) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (codec == nullptr) fail_setup(fmt::format("FFmpeg here has no audio encoder '{}'", name));
    samples_format = sample_format(codec);
    if (samples_format == AV_SAMPLE_FMT_NONE || !takes_rate(codec, settings.sample_rate)) {
      fail_setup(fmt::format("'{}' does not take {} Hz samples", name, settings.sample_rate));
    }
    audio.reset(avcodec_alloc_context3(codec));
    AVCodecContext& c = *audio;
    c.sample_rate = settings.sample_rate;
    c.sample_fmt = samples_format;
    c.time_base = {1, settings.sample_rate};
    av_channel_layout_default(&c.ch_layout, 1);
    if (codec->id == AV_CODEC_ID_AAC) c.bit_rate = 160'000;
    if (codec->id == AV_CODEC_ID_OPUS) c.bit_rate = 128'000;
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
      c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (const int code = avcodec_open2(&c, codec, nullptr); code < 0) {
      fail_setup(fmt::format("cannot open '{}': {}", name, av_message(code)));
    }
    audio_frame_size =
        (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) != 0 || c.frame_size <= 0
            ? 4'096
            : c.frame_size;
    audio_stream = avformat_new_stream(format, nullptr);
    if (audio_stream == nullptr) fail_setup("cannot add a sound stream");
    audio_stream->time_base = c.time_base;
    if (avcodec_parameters_from_context(audio_stream->codecpar, &c) < 0) {
      fail_setup("cannot describe the sound stream");
    }
  }

  // ---- the main thread's side ----

  void start() {
    drawer = std::thread([this] { run_drawing(); });
    encoder = std::thread([this] { run_encoding(); });
  }

  void push(Message message) {
    if (!messages.push(std::move(message))) rethrow_failure();
  }

  void rethrow_failure() {
    std::lock_guard lock(failure_mutex);
    if (failure) std::rethrow_exception(failure);
    throw std::runtime_error(fmt::format("{}: the encoder stopped", path.string()));
  }

  void record_failure() {
    std::lock_guard lock(failure_mutex);
    if (!failure) failure = std::current_exception();
  }

  // ---- the drawing thread: pictures scaled and converted for the encoder ----

  void run_drawing() {
    pthread_setname_np(pthread_self(), "mode13-draw");
    try {
      for (bool going = true; going;) {
        Message message = messages.pop();
        if (auto* end = std::get_if<EndMessage>(&message)) {
          if (end->abandon) {
            frames.replace_all(*end);
          } else {
            frames.push(*end);
          }
          break;
        }
        if (auto* p = std::get_if<PictureMessage>(&message)) {
          draw(p->image);
          going = frames.push(timed_picture(p->pts, p->duration));
        } else if (auto* r = std::get_if<RepeatMessage>(&message)) {
          going = picture == nullptr || frames.push(timed_picture(r->pts, r->duration));
        } else if (auto* samples = std::get_if<SamplesMessage>(&message)) {
          going = frames.push(std::move(*samples));
        }
      }
    } catch (...) {
      record_failure();
      frames.replace_all(EndMessage{true});
    }
    messages.close();
  }

  // The last picture drawn, as a frame of its own (sharing its pixels) with its timestamp.
  FramePtr timed_picture(std::int64_t pts, std::int64_t duration) const {
    FramePtr frame(av_frame_clone(picture));
    if (frame == nullptr) throw std::runtime_error(fmt::format("{}: out of memory", path.string()));
    frame->pts = pts;
    frame->pkt_duration = duration;
    return frame;
  }

  // ---- the encoding thread: encoders and muxer ----

  void run_encoding() {
    pthread_setname_np(pthread_self(), "mode13-encode");
    try {
      for (;;) {
        EncodeItem item = frames.pop();
        if (auto* end = std::get_if<EndMessage>(&item)) {
          if (!end->abandon) finish_file();
          break;
        }
        if (auto* frame = std::get_if<FramePtr>(&item)) {
          durations[(*frame)->pts] = (*frame)->pkt_duration;
          encode(video.get(), frame->get(), video_stream);
        } else if (auto* samples = std::get_if<SamplesMessage>(&item)) {
          take_samples(samples->samples);
        }
      }
    } catch (...) {
      record_failure();
    }
    frames.close();
  }

  [[noreturn]] void fail(const std::string& what, int code) const {
    throw std::runtime_error(fmt::format("{}: {}: {}", path.string(), what, av_message(code)));
  }

  void draw(const view::IndexedImage& image) {
    const int width = video->width;
    const int height = video->height;
    const view::ViewGeometry g =
        view::view_geometry(image.width, image.height, view::Aspect::four_by_three, width, height);
    if (g.view != last_view) {
      std::ranges::fill(canvas, 0xFF000000u);
      last_view = g.view;
      scaler.invalidate();
      for (PoolFrame& f : pool) f.stale.mark_all();
    }
    if (video->pix_fmt == AV_PIX_FMT_PAL8) {
      PoolFrame& frame = free_frame();
      draw_indexed(image, g.view, *frame.frame);
      picture_is(frame);
      return;
    }
    const std::size_t first = static_cast<std::size_t>(g.view.y) * static_cast<std::size_t>(width) +
                              static_cast<std::size_t>(g.view.x);
    const std::size_t length =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(g.view.height - 1) +
        static_cast<std::size_t>(g.view.width);
    const std::vector<view::ViewRect>& changed =
        scaler.update(image.pixels, image.width, image.height, image.palette,
                      std::span(canvas).subspan(first, length), g.view.width, g.view.height, width);
    if (converter != nullptr) {
      PoolFrame& frame = free_frame();
      if (const int code = sws_scale_frame(converter.get(), frame.frame.get(), source_frame.get());
          code < 0) {
        fail("cannot convert a picture", code);
      }
      picture_is(frame);
      return;
    }
    for (PoolFrame& f : pool) {
      for (const view::ViewRect& r : changed) {
        f.stale.mark(
            {g.view.x + r.left, g.view.y + r.top, g.view.x + r.right, g.view.y + r.bottom});
      }
    }
    PoolFrame& frame = free_frame();
    if (video->pix_fmt == AV_PIX_FMT_YUV420P) {
      draw_yuv(frame);
    } else {
      for (const PixelRect& r : frame.stale.rects()) copy_canvas(r, *frame.frame);
    }
    frame.stale.clear();
    picture_is(frame);
  }

  void picture_is(PoolFrame& frame) {
    last = &frame;
    picture = frame.frame.get();
  }

  // Redraws the frame's stale blocks: those the last picture's frame holds as they are now are
  // copied from it, the rest converted from the canvas.
  void draw_yuv(PoolFrame& frame) const {
    const int width = video->width;
    const int height = video->height;
    StaleBlocks convert = frame.stale;
    if (last != nullptr && last != &frame) {
      for (const PixelRect& r : frame.stale.without(last->stale).rects()) {
        copy_yuv(r, *last->frame, *frame.frame);
      }
      convert = frame.stale & last->stale;
    }
    AVFrame& f = *frame.frame;
    const YuvPlanes planes{.y = {f.data[0], static_cast<std::size_t>(f.linesize[0]) *
                                                static_cast<std::size_t>(height)},
                           .u = {f.data[1], static_cast<std::size_t>(f.linesize[1]) *
                                                static_cast<std::size_t>(height / 2)},
                           .v = {f.data[2], static_cast<std::size_t>(f.linesize[2]) *
                                                static_cast<std::size_t>(height / 2)},
                           .luma_stride = f.linesize[0],
                           .chroma_stride = f.linesize[1]};
    for (const PixelRect& r : convert.rects()) {
      to_yuv420(canvas, width, height, r.left, r.top, r.right, r.bottom, planes);
    }
  }

  // A rectangle of whole 2x2 blocks from one 4:2:0 frame to another.
  static void copy_yuv(const PixelRect& r, const AVFrame& from, AVFrame& to) {
    for (int p = 0; p < 3; ++p) {
      const int shift = p == 0 ? 0 : 1;
      const auto bytes = static_cast<std::size_t>((r.right - r.left) >> shift);
      for (int y = r.top >> shift; y < r.bottom >> shift; ++y) {
        std::memcpy(
            to.data[p] + static_cast<std::ptrdiff_t>(y) * to.linesize[p] + (r.left >> shift),
            from.data[p] + static_cast<std::ptrdiff_t>(y) * from.linesize[p] + (r.left >> shift),
            bytes);
      }
    }
  }

  // A rectangle of the canvas into a frame of 32-bit pixels.
  void copy_canvas(const PixelRect& r, AVFrame& to) const {
    const auto width = static_cast<std::size_t>(video->width);
    for (int y = r.top; y < r.bottom; ++y) {
      std::memcpy(
          to.data[0] + static_cast<std::ptrdiff_t>(y) * to.linesize[0] + 4 * r.left,
          canvas.data() + static_cast<std::size_t>(y) * width + static_cast<std::size_t>(r.left),
          4 * static_cast<std::size_t>(r.right - r.left));
    }
  }

  // A frame of the pool that the encoder holds no more, the one with the fewest stale blocks,
  // or a new one. Reusing them spares the host the page faults of a fresh frame buffer for
  // every picture, and the conversion of what did not change.
  PoolFrame& free_frame() {
    PoolFrame* best = nullptr;
    std::size_t best_stale = 0;
    for (PoolFrame& f : pool) {
      if (av_frame_is_writable(f.frame.get()) == 0) continue;
      const std::size_t stale = f.stale.count();
      if (best == nullptr || stale < best_stale) {
        best = &f;
        best_stale = stale;
      }
    }
    if (best != nullptr) return *best;
    FramePtr frame(av_frame_alloc());
    frame->format = video->pix_fmt;
    frame->width = video->width;
    frame->height = video->height;
    if (const int code = av_frame_get_buffer(frame.get(), 0); code < 0) {
      fail("cannot make a picture", code);
    }
    pool.push_back({std::move(frame), StaleBlocks(video->width, video->height)});
    return pool.back();
  }

  // Each output pixel the emulated pixel its centre falls in; outside the view the palette's
  // darkest colour (the DAC may hold no black). The frame's palette holds every colour once:
  // FFmpeg's GIF encoder folds equal entries together but maps only the first of them, so a
  // pixel of a repeated colour (the DAC has many) would come out as entry 0. Its unused
  // entries are colours the DAC does not hold, for the same reason.
  static void draw_indexed(const view::IndexedImage& image, const view::Rect& view,
                           AVFrame& frame) {
    auto* palette = reinterpret_cast<std::uint32_t*>(frame.data[1]);
    std::array<std::uint8_t, 256> entry_of{};  // the frame's entry for each DAC entry
    std::size_t colours = 0;
    std::size_t darkest = 0;
    int darkest_sum = 3 * 255 + 1;
    for (std::size_t i = 0; i < 256; ++i) {
      const view::Rgb8 c = image.palette[i];
      const std::uint32_t argb =
          0xFF000000u | (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2];
      std::size_t e = 0;
      while (e < colours && palette[e] != argb) ++e;
      if (e == colours) palette[colours++] = argb;
      entry_of[i] = static_cast<std::uint8_t>(e);
      const int sum = c[0] + c[1] + c[2];
      if (sum < darkest_sum) {
        darkest_sum = sum;
        darkest = i;
      }
    }
    for (std::uint32_t spare = 0xFF000000u; colours < 256; ++spare) {
      if (std::find(palette, palette + colours, spare) == palette + colours) {
        palette[colours++] = spare;
      }
    }
    std::vector<int> columns(static_cast<std::size_t>(std::max(view.width, 0)));
    for (int o = 0; o < view.width; ++o) {
      columns[static_cast<std::size_t>(o)] = static_cast<int>(
          (2 * static_cast<std::int64_t>(o) + 1) * image.width / (2 * std::int64_t{view.width}));
    }
    for (int y = 0; y < frame.height; ++y) {
      std::uint8_t* row = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
      std::memset(row, entry_of[darkest], static_cast<std::size_t>(frame.width));
      if (y < view.y || y >= view.y + view.height) continue;
      const auto source_y =
          static_cast<std::size_t>((2 * static_cast<std::int64_t>(y - view.y) + 1) * image.height /
                                   (2 * std::int64_t{view.height}));
      const std::uint8_t* source =
          image.pixels.data() + source_y * static_cast<std::size_t>(image.width);
      for (int o = 0; o < view.width; ++o) {
        row[view.x + o] = entry_of[source[columns[static_cast<std::size_t>(o)]]];
      }
    }
  }

  void take_samples(const std::vector<float>& samples) {
    if (audio == nullptr) return;
    pending_samples.insert(pending_samples.end(), samples.begin(), samples.end());
    std::size_t used = 0;
    while (pending_samples.size() - used >= static_cast<std::size_t>(audio_frame_size)) {
      send_samples(
          std::span(pending_samples).subspan(used, static_cast<std::size_t>(audio_frame_size)));
      used += static_cast<std::size_t>(audio_frame_size);
    }
    pending_samples.erase(pending_samples.begin(),
                          pending_samples.begin() + static_cast<std::ptrdiff_t>(used));
  }

  void send_samples(std::span<const float> samples) {
    FramePtr frame(av_frame_alloc());
    frame->format = samples_format;
    frame->sample_rate = settings.sample_rate;
    frame->nb_samples = static_cast<int>(samples.size());
    if (av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout) < 0 ||
        av_frame_get_buffer(frame.get(), 0) < 0) {
      throw std::runtime_error(fmt::format("{}: cannot make a sound frame", path.string()));
    }
    switch (samples_format) {
      case AV_SAMPLE_FMT_FLT:
      case AV_SAMPLE_FMT_FLTP:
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
    frame->pts = samples_sent;
    samples_sent += frame->nb_samples;
    encode(audio.get(), frame.get(), audio_stream);
  }

  // Sends a frame (nullptr: the end) and writes every packet the encoder gives back.
  void encode(AVCodecContext* codec, AVFrame* frame, AVStream* stream) {
    if (const int code = avcodec_send_frame(codec, frame); code < 0) fail("cannot encode", code);
    for (;;) {
      const int code = avcodec_receive_packet(codec, packet.get());
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return;
      if (code < 0) fail("cannot encode", code);
      if (codec == video.get()) {
        // Each frame lasts until the next retrace or output frame, the last one too.
        if (const auto it = durations.find(packet->pts); it != durations.end()) {
          if (packet->duration == 0) packet->duration = it->second;
          durations.erase(it);
        }
      }
      av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
      if (stream == audio_stream && sound_ts_offset != 0) {
        packet->pts += sound_ts_offset;
        packet->dts += sound_ts_offset;
      }
      packet->stream_index = stream->index;
      if (const int written = av_interleaved_write_frame(format, packet.get()); written < 0) {
        fail("cannot be written", written);
      }
    }
  }

  void finish_file() {
    if (audio != nullptr) {
      if (!pending_samples.empty()) send_samples(pending_samples);
      pending_samples.clear();
      encode(audio.get(), nullptr, audio_stream);
    }
    encode(video.get(), nullptr, video_stream);
    if (const int code = av_write_trailer(format); code < 0) fail("cannot be finished", code);
    if (const int code = avio_closep(&format->pb); code < 0) fail("cannot be written", code);
  }
};

VideoWriter::VideoWriter(const std::filesystem::path& path, const VideoSettings& settings,
                         files::OutputFiles& outputs)
    : impl_(std::make_unique<Impl>()) {
  impl_->path = path;
  impl_->outputs = &outputs;
  impl_->settings = settings;
  impl_->open();
  impl_->start();
}

VideoWriter::~VideoWriter() = default;

bool VideoWriter::has_sound() const {
  return impl_->audio != nullptr;
}

void VideoWriter::add_picture(const view::IndexedImage& image, std::int64_t pts,
                              std::int64_t duration) {
  impl_->push(PictureMessage{image, pts, duration});
  ++frames_added_;
}

void VideoWriter::repeat_picture(std::int64_t pts, std::int64_t duration) {
  impl_->push(RepeatMessage{pts, duration});
  ++frames_added_;
}

void VideoWriter::add_samples(std::span<const float> samples) {
  if (impl_->audio == nullptr || samples.empty()) return;
  impl_->push(SamplesMessage{{samples.begin(), samples.end()}});
}

void VideoWriter::finish() {
  impl_->push(EndMessage{false});
  // Both threads end after the end message, or on a failure.
  impl_->drawer.join();
  impl_->encoder.join();
  {
    std::lock_guard lock(impl_->failure_mutex);
    if (impl_->failure) std::rethrow_exception(impl_->failure);
  }
  impl_->close();
  impl_->finished = true;
}

}  // namespace formats
