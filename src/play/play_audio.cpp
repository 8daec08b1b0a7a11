#include "play/play_audio.h"

#include <algorithm>
#include <stdexcept>

namespace play {
namespace {

// The device lock keeps the device thread out of the queue.
class DeviceLock {
 public:
  explicit DeviceLock(SDL_AudioDeviceID device) : device_(device) { SDL_LockAudioDevice(device); }
  ~DeviceLock() { SDL_UnlockAudioDevice(device_); }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;

 private:
  SDL_AudioDeviceID device_;
};

double to_ms(double samples) {
  return 1000.0 * samples / sound::sample_rate;
}

}  // namespace

PlayAudio::PlayAudio(int volume)
    : queue_(target_queue, device_period, static_cast<float>(std::clamp(volume, 0, 100)) / 100.0f) {
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(sound::sample_rate);
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = device_period;
  want.callback = &PlayAudio::callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts to whatever the device takes.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) throw std::runtime_error(SDL_GetError());
  device_buffer_ = have.samples;
  // Started at once, in silence, so that a sound server slow to start is running by the time
  // the first samples come.
  SDL_PauseAudioDevice(device_, 0);
}

PlayAudio::~PlayAudio() {
  SDL_CloseAudioDevice(device_);
}

void PlayAudio::callback(void* self, Uint8* stream, int bytes) {
  // SDL calls this on its device thread with the device locked.
  static_cast<PlayAudio*>(self)->queue_.take(
      {reinterpret_cast<float*>(stream), static_cast<std::size_t>(bytes) / sizeof(float)});
}

void PlayAudio::push(std::span<const float> samples) {
  const DeviceLock lock(device_);
  queue_.push(samples);
}

void PlayAudio::drain(int limit_ms) {
  {
    const DeviceLock lock(device_);
    queue_.finish();
  }
  for (int waited = 0; waited < limit_ms; waited += 5) {
    {
      const DeviceLock lock(device_);
      if (queue_.size() == 0) return;
    }
    SDL_Delay(5);
  }
}

AudioStats PlayAudio::stats() const {
  const DeviceLock lock(device_);
  AudioStats s;
  s.underruns = queue_.underruns();
  s.max_latency_ms = to_ms(static_cast<double>(queue_.max_before()) + device_buffer_);
  s.mean_latency_ms = to_ms(queue_.mean_before() + device_buffer_);
  s.rate_ppm = (queue_.ratio() - 1.0) * 1e6;
  return s;
}

}  // namespace play
