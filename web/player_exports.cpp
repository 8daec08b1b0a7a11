// What the page calls: plain C functions on handles the page keeps, so that the module itself
// holds no state between calls.

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "image/builtin_image.h"
#include "image/intro_image.h"
#include "sound/sample_rate.h"
#include "test_run.h"
#include "web_player.h"

// The run hands control back to the page: the page's wake function resumes it where it stood.
// Asyncify unwinds the stack here and rewinds it on waking.
EM_JS(void, mode13_host_wait, (),
      { Asyncify.handleSleep(function(wake) { Module["mode13Wake"] = wake; }); });
// The clock the page paces the run by, in nanoseconds.
EM_JS(double, mode13_host_clock, (), { return Module["mode13Clock"](); });

namespace {

// The layout of a frame as the page reads it: four 32-bit words.
struct FrameView {
  std::uint32_t serial;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t rgba;  // address of width x height pixels of the bytes R, G, B, A
};

web::WebPlayer& player(void* handle) {
  return *static_cast<web::WebPlayer*>(handle);
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE std::uint32_t mode13_image_size() {
  return image::image_size;
}

// The rate of the speaker's samples, at which the page opens its audio context.
EMSCRIPTEN_KEEPALIVE std::uint32_t mode13_sample_rate() {
  return sound::sample_rate;
}

// The built-in image's bytes into `out` (image_size bytes).
EMSCRIPTEN_KEEPALIVE void mode13_builtin_image(std::uint8_t* out) {
  const std::vector<std::uint8_t> bytes = image::make_builtin_image();
  std::memcpy(out, bytes.data(), bytes.size());
}

// The test mode's lines for the image at `image` (image_size bytes); `moments` is seconds,
// comma-separated. The text is the caller's to free.
EMSCRIPTEN_KEEPALIVE char* mode13_test(const std::uint8_t* image, double key_at,
                                       const char* moments) {
  std::vector<double> at;
  for (const char* p = moments; *p != '\0';) {
    char* end = nullptr;
    at.push_back(std::strtod(p, &end));
    if (end == p) break;
    p = *end == ',' ? end + 1 : end;
  }
  const std::string text =
      web::run_test(std::span<const std::uint8_t>(image, image::image_size), key_at, at);
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

EMSCRIPTEN_KEEPALIVE void* mode13_player_new(const std::uint8_t* image, int filtered) {
  return new web::WebPlayer(
      std::span<const std::uint8_t>(image, image::image_size),
      filtered != 0 ? sound::SpeakerModel::filtered : sound::SpeakerModel::raw, &mode13_host_wait,
      &mode13_host_clock);
}
EMSCRIPTEN_KEEPALIVE void mode13_player_delete(void* handle) {
  delete static_cast<web::WebPlayer*>(handle);
}
// Runs to the end, handing control back to the page until each retrace is due on the page's
// clock; asynchronous for the page.
EMSCRIPTEN_KEEPALIVE int mode13_player_run(void* handle) {
  return player(handle).run();
}
EMSCRIPTEN_KEEPALIVE void mode13_player_abandon(void* handle) {
  player(handle).abandon();
}
// The virtual time of the newest retrace run, in nanoseconds.
EMSCRIPTEN_KEEPALIVE double mode13_player_now(void* handle) {
  return static_cast<double>(player(handle).now());
}
EMSCRIPTEN_KEEPALIVE int mode13_player_ended(void* handle) {
  return player(handle).ended();
}
// The page's clock time in nanoseconds at which virtual time 0 falls due, where the sound's
// sample 0 sounds; NaN before the run's first retrace.
EMSCRIPTEN_KEEPALIVE double mode13_player_origin(void* handle) {
  const std::optional<std::int64_t> origin = player(handle).origin();
  return origin ? static_cast<double>(*origin) : std::numeric_limits<double>::quiet_NaN();
}

// `states`: bit 0 Shift, 1 Ctrl, 2 Alt, 3 Caps Lock, 4 Num Lock.
EMSCRIPTEN_KEEPALIVE int mode13_player_press(void* handle, int usage, int states) {
  const pc::ShiftStates s{(states & 1) != 0, (states & 2) != 0, (states & 4) != 0,
                          (states & 8) != 0, (states & 16) != 0};
  return player(handle).press(static_cast<std::uint16_t>(usage), s) ? 1 : 0;
}

// The newest screen at or before the virtual time due at the page's clock time `clock_ns` into
// `view`; its addresses hold until the run goes on.
EMSCRIPTEN_KEEPALIVE void mode13_player_frame(void* handle, double clock_ns, FrameView* view) {
  static_assert(sizeof(void*) == 4, "the page reads 32-bit addresses");
  const web::Frame& f = player(handle).frame_at_clock(static_cast<std::int64_t>(clock_ns));
  *view = {static_cast<std::uint32_t>(f.serial), static_cast<std::uint32_t>(f.screen.width),
           static_cast<std::uint32_t>(f.screen.height),
           static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(f.rgba.data()))};
}

// The speaker's samples not taken yet: their address, count and the first one's number.
EMSCRIPTEN_KEEPALIVE const float* mode13_player_samples(void* handle) {
  return player(handle).samples().data();
}
EMSCRIPTEN_KEEPALIVE std::uint32_t mode13_player_sample_count(void* handle) {
  return static_cast<std::uint32_t>(player(handle).samples().size());
}
EMSCRIPTEN_KEEPALIVE double mode13_player_first_sample(void* handle) {
  return static_cast<double>(player(handle).first_sample());
}
EMSCRIPTEN_KEEPALIVE void mode13_player_samples_taken(void* handle) {
  player(handle).samples_taken();
}

}  // extern "C"
