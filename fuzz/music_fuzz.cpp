// Plays any song, any music state and any tables: the bytes go over MusicState, the three music
// tables and the song area of a fresh image, the music's tick handler runs on the timer tick,
// and music commands with any value come between ticks. Nothing may read outside the image's
// fields (the field accessors throw on an index past a table) and every tick must return.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "frame/intro_image.h"
#include "frame/program_sequence.h"
#include "music/music.h"
#include "pc/machine.h"

namespace {

class TickRoutine final : public hw::InterruptRoutine {
 public:
  TickRoutine(const frame::IntroImage& image, hw::Bus& bus) : image_(image), bus_(bus) {}
  void run() override { music::tick_handler(image_, bus_); }

 private:
  const frame::IntroImage& image_;
  hw::Bus& bus_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(frame::image_size);
  pc::Machine machine;
  const auto memory = machine.load(pc::Machine::image_segment, bytes);
  const frame::IntroImage image(frame::IntroImage::Bytes(memory.data(), frame::image_size),
                                pc::Machine::image_segment);
  frame::write_listed_values(image);
  // The input: 16 bytes of MusicState, 64 of the tables, then the song; the rest, if any,
  // are music command values, one between each two ticks.
  const auto take = [&](std::span<std::uint8_t> field) {
    const std::size_t n = std::min(field.size(), size);
    std::copy_n(data, n, field.begin());
    data += n;
    size -= n;
  };
  take(image.music_state());
  take(image.area_bytes(frame::Area::main, 0x583A, 64));
  take(image.song());
  music::init_music(image);
  TickRoutine routine(image, machine);
  frame::install_tick_handler(image, machine, routine);
  for (std::size_t tick = 0; tick < 300; ++tick) {
    machine.account(hw::Work::byte_move, 2'200'000);  // 55 ms: a tick
    if (tick < size) music::music_control(image, machine, data[tick]);
  }
  return 0;
}
