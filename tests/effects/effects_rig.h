#pragma once
// A machine with an intro image loaded, and a watcher that records what the tests measure: the
// transitions' begin and end, the retraces, the frame passes and the BIOS ticks.

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "image/intro_image.h"
#include "image/test_card_image.h"
#include "pc/cost_table.h"
#include "pc/machine.h"
#include "platform/timer_tone_keyboard.h"
#include "run/intro_run.h"
#include "support/keyed_run.h"

namespace effects_test {

inline constexpr pc::Nanoseconds ms = 1'000'000;
inline constexpr pc::Nanoseconds us = 1'000;

struct Mark {
  pc::Nanoseconds time;
  std::uint64_t ticks;  // BIOS ticks delivered by then
};

struct Transition {
  std::string table;
  std::string entry;
  Mark begin{};
  Mark end{};
};

class Watch final : public pc::MachineObserver {
 public:
  explicit Watch(pc::Machine& machine) : machine_(machine) {}

  void on_retrace(std::uint64_t /*frame*/) override {
    retraces.push_back(machine_.now());
    if (retrace_hook) retrace_hook();
  }
  void on_alarm(pc::Nanoseconds at) override {
    if (alarm_hook) alarm_hook(at);
  }
  void on_event(pc::Nanoseconds time, const hw::TraceEvent& event) override {
    if (event.name == "frame") {
      frames.push_back(time);
      if (frame_hook) frame_hook(frames.size());
    }
    if (event.name != "transition") return;
    std::string table, entry, phase;
    for (const auto& field : event.items()) {
      if (const auto* text = std::get_if<std::string_view>(&field.value)) {
        if (field.key == "table") table = *text;
        if (field.key == "entry") entry = *text;
        if (field.key == "phase") phase = *text;
      }
    }
    const Mark mark{time, machine_.ticks_delivered()};
    if (phase == "begin") {
      transitions.push_back({table, entry, mark, {}});
    } else if (!transitions.empty()) {
      transitions.back().end = mark;
    }
    if (transition_hook) transition_hook(table, phase);
  }

  const Transition& transition(const std::string& table) const {
    for (const Transition& t : transitions) {
      if (t.table == table) return t;
    }
    throw std::runtime_error("no " + table + " transition in the run");
  }
  // Retraces that began after `from` and at or before `to`.
  std::size_t retraces_between(pc::Nanoseconds from, pc::Nanoseconds to) const {
    std::size_t n = 0;
    for (const pc::Nanoseconds t : retraces) n += t > from && t <= to ? 1 : 0;
    return n;
  }
  std::size_t retraces_during(const Transition& t) const {
    return retraces_between(t.begin.time, t.end.time);
  }
  std::size_t frames_during(const Transition& t) const {
    std::size_t n = 0;
    for (const pc::Nanoseconds f : frames) n += f > t.begin.time && f < t.end.time ? 1 : 0;
    return n;
  }

  std::vector<pc::Nanoseconds> retraces;
  std::vector<pc::Nanoseconds> frames;
  std::vector<Transition> transitions;
  std::function<void()> retrace_hook;
  std::function<void(pc::Nanoseconds)> alarm_hook;
  std::function<void(std::size_t)> frame_hook;
  std::function<void(const std::string&, const std::string&)> transition_hook;

 private:
  pc::Machine& machine_;
};

// A run of the test card image on a machine just powered on, in text mode, watched.
struct Rig {
  run::IntroRun intro{image::make_test_card_image()};
  pc::Machine& machine = intro.machine();
  const image::IntroImage& image = intro.image();
  Watch watch{machine};

  Rig() { intro.watch_machine(watch); }

  // The whole program, with a keystroke at `key_at` seconds; its exit code.
  int run_intro(double key_at) { return test_support::run_with_key_at(intro, key_at); }

  // One operation on its own.
  void run(const std::function<void(hw::Bus&)>& operation) { machine.run(operation); }

  void set_mode(std::uint8_t mode) {
    hw::Registers r;
    r.set_ax(0x00, mode);
    machine.interrupt(0x10, r);
  }
  // Every picture pixel non-zero, each row and column different, so that a copied pixel shows
  // on a screen of colour 0.
  void fill_picture() {
    const auto pixels = image.picture_pixels();
    for (std::size_t y = 0; y < 200; ++y) {
      for (std::size_t x = 0; x < 320; ++x) {
        pixels[y * 320 + x] = static_cast<std::uint8_t>(1 + (x * 7 + y * 13) % 255);
      }
    }
  }
  // CycleRange r, written at its places in the image: first, last, delay, mode, counter.
  void set_range(std::size_t r, std::uint8_t first, std::uint8_t last, std::uint8_t delay,
                 std::uint8_t mode, std::uint8_t counter = 0) {
    const auto place = image.bytes();
    place[0x61A6 + r] = first;
    place[0x61B6 + r] = last;
    place[0x61C6 + r] = delay;
    place[0x61D6 + r] = mode;
    place[0x61E6 + r] = counter;
  }
  std::uint8_t counter(std::size_t r) const { return image.bytes()[0x61E6 + r]; }

  // Every DAC entry a colour of its own: entry i is (i mod 64, i / 64, 7).
  void distinct_dac() {
    for (int i = 0; i < 256; ++i) {
      machine.vga().dac().set_entry(
          static_cast<std::uint8_t>(i),
          {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(i / 64), 7});
    }
  }
  std::array<pc::Rgb6, 256> dac() const {
    std::array<pc::Rgb6, 256> entries{};
    for (int i = 0; i < 256; ++i) {
      entries[static_cast<std::size_t>(i)] =
          machine.vga().dac().entry(static_cast<std::uint8_t>(i));
    }
    return entries;
  }
  // The 320x200 palette indices the display scans out.
  std::vector<std::uint8_t> screen() const {
    std::vector<std::uint8_t> pixels(64'000);
    machine.vga().graphics_frame(std::span<std::uint8_t, 64'000>(pixels));
    return pixels;
  }
  std::vector<std::uint8_t> picture() const {
    return {image.picture_pixels().begin(), image.picture_pixels().end()};
  }
};

// An interrupt routine that runs a test's function on each tick (INT 1Ch).
class TickProbe final : public hw::InterruptRoutine {
 public:
  TickProbe(pc::Machine& machine, std::function<void()> body) : body_(std::move(body)) {
    machine.run([&](hw::Bus& bus) {
      platform::set_interrupt_vector(bus, platform::tick_vector, bus.address_of(*this));
    });
  }
  void run() override { body_(); }

 private:
  std::function<void()> body_;
};

}  // namespace effects_test
