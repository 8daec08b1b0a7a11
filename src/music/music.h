#pragma once
// The speaker music player: the intro's Song on the PC speaker, one event (a note or a rest) at
// a time, paced by the BIOS timer tick (INT 1Ch, about 18.2 a second), looping while the music
// is on. Its state is MusicState in the image; the Song and the three tables it reads
// (OctaveBaseFrequencies, SemitoneRatios, ArticulationTenths) are read from the image too.
//
// Songs beyond the limits the format sets, and what the player does with them (the only place
// these are decided):
//   - An empty song (event_count 0) while the music is on: silence. next_note finds no event,
//     switches the speaker off and looks again on the next tick.
//   - event_count above 2,491: only the 2,491 events that lie inside the song area are played;
//     after event 2,490 comes event 0.
//   - An octave above 8 (OctaveBaseFrequencies has 9 entries): the event is a rest of its
//     length.
//   - An articulation above 10 (ArticulationTenths has 11 entries): it acts as 10, so the note
//     sounds for one tick.
//   - A duration of 12,288 or more, whose length in ticks does not fit 8 bits: the longest
//     length, 255 ticks.
//   - Table values whose frequency or tone-off tick does not fit 16 bits: 65,535.
// The main flow's tone_off (in a restart) is not shielded from the tick: a tick that starts an
// event between its read and its write of port 61h has that event silenced, which is what a
// restart asks for until event 0 starts.
//
// Trace events: note {"index", "hz" (the frequency computed), "ticks" (its note_length)} and
// rest {"index", "ticks"} when next_note starts an event; music {"value"} from music_control.

#include <cstdint>

#include "hw/bus.h"
#include "image/intro_image.h"

namespace music {

// MusicState's event_count from the SongHeader's, once, before the tick handler is installed.
void init_music(const image::IntroImage& image);

// The routine run on every timer tick: counts the event's ticks, switches the tone off from its
// tone-off tick on and starts the next event at its end tick; with the music off it only
// switches the speaker off. It does not pass the tick on to the handler it replaced.
void tick_handler(const image::IntroImage& image, hw::Bus& bus);

// tick_handler as the routine an interrupt vector names: what the program installs on INT 1Ch.
class TickRoutine final : public hw::InterruptRoutine {
 public:
  TickRoutine(const image::IntroImage& image, hw::Bus& bus) : image_(image), bus_(bus) {}
  void run() override { tick_handler(image_, bus_); }

 private:
  const image::IntroImage& image_;
  hw::Bus& bus_;
};

// Moves to the next event (event 0 after the last, or after event_index 0xFFFF) and starts it.
void next_note(const image::IntroImage& image, hw::Bus& bus);

// The music command's value, the low 8 bits of its parameter: 0 switches the music off, 2
// switches the speaker off at once and rewinds the song to event 0 with the music on, any other
// value switches it on.
void music_control(const image::IntroImage& image, hw::Bus& bus, std::uint8_t value);

}  // namespace music
