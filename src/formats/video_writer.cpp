#include "formats/video_writer.h"

#include <fmt/format.h>
#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

#include "formats/video_container.h"
#include "formats/video_encoder.h"
#include "formats/video_picture.h"

namespace formats {
namespace {

// Messages waiting for the drawing thread; beyond this the emulation waits for the encoder.
constexpr std::size_t queue_limit = 48;
// Pictures drawn and waiting for the encoder.
constexpr std::size_t frames_limit = 8;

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

// The three stages, the drawing and the encoding thread between them, and the bounded queues
// that feed them.
struct VideoWriter::Impl {
  Impl(const std::filesystem::path& path, const VideoSettings& settings,
       files::OutputFiles& outputs)
      : container(path, settings, outputs),
        picture(*container.picture().encoder, settings.threads, path),
        encoder(container, settings.sample_rate) {}

  ~Impl() {
    if (drawer.joinable()) {
      // What waits is abandoned with the file.
      messages.replace_all(EndMessage{true});
      drawer.join();
      frames.replace_all(EndMessage{true});
      encoder_thread.join();
    }
  }

  VideoContainer container;
  VideoPicture picture;  // the drawing thread's
  VideoEncoder encoder;  // the encoding thread's

  Channel<Message> messages{queue_limit};
  Channel<EncodeItem> frames{frames_limit};
  std::mutex failure_mutex;
  std::exception_ptr failure;  // the first failure of either thread
  std::thread drawer;
  std::thread encoder_thread;

  // ---- the main thread's side ----

  void start() {
    drawer = std::thread([this] { run_drawing(); });
    encoder_thread = std::thread([this] { run_encoding(); });
  }

  void push(Message message) {
    if (!messages.push(std::move(message))) rethrow_failure();
  }

  void rethrow_failure() {
    std::lock_guard lock(failure_mutex);
    if (failure) std::rethrow_exception(failure);
    throw std::runtime_error(fmt::format("{}: the encoder stopped", container.path().string()));
  }

  void record_failure() {
    std::lock_guard lock(failure_mutex);
    if (!failure) failure = std::current_exception();
  }

  // ---- the drawing thread: the picture stage ----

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
          picture.draw(p->image);
          going = frames.push(picture.timed(p->pts, p->duration));
        } else if (auto* r = std::get_if<RepeatMessage>(&message)) {
          going = !picture.drawn() || frames.push(picture.timed(r->pts, r->duration));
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

  // ---- the encoding thread: the encode-and-mux stage ----

  void run_encoding() {
    pthread_setname_np(pthread_self(), "mode13-encode");
    try {
      for (;;) {
        EncodeItem item = frames.pop();
        if (auto* end = std::get_if<EndMessage>(&item)) {
          if (!end->abandon) encoder.finish();
          break;
        }
        if (auto* frame = std::get_if<FramePtr>(&item)) {
          encoder.picture(**frame);
        } else if (auto* samples = std::get_if<SamplesMessage>(&item)) {
          encoder.samples(samples->samples);
        }
      }
    } catch (...) {
      record_failure();
    }
    frames.close();
  }
};

VideoWriter::VideoWriter(const std::filesystem::path& path, const VideoSettings& settings,
                         files::OutputFiles& outputs)
    : impl_(std::make_unique<Impl>(path, settings, outputs)) {
  impl_->start();
}

VideoWriter::~VideoWriter() = default;

bool VideoWriter::has_sound() const {
  return impl_->container.sound() != nullptr;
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
  if (!has_sound() || samples.empty()) return;
  impl_->push(SamplesMessage{{samples.begin(), samples.end()}});
}

void VideoWriter::finish() {
  impl_->push(EndMessage{false});
  // Both threads end after the end message, or on a failure.
  impl_->drawer.join();
  impl_->encoder_thread.join();
  std::lock_guard lock(impl_->failure_mutex);
  if (impl_->failure) std::rethrow_exception(impl_->failure);
}

}  // namespace formats
