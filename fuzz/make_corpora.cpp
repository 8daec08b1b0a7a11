// Writes a seed corpus for every fuzz target into the folder given, one folder a target: the
// built-in intro's sources (assets/demo, through the image the build made of them and unpack),
// the test card, and small inputs made the way the tests make their fixtures (PNG, MIDI and PSF
// bytes from the formats' definitions, scripts with every command family). Each seed is laid
// out as its target reads its input (the head bytes, then the file or the image's patches).
//
//   make_corpora OUT_DIR SOURCE_DIR

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "authoring/fixtures.h"
#include "authoring/font_file.h"
#include "authoring/unpack_image.h"
#include "image/builtin_image.h"
#include "image/intro_image.h"
#include "image/test_card_image.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

fs::path out_dir;
fs::path source_dir;

void seed(const std::string& target, const std::string& name, const Bytes& bytes) {
  const fs::path folder = out_dir / target;
  fs::create_directories(folder);
  std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

Bytes read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

Bytes text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

Bytes cat(Bytes head, const Bytes& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// A patch as image_input.h reads it.
Bytes patch(std::size_t offset, const Bytes& bytes) {
  Bytes out{static_cast<std::uint8_t>(offset >> 16), static_cast<std::uint8_t>(offset >> 8),
            static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(bytes.size())};
  return cat(out, bytes);
}

Bytes gzip(const Bytes& data) {
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  Bytes out(data.size() + 1024);
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

constexpr std::size_t script_at = 0x8D4A;

// Scripts of every command family, each well within a patch's 255 bytes.
const char* const scripts[] = {
    "HELLO [Cc,3,250,300,1,200][Cs,15,7][Cd,0,1][Cf,4,260][Cl,5,9] WORLD [END]",
    "[Pc,4,63,0,31][Pr,4,1] PALETTE [Pr,250,10][M,1] MUSIC [M,0][M,5][END]",
    "[Tf,3]A[Tf,7]B[Td,1]TALL[Td,0][Ts,0][Ts,3][Tc,12][Ti,2,32][Tg,4,1,2,3,4][END]",
    "[Tw,3][Tl,100][Tr,200][Tt,7][Tb,9999][Tm,1,2,3,4,5,6,7,277][Tv,3][Sb,1][Sw,2][END]",
    "[Tz,1][Cc,][Pc,1,2,3,4,5,6][Tf,99999][E[EN[END",
};

void image_seeds() {
  // Head bytes of run_image_fuzz: flags, key time, frame pass, moment.
  // (flags bits 3-5: the speaker model, raw, cone, piezo, lineout, filtered)
  const Bytes heads[] = {{0, 64, 5, 32},    {1, 128, 30, 192}, {2, 64, 60, 100},
                         {3, 16, 2, 8},     {5, 0, 1, 0},      {9, 255, 255, 255},
                         {13, 100, 40, 50}, {0x10, 64, 5, 32}, {0x1C, 32, 3, 16},
                         {0x21, 80, 10, 40}};
  int n = 0;
  for (const Bytes& head : heads) seed("run_image_fuzz", "base-" + std::to_string(n++), head);
  n = 0;
  for (const char* s : scripts) {
    const Bytes p = patch(script_at, text(s));
    seed("run_image_fuzz", "script-" + std::to_string(n), cat({0, 128, 20, 64}, p));
    seed("check_info_fuzz", "script-" + std::to_string(n), cat({0}, p));
    seed("round_trip_fuzz", "script-" + std::to_string(n), cat({0}, p));
    ++n;
  }
  // The transitions, the cycle ranges and the scroller's start values set.
  const Bytes settings = cat(cat(patch(0x61A2, {2, 5, 9}), patch(0x61A6, {0, 32, 64, 96})),
                             cat(patch(0x61B6, {31, 63, 95, 127}), patch(0x61D6, {0, 1, 0, 1})));
  seed("run_image_fuzz", "settings", cat({0, 128, 20, 64}, settings));
  seed("check_info_fuzz", "settings", cat({0}, settings));
  seed("round_trip_fuzz", "settings", cat({0}, settings));
  for (std::uint8_t base = 0; base < 4; ++base) {
    seed("check_info_fuzz", "base-" + std::to_string(base), {base});
    seed("round_trip_fuzz", "base-" + std::to_string(base), {base});
  }
  seed("check_info_fuzz", "raw-short", cat({0x80}, text("not an image")));
}

void scroller_and_music_seeds(const Bytes& image) {
  // script_fuzz: ScrollerState but ColourMap, FontHeights, SystemFontSelectors,
  // GradientLengths, ColourPatternOffsets, then the script.
  const auto at = [&](std::size_t offset, std::size_t length) {
    return Bytes(image.begin() + static_cast<std::ptrdiff_t>(offset),
                 image.begin() + static_cast<std::ptrdiff_t>(offset + length));
  };
  Bytes head = at(0x8C1D, 11);
  head = cat(head, at(0x8C1D + 11 + 256, 0x8D4A - 0x8C1D - 256 - 11));
  head.resize(64);
  head = cat(head, at(0xA8A7, 16));
  head = cat(head, at(0xA8B7, 16));
  head = cat(head, at(0xA8D1, 9));
  head = cat(head, at(0x587A, 18));
  seed("script_fuzz", "builtin", cat(head, at(script_at, 2000)));
  int n = 0;
  for (const char* s : scripts)
    seed("script_fuzz", "script-" + std::to_string(n++), cat(head, text(s)));
  // music_fuzz: music_switch, event_count, flags, 8 command values, then the events.
  Bytes music{1, image[0x6521], image[0x6522], 0, 0, 1, 2, 3, 255, 7, 1, 0};
  seed("music_fuzz", "builtin", cat(music, at(0x650D + 36, 400)));
  // speaker_fuzz: counter 2 in mode 3, a divisor, the speaker on; pauses; off.
  seed("speaker_fuzz", "square",
       {0, 2, 0xB6, 10, 0, 0x40, 50, 0, 0x10, 100, 2, 0x03, 200, 3, 0, 100, 2, 0x00, 10});
}

void authoring_seeds(const Bytes& builtin) {
  const authoring::FileSet demo = authoring::unpack_image(builtin);
  const authoring::FileSet card = authoring::unpack_image(image::make_test_card_image());
  // manifest_fuzz: manifests naming the in-memory files of the target.
  seed("manifest_fuzz", "unpacked-builtin", demo.at("intro.toml"));
  seed("manifest_fuzz", "unpacked-card", card.at("intro.toml"));
  seed("manifest_fuzz", "demo", read(source_dir / "assets/demo/intro.toml"));
  seed("manifest_fuzz", "every-key", text(R"(picture = "rgb.png"
other_bytes = "other-bytes.bin"
[picture]
reserve = [0, [32, 47]]
dither = 0.5
[[picture.colours]]
first = 32
last = 47
rgb = [0, 0, 63]
to = [63, 63, 63]
[[picture.colours]]
first = 200
rgb = "#ff8000"
[script]
file = "script.txt"
line_ends = "keep"
[song]
file = "song.mid"
format = "midi"
track = 1
play = true
event_count = 2491
[transitions]
start = "start_palette_fade"
picture = "wipe_rows_up"
exit = 10
[[cycle]]
range = 15
first = 32
last = 47
mode = "up"
delay = -3
counter = 0
[scroller]
band_y = 80
y_min = 0
y_max = 165
window_left = 0
window_right = 319
bounce = "stopped"
speed = 4
font = 0
double_height = 1
protected_colours = [1, 2]
colour_map = { pattern = 2, colours = [32, 32, 8, 8, 39, 39, 39, 39, 19] }
scrolled_pixels = 8
script_pos = 65535
[fonts]
heights = [8, 14, 16, 16, 16, 16, 16, 16]
selectors = [3, 2, 6, 6, 6, 6, 6, 6]
[[fonts.custom]]
number = 3
file = "font8.psf.gz"
glyphs = "file"
[[fonts.custom]]
number = 4
file = "font8.raw"
format = "raw"
height = 8
)"));
  seed("manifest_fuzz", "rgba-one-free",
       text("[picture]\nfile = \"rgba.png\"\nreserve = [[1, 255]]\n"
            "[scroller]\ncolour_map = { fill = 15 }\n"));
  seed("manifest_fuzz", "events",
       text("song = \"song.events\"\nscript = \"card/script.txt\"\n"
            "[scroller]\ncolour_map = { pattern = 0, first = 32 }\n"));

  // picture_fuzz: 32 bytes of reserved entries, a dither byte, the PNG.
  Bytes none(33, 0);
  none[32] = 255;
  Bytes all_but_one(33, 0xFF);
  all_but_one[0] = 0xFE;  // entry 0 free
  Bytes halves(33, 0);
  for (std::size_t i = 16; i < 32; ++i) halves[i] = 0xFF;
  const auto gradient = [](std::uint32_t x, std::uint32_t y) {
    return ((x / 8) * 0x0103u + (y / 8) * 0x010700u) & 0xFFFFFFu;
  };
  seed("picture_fuzz", "demo", cat(none, read(source_dir / "assets/demo/picture.png")));
  seed("picture_fuzz", "unpacked-card", cat(none, card.at("picture.png")));
  seed("picture_fuzz", "rgb", cat(none, fixtures::png(320, 200, false, {}, gradient)));
  seed("picture_fuzz", "rgb-one-free",
       cat(all_but_one, fixtures::png(320, 200, false, {}, gradient)));
  seed("picture_fuzz", "rgba-half",
       cat(halves, fixtures::png_rgba(320, 200, [](std::uint32_t x, std::uint32_t y) {
             return ((x / 16) << 28) | ((y / 16) << 12) | ((x / 8) & 0xFF);
           })));
  seed("picture_fuzz", "grey",
       cat(none,
           fixtures::png_file(320, 200, 0, {}, [](std::uint32_t x, std::uint32_t) { return x; })));
  seed("picture_fuzz", "small-indexed",
       cat(none, fixtures::png(4, 4, true, {{1, 2, 3}},
                               [](std::uint32_t, std::uint32_t) { return 0U; })));

  // script_text_fuzz: line ends, capacity (n x 32), the file.
  const Bytes script = read(source_dir / "assets/demo/script.txt");
  seed("script_text_fuzz", "demo-space", cat({1, 219}, script));
  seed("script_text_fuzz", "demo-keep", cat({2, 219}, script));
  seed("script_text_fuzz", "unpacked-card", cat({1, 219}, card.at("script.txt")));
  seed("script_text_fuzz", "symbols",
       cat({0, 8}, text("\xEF\xBB\xBF☺☻♥ ⌂ äöü ░▒▓ │┤╡\r\nline\rend\n[END]\n")));

  // song_fuzz: the format (and MIDI track), the file.
  seed("song_fuzz", "demo-mml", cat({0}, read(source_dir / "assets/demo/song.mml")));
  seed("song_fuzz", "every-command",
       cat({0}, text("T140 O3 L8 C D E F G4 G4 MS A A ML > B32 < "
                     "N40. P2 R MN MF MB c#4 d+ e- R16.. ' a comment\n")));
  seed("song_fuzz", "unpacked-events", cat({2}, demo.at("song.events")));
  using fixtures::off;
  using fixtures::on;
  seed("song_fuzz", "midi",
       cat({1}, fixtures::midi_file(96, {{fixtures::tempo(0, 500'000), on(0, 60), off(96, 60),
                                          on(0, 64), on(48, 67), off(48, 64), off(0, 67)},
                                         {on(10, 72, 3), off(500, 72, 3)}})));
  seed("song_fuzz", "midi-track-2",
       cat({1 | 2 << 2},
           fixtures::midi_file(48, {{on(0, 60), off(9, 60)}, {on(96, 30), off(96, 30)}})));

  // font_fuzz: bit 0 raw, bit 1 glyph c for code c, bits 2-7 the raw height; the file.
  for (const char* name : {"Uni2-Fixed16.psf.gz", "Uni2-Fixed13.psf.gz"}) {
    const Bytes font = read(source_dir / "assets/demo/fonts" / name);
    seed("font_fuzz", name, cat({0}, font));
    seed("font_fuzz", std::string(name) + "-unpacked", cat({2}, [&] {
           Bytes out;
           z_stream s{};
           inflateInit2(&s, 16 + MAX_WBITS);
           Bytes buffer(1 << 20);
           s.next_in = const_cast<Bytef*>(font.data());
           s.avail_in = static_cast<uInt>(font.size());
           s.next_out = buffer.data();
           s.avail_out = static_cast<uInt>(buffer.size());
           inflate(&s, Z_FINISH);
           buffer.resize(s.total_out);
           inflateEnd(&s);
           return buffer;
         }()));
  }
  seed("font_fuzz", "raw16", cat({1 | 16 << 2}, read(source_dir / "assets/demo/fonts/bold16.bin")));
  seed("font_fuzz", "unpacked-font3", cat({0}, demo.at("font3.psf")));
  Bytes glyphs(256 * 8);
  for (std::size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = static_cast<std::uint8_t>(i * 37);
  seed("font_fuzz", "psf2-gz", cat({0}, gzip(authoring::write_psf2(glyphs, 8))));
  Bytes psf1{0x36, 0x04, 0x02, 8};  // 256 glyphs of 8 rows and a Unicode table
  psf1 = cat(psf1, glyphs);
  for (int g = 0; g < 256; ++g) psf1 = cat(psf1, {static_cast<std::uint8_t>(g), 0, 0xFF, 0xFF});
  seed("font_fuzz", "psf1-table", cat({0}, psf1));

  // text_screen_fuzz: the start transition and moment, the file.
  Bytes screen = text("C:\\>dir\r\n Volume in drive C has no label\r\n");
  for (int i = 0; i < 30; ++i) {
    for (int k = 0; k < 90; ++k) screen.push_back(static_cast<std::uint8_t>(i * 90 + k));
    screen.push_back('\n');
  }
  seed("text_screen_fuzz", "fade", cat({1 | 20 << 2}, screen));
  seed("text_screen_fuzz", "shift-right", cat({2 | 30 << 2}, screen));
  seed("text_screen_fuzz", "shift-left", cat({3 | 10 << 2}, text("C:\\>mode13\r\n")));
  seed("text_screen_fuzz", "none", cat({0}, text("\n\n\n\xB0\xB1\xB2\xDB")));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_corpora OUT_DIR SOURCE_DIR\n");
    return 2;
  }
  out_dir = argv[1];
  source_dir = argv[2];
  const Bytes builtin = image::make_builtin_image();
  image_seeds();
  scroller_and_music_seeds(builtin);
  authoring_seeds(builtin);
  return 0;
}
