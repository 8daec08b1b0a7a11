#include "intro/program_sequence.h"

#include <algorithm>

#include "effects/transitions.h"
#include "music/music.h"
#include "platform/timer_tone_keyboard.h"
#include "platform/vga_display.h"
#include "scroller/scroller.h"

namespace intro {
namespace {

constexpr std::uint8_t fade_out_animated_index = 10;

}  // namespace

void frame_pass(const image::IntroImage& image, hw::Bus& bus) {
  effects::cycle_step(image, bus);
  scroller::scroller_update(image, bus);
  scroller::bounce_step(image, bus);
  scroller::composite_and_present(image, bus);
  bus.report(hw::TraceEvent("frame"));
}

void install_tick_handler(const image::IntroImage& image, hw::Bus& bus,
                          hw::InterruptRoutine& handler) {
  image.saved_tick_vector() = platform::get_interrupt_vector(bus, platform::tick_vector);
  platform::set_interrupt_vector(bus, platform::tick_vector, bus.address_of(handler));
}

void restore_tick_handler(const image::IntroImage& image, hw::Bus& bus) {
  platform::set_interrupt_vector(bus, platform::tick_vector, image.saved_tick_vector());
}

void clear_picture(const image::IntroImage& image, hw::Bus& bus) {
  if (image.exit_transition() == fade_out_animated_index) return;
  std::ranges::fill(image.picture_pixels(), std::uint8_t{0});
  bus.account(hw::Work::byte_move, image::picture_pixels_size);
}

void run_intro(const image::IntroImage& image, hw::Bus& bus) {
  // Start-up.
  run_transition("start", StartTransitionTable, image.start_transition(), image, bus);
  platform::set_video_mode(bus, platform::mode_graphics);
  music::init_music(image);
  music::TickRoutine tick_routine(image, bus);
  install_tick_handler(image, bus, tick_routine);
  effects::load_picture_palette(image, bus);
  // The animated fade-out runs frames; as the start-up transition it would run them before the
  // font is set up, so the font is set up first.
  if (image.picture_transition() == fade_out_animated_index) scroller::setup_font(image, bus);
  run_transition("picture", PictureTransitionTable, image.picture_transition(), image, bus);
  scroller::setup_font(image, bus);

  // The frame loop, until a keystroke waits.
  do {
    frame_pass(image, bus);
  } while (!platform::key_waiting(bus));

  // The exit.
  platform::consume_key(bus);
  clear_picture(image, bus);
  run_transition("exit", PictureTransitionTable, image.exit_transition(), image, bus);
  restore_tick_handler(image, bus);
  platform::tone_off(bus);
  platform::set_video_mode(bus, platform::mode_text);
  platform::end_program(bus);
}

}  // namespace intro
