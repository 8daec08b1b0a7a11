#pragma once
// Music-macro text in the style of BASIC's PLAY statement, and the events it stands for.
//
//   T n    tempo, quarter notes a minute (32..255; 120 at the start)
//   O n    octave (0..8; 4 at the start; octave 3 begins at middle C), < and > one down, up
//   L n    default length, 1/n of a whole note (1..64; 4 at the start)
//   A..G   a note, then # or + (sharp) or - (flat), a length and dots (each adds half the last)
//   N n    note n (1..108 is C of octave 0 upward; 0 a rest), then dots
//   P n, R a rest of length n (R alone: the default length), then dots
//   MN ML MS  normal (9/10 of the note sounds), legato (all), staccato (8/10)
//   MF MB  accepted and ignored;  ' starts a comment to the end of the line
// Letters may be upper or lower case; spaces and line ends between commands do not count.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/song.h"

namespace authoring {

// The events of a music-macro text, in whole ticks: each event ends on the tick nearest its
// written end (TickCarry), so every note starts within half a tick of its written time and a
// loop lasts its written length to within a tick; a note in SongImport::notes counts the
// lengths that did not fall on a whole tick. A malformed command, a value
// out of range, a note outside the octaves or an event longer than 255 ticks is an
// AuthoringError at its line and column.
SongImport read_music_macro(std::string_view text, const std::string& file);

// A music-macro text that gives exactly `events` back, or nothing when some event cannot be
// written that way (an articulation other than the three, a rest with an octave, a length no
// tempo and note length give).
std::optional<std::string> write_music_macro(const std::vector<SongEvent>& events);

}  // namespace authoring
