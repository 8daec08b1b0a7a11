#pragma once
// Standard MIDI Files (through libsmf) as a song: the notes of one track, the highest note
// sounding wherever notes overlap, silence between them as rests. Every event is legato: a
// note sounds for as long as the file holds it. MIDI note 60 (middle C) is C of octave 3.

#include <cstdint>
#include <span>
#include <string>

#include "authoring/song.h"
#include "authoring/sources.h"

namespace authoring {

// `track` counts from 1; 0 takes the first track that has notes. Every boundary between events
// is rounded to the nearest whole tick (the player plays whole ticks), so each note starts on the
// tick nearest its time and nothing drifts; a part shorter than half a tick that rounds away is
// dropped. A note in SongImport::notes says how many lengths the rounding changed.
// A note or rest longer than 255 ticks becomes several events. A file libsmf cannot read or a
// note below C of octave 0 (MIDI 24) is an AuthoringError naming the track and event; a track
// asked for that the file has not, or that has no notes, is a SettingError.
SongImport read_midi_song(std::span<const std::uint8_t> bytes, const std::string& file, int track);

}  // namespace authoring
