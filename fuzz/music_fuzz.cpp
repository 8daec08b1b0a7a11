// Plays any song with any music state and tables: the music's tick handler runs on the timer
// tick of a fresh image, with music commands of any value between ticks. Nothing may read
// outside the image's fields (a field array's index past its end fails an assertion) and every
// tick must return. Input: music_switch, the SongHeader's event_count (2 bytes), a flags byte,
// 8 music command values, then the NoteEvents; with flag bit 0 the last 79 bytes go over the
// rest of MusicState (15 bytes) and the three tables (64 bytes).

#include <algorithm>
#include <cstdint>
#include <vector>

#include "image/intro_image.h"
#include "intro/program_sequence.h"
#include "music/music.h"
#include "pc/machine.h"

namespace {

constexpr std::size_t head = 12;
constexpr std::size_t state_and_tables = 15 + 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < head) return 0;
  std::vector<std::uint8_t> bytes(image::image_size);
  pc::Machine machine;
  const auto memory = machine.load(pc::Machine::image_segment, bytes);
  const image::IntroImage image(image::IntroImage::Bytes(memory.data(), image::image_size),
                                pc::Machine::image_segment);
  image::write_listed_values(image);
  image.music_switch() = data[0];
  image.song_event_count() = static_cast<std::uint16_t>(data[1] | data[2] << 8);
  std::size_t events_end = size;
  if ((data[3] & 1) != 0 && size >= head + state_and_tables) {
    events_end = size - state_and_tables;
    const std::uint8_t* tail = data + events_end;
    std::copy_n(tail, 15, image.music_state().begin() + 1);
    std::copy_n(tail + 15, 64, image.area_bytes(image::Area::main, 0x583A, 64).begin());
  }
  const auto song = image.song().subspan(image::song_header_size);
  std::copy_n(data + head, std::min(events_end - head, song.size()), song.begin());

  music::init_music(image);
  music::TickRoutine routine(image, machine);
  intro::install_tick_handler(image, machine, routine);
  for (std::size_t tick = 0; tick < 300; ++tick) {
    machine.account(hw::Work::byte_move, 2'200'000);  // 55 ms: a tick
    if (tick % 37 == 36) music::music_control(image, machine, data[4 + tick / 37]);
  }
  return 0;
}
