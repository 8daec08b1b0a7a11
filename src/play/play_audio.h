#pragma once
// The play window's sound: the speaker's samples (sound::sample_rate) to the host's default SDL
// audio device through a SampleQueue. The run pushes once a retrace, a retrace ahead of the wall
// clock; the device takes them a short fixed time after they are due.

#include <SDL.h>

#include <cstdint>
#include <span>

#include "play/sample_queue.h"
#include "sound/sample_rate.h"

namespace play {

struct AudioStats {
  std::uint64_t underruns = 0;  // device periods the queue could not fill
  // The time a sample waits before it is heard: the queue before a push and the device's own
  // buffer, after the first two seconds.
  double max_latency_ms = 0;
  double mean_latency_ms = 0;
  double rate_ppm = 0;  // the last correction of the sample rate
};

class PlayAudio {
 public:
  // The device takes samples in periods of this many (10.7 ms): a device thread that wakes
  // 94 times a second, not 188, costs half as much.
  static constexpr int device_period = 512;
  // What the queue should hold just before a push (16 ms): in steady play it then holds
  // between about a period and two, so the device may take a whole period before a late push
  // without running dry, and a sample waits at most about 34 ms with the device's buffer.
  static constexpr int target_queue = 768;

  // Opens the default device at sound::sample_rate, mono, and starts it (in silence); throws
  // std::runtime_error with SDL's reason when there is none. `volume` is 0..100.
  explicit PlayAudio(int volume);
  ~PlayAudio();
  PlayAudio(const PlayAudio&) = delete;
  PlayAudio& operator=(const PlayAudio&) = delete;

  // The run's next samples, in order.
  void push(std::span<const float> samples);
  // The run has ended: lets the queue play out, for at most `limit_ms`.
  void drain(int limit_ms);
  AudioStats stats() const;

 private:
  static void callback(void* self, Uint8* stream, int bytes);

  SDL_AudioDeviceID device_ = 0;
  SampleQueue queue_;
  int device_buffer_ = device_period;
};

}  // namespace play
