#include "image/test_card_image.h"

#include <algorithm>
#include <cstdlib>

#include "image/intro_image.h"

namespace image {
namespace {

// Palette: four ramps of 64 entries, grey, red, green, blue, each from level 0 to 63.
constexpr std::uint8_t grey(int level) {
  return static_cast<std::uint8_t>(level);
}
constexpr std::uint8_t red(int level) {
  return static_cast<std::uint8_t>(64 + level);
}
constexpr std::uint8_t green(int level) {
  return static_cast<std::uint8_t>(128 + level);
}
constexpr std::uint8_t blue(int level) {
  return static_cast<std::uint8_t>(192 + level);
}

void write_palette(std::span<std::uint8_t, palette_size> palette) {
  for (int ramp = 0; ramp < 4; ++ramp) {
    for (int level = 0; level < 64; ++level) {
      const auto at = static_cast<std::size_t>(3 * (64 * ramp + level));
      const auto v = static_cast<std::uint8_t>(level);
      palette[at] = ramp == 0 || ramp == 1 ? v : 0;
      palette[at + 1] = ramp == 0 || ramp == 2 ? v : 0;
      palette[at + 2] = ramp == 0 || ramp == 3 ? v : 0;
    }
  }
}

// Top half: the four ramps as bars, level rising left to right. Bottom half: a blue field
// brightening toward the centre, a grid, a white ring, and a marker in each corner so that a
// flipped or shifted screen shows at once.
std::uint8_t test_card_pixel(int x, int y) {
  if (y < 100) {
    const int level = x * 64 / 320;
    switch (y / 25) {
      case 0:
        return grey(level);
      case 1:
        return red(level);
      case 2:
        return green(level);
      default:
        return blue(level);
    }
  }
  const int dx = x - 160;
  const int dy = y - 150;
  const int d2 = dx * dx + dy * dy;
  if (x < 8 && y >= 192) return green(63);
  if (x >= 312 && y >= 192) return blue(63);
  if (d2 >= 40 * 40 && d2 < 43 * 43) return grey(63);
  if (x % 32 == 0 || (y - 100) % 25 == 0) return grey(24);
  const int level = 63 - std::min(63, d2 / 120);
  return blue(level);
}

// --- the song: the theme of Grieg's "In the Hall of the Mountain King" (1875, in the public
// domain), in B minor, three times, an octave higher and faster each time, then a run up
// through the octaves to a held high B and a rest before it starts again.

struct Tone {
  std::uint8_t octave;  // index into OctaveBaseFrequencies: 3 is the octave of middle C
  std::uint8_t pitch;   // 1 (C) .. 12 (B)
  std::uint8_t eighths;
};

constexpr std::uint8_t C = 1, Cs = 2, D = 3, E = 5, F = 6, Fs = 7, A = 10, B = 12;

constexpr Tone theme[] = {
    {2, B, 1}, {3, Cs, 1}, {3, D, 1},  {3, E, 1}, {3, Fs, 1}, {3, D, 1}, {3, Fs, 2},
    {3, F, 1}, {3, Cs, 1}, {3, F, 2},  //
    {3, E, 1}, {3, C, 1},  {3, E, 2},  //
    {2, B, 1}, {3, Cs, 1}, {3, D, 1},  {3, E, 1}, {3, Fs, 1}, {3, D, 1}, {3, Fs, 1},
    {3, B, 1}, {3, A, 1},  {3, Fs, 1}, {3, D, 1}, {3, Fs, 1}, {3, A, 4},
};

struct Pass {
  std::uint8_t octaves_up;
  std::uint8_t ticks_per_eighth;
  std::uint8_t short_articulation;  // eighths: staccato, then less so, then legato
  std::uint8_t long_articulation;   // the longer notes
};
constexpr Pass passes[] = {{0, 3, 5, 1}, {1, 2, 3, 1}, {2, 1, 0, 0}};

class SongWriter {
 public:
  explicit SongWriter(const IntroImage& image) : image_(image) {}
  void note(std::uint8_t octave, std::uint8_t pitch, std::uint8_t articulation, int ticks) {
    const NoteEvent event = image_.note_event(count_++);
    event.octave = octave;
    event.pitch_articulation = static_cast<std::uint8_t>(pitch << 4 | articulation);
    event.duration = static_cast<std::uint16_t>(48 * ticks);
  }
  void rest(int ticks) { note(0, 0, 0, ticks); }
  std::uint16_t count() const { return static_cast<std::uint16_t>(count_); }

 private:
  const IntroImage& image_;
  std::size_t count_ = 0;
};

void write_song(const IntroImage& image) {
  SongWriter song(image);
  for (const Pass& pass : passes) {
    for (const Tone& tone : theme) {
      song.note(static_cast<std::uint8_t>(tone.octave + pass.octaves_up), tone.pitch,
                tone.eighths == 1 ? pass.short_articulation : pass.long_articulation,
                tone.eighths * pass.ticks_per_eighth);
    }
    song.rest(pass.ticks_per_eighth);
  }
  for (std::uint8_t octave = 2; octave <= 5; ++octave) {
    for (const std::uint8_t pitch : {B, D, Fs}) {
      song.note(pitch == B ? octave : static_cast<std::uint8_t>(octave + 1), pitch, 0, 1);
    }
  }
  song.note(6, B, 2, 16);
  song.rest(20);
  image.song_event_count() = song.count();
  image.music_switch() = 1;
}

}  // namespace

std::vector<std::uint8_t> make_test_card_image() {
  std::vector<std::uint8_t> bytes(image_size);
  const IntroImage image(IntroImage::Bytes(bytes.data(), image_size), 0);
  write_listed_values(image);
  write_palette(image.picture_palette());
  const auto pixels = image.picture_pixels();
  for (int y = 0; y < static_cast<int>(screen_height); ++y) {
    for (int x = 0; x < static_cast<int>(screen_width); ++x) {
      pixels[static_cast<std::size_t>(y) * screen_width + static_cast<std::size_t>(x)] =
          test_card_pixel(x, y);
    }
  }
  // Orientation markers in the top corners, over the bars.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      pixels[static_cast<std::size_t>(y) * screen_width + static_cast<std::size_t>(x)] = red(63);
    }
  }
  write_song(image);
  return bytes;
}

}  // namespace image
