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

// What the page reads of the view, as 32-bit words: the address of its pixels, then the count of
// rectangles and their address, each four words: left, top, right, bottom.
struct ViewAnswer {
  std::uint32_t pixels;
  std::uint32_t count;
  std::uint32_t rects;
};

template <typename T>
std::uint32_t address(const T* p) {
  static_assert(sizeof(void*) == 4, "the page reads 32-bit addresses");
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(p));
}

web::WebPlayer& player(void* handle) {
  return *static_cast<web::WebPlayer*>(handle);
}

// Model number `number` of sound::speaker_models; the default one for a number out of range.
sound::SpeakerModel speaker_model(int number) {
  if (number < 0 || static_cast<std::size_t>(number) >= sound::speaker_models.size()) {
    return sound::default_speaker_model;
  }
  return sound::speaker_models[static_cast<std::size_t>(number)];
}

// Seconds, comma-separated.
std::vector<double> seconds_list(const char* text) {
  std::vector<double> at;
  for (const char* p = text; *p != '\0';) {
    char* end = nullptr;
    at.push_back(std::strtod(p, &end));
    if (end == p) break;
    p = *end == ',' ? end + 1 : end;
  }
  return at;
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

// The test mode's lines for the image at `image` (image_size bytes); `moments` and
// `speaker_steps` are seconds, comma-separated; `speaker` a model's number, or -1 for no sound.
// The text is the caller's to free.
EMSCRIPTEN_KEEPALIVE char* mode13_test(const std::uint8_t* image, double key_at,
                                       const char* moments, int speaker,
                                       const char* speaker_steps) {
  web::TestSound sound;
  if (speaker >= 0) sound = {speaker_model(speaker), seconds_list(speaker_steps)};
  const std::string text =
      web::run_test(std::span<const std::uint8_t>(image, image::image_size), key_at,
                    seconds_list(moments), speaker >= 0 ? &sound : nullptr);
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

// The speaker models by name, "raw|cone|piezo|lineout|filtered", in the order F9 steps
// through them; a model is given to the page's calls as its number in that list.
EMSCRIPTEN_KEEPALIVE const char* mode13_speaker_models() {
  static const std::string names = sound::model_choices();
  return names.c_str();
}
// The number of the model every output is heard through unless one is asked for.
EMSCRIPTEN_KEEPALIVE int mode13_default_speaker_model() {
  return static_cast<int>(sound::default_speaker_model);
}
// The number of the model a user names ("cone", "cone-v1"); -1 for none.
EMSCRIPTEN_KEEPALIVE int mode13_speaker_model(const char* name) {
  const std::optional<sound::SpeakerModel> model = sound::find_speaker_model(name);
  return model ? static_cast<int>(*model) : -1;
}

EMSCRIPTEN_KEEPALIVE void* mode13_player_new(const std::uint8_t* image, int speaker) {
  return new web::WebPlayer(std::span<const std::uint8_t>(image, image::image_size),
                            speaker_model(speaker), &mode13_host_wait, &mode13_host_clock);
}
EMSCRIPTEN_KEEPALIVE void mode13_player_delete(void* handle) {
  delete static_cast<web::WebPlayer*>(handle);
}
// Runs to the end, handing control back to the page until each retrace is due on the page's
// clock; asynchronous for the page.
EMSCRIPTEN_KEEPALIVE int mode13_player_run(void* handle) {
  return player(handle).run();
}
// The speaker heard through model number `speaker` from the next retrace on.
EMSCRIPTEN_KEEPALIVE void mode13_player_speaker(void* handle, int speaker) {
  player(handle).choose_speaker(speaker_model(speaker));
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

// The view of `width` x `height` pixels brought up to the screen due at the page's clock time
// `clock_ns`, into `answer` (see ViewAnswer; no rectangles when nothing changed); `redraw`: the
// canvas holds none of it. Its addresses hold until the next call.
EMSCRIPTEN_KEEPALIVE void mode13_player_view(void* handle, double clock_ns, int width, int height,
                                             int redraw, ViewAnswer* answer) {
  web::WebPlayer& p = player(handle);
  const std::vector<view::ViewRect>& rects =
      p.view_at_clock(static_cast<std::int64_t>(clock_ns), width, height, redraw != 0);
  static_assert(sizeof(view::ViewRect) == 4 * sizeof(std::int32_t));
  *answer = {address(p.view().data()), static_cast<std::uint32_t>(rects.size()),
             address(rects.data())};
}

// Whether a picture the canvas does not show yet is waiting (see WebPlayer::picture_waiting).
EMSCRIPTEN_KEEPALIVE int mode13_player_picture_waiting(void* handle, double clock_ns) {
  return player(handle).picture_waiting(static_cast<std::int64_t>(clock_ns)) ? 1 : 0;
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
