#pragma once
// Raw event lists: a text file with one NoteEvent a line, its four fields as numbers
// ("octave pitch articulation duration"); '#' starts a comment. Any event the image can hold
// can be written this way, so unpack always writes one.

#include <string>
#include <string_view>
#include <vector>

#include "authoring/song.h"

namespace authoring {

// Throws AuthoringError at the line and column of a malformed or out-of-range number.
SongImport read_song_events(std::string_view text, const std::string& file);

std::string write_song_events(const std::vector<SongEvent>& events);

}  // namespace authoring
