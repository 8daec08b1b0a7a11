// The song importers on any file: music-macro text, a Standard MIDI File (any track) or a raw
// event list. Each ends with events or an AuthoringError; the events fit the image and an
// import's lengths are ones the player can time. A list of events written as a raw event list,
// and as music-macro text where that can be done, reads back as the same events. Input: a byte
// whose low two bits pick the format (and whose high bits the MIDI track), then the file.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "authoring/authoring_error.h"
#include "authoring/midi_song.h"
#include "authoring/music_macro.h"
#include "authoring/song_events.h"

namespace {

authoring::SongImport read(std::uint8_t selector, std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  switch (selector % 3) {
    case 0:
      return authoring::read_music_macro(text, "song.mml");
    case 1:
      return authoring::read_midi_song(bytes, "song.mid", selector >> 2);
    default:
      return authoring::read_song_events(text, "song.events");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  authoring::SongImport song;
  try {
    song = read(data[0], {data + 1, size - 1});
  } catch (const authoring::AuthoringError&) {
    return 0;
  }
  if (song.events.size() > authoring::most_events) std::abort();
  if (data[0] % 3 != 2) {
    for (const authoring::SongEvent& e : song.events) {
      if (e.octave > 8 || e.pitch > 15 || e.articulation > 15) std::abort();
      if (e.duration > authoring::longest_duration) std::abort();
    }
  }
  const std::string list = authoring::write_song_events(song.events);
  if (authoring::read_song_events(list, "again.events").events != song.events) std::abort();
  if (const auto mml = authoring::write_music_macro(song.events)) {
    if (authoring::read_music_macro(*mml, "again.mml").events != song.events) std::abort();
  }
  return 0;
}
