#include <algorithm>

#include "music/music.h"
#include "platform/timer_tone_keyboard.h"

namespace music {
namespace {

constexpr std::uint16_t no_event = 0xFFFF;
constexpr std::uint8_t restart_value = 2;
constexpr std::uint8_t first_rest_semitone = 12;
constexpr std::uint8_t highest_octave = 8;
constexpr std::uint8_t shortest_articulation = 10;
constexpr std::uint16_t units_per_tick = 48;
constexpr std::uint16_t longest_length = 255;
constexpr std::uint32_t ratio_unit = 10'000;
constexpr std::uint32_t word_max = 0xFFFF;

// The events the player takes from the song: those that lie inside the song area.
std::uint16_t playable_events(const image::IntroImage& image) {
  return static_cast<std::uint16_t>(
      std::min<std::size_t>(image.event_count(), image::max_note_events));
}

}  // namespace

void init_music(const image::IntroImage& image) {
  image.event_count() = image.song_event_count();
}

void tick_handler(const image::IntroImage& image, hw::Bus& bus) {
  if (image.music_switch() == 0) {
    platform::tone_off(bus);
    return;
  }
  image.note_counter() = static_cast<std::uint16_t>(image.note_counter() + 1);
  if (image.note_counter() < image.tone_off_tick()) return;
  platform::tone_off(bus);
  if (image.note_counter() < image.note_end_tick()) return;
  next_note(image, bus);
}

void next_note(const image::IntroImage& image, hw::Bus& bus) {
  const std::uint16_t count = playable_events(image);
  if (count == 0) {
    // An empty song: nothing to start; the next tick looks again.
    image.note_counter() = 0;
    image.tone_off_tick() = 0;
    image.note_end_tick() = 0;
    platform::tone_off(bus);
    return;
  }
  // 0xFFFF + 1 is event 0; past the last event the song goes on with event 0.
  auto index = static_cast<std::uint16_t>(image.event_index() + 1);
  if (index >= count) index = 0;
  image.event_index() = index;

  const image::NoteEvent event = image.note_event(index);
  const std::uint8_t octave = event.octave;
  const auto semitone = static_cast<std::uint8_t>(event.pitch() - 1);
  const std::uint8_t articulation = event.articulation();
  const auto length = static_cast<std::uint16_t>(
      std::min<std::uint16_t>(event.duration / units_per_tick, longest_length));
  image.note_octave() = octave;
  image.note_semitone() = semitone;
  image.note_articulation() = articulation;
  image.note_length() = length;

  if (semitone >= first_rest_semitone || octave > highest_octave) {
    bus.report(hw::TraceEvent("rest").add("index", index).add("ticks", length));
    image.note_counter() = 0;
    image.tone_off_tick() = length;
    image.note_end_tick() = length;
    platform::tone_off(bus);
    return;
  }

  const std::uint32_t product =
      std::uint32_t{image.octave_base_frequencies()[octave]} * image.semitone_ratios()[semitone];
  const auto hz = static_cast<std::uint16_t>(std::min(product / ratio_unit, word_max));
  bus.report(hw::TraceEvent("note").add("index", index).add("hz", hz).add("ticks", length));
  platform::set_tone_frequency(bus, hz);
  platform::tone_on(bus);
  const std::uint32_t tenths =
      image.articulation_tenths()[std::min(articulation, shortest_articulation)];
  image.note_counter() = 0;
  image.tone_off_tick() = static_cast<std::uint16_t>(std::min(length * tenths / 10, word_max));
  image.note_end_tick() = length;
}

void music_control(const image::IntroImage& image, hw::Bus& bus, std::uint8_t value) {
  bus.report(hw::TraceEvent("music").add("value", value));
  if (value == restart_value) {
    platform::tone_off(bus);
    image.event_index() = no_event;
    image.music_switch() = 1;
    return;
  }
  image.music_switch() = value;
}

}  // namespace music
