#include "authoring/unpack_image.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "authoring/build_image.h"
#include "authoring/code_page_437.h"
#include "authoring/font_file.h"
#include "authoring/image_names.h"
#include "authoring/music_macro.h"
#include "authoring/other_bytes.h"
#include "authoring/picture_import.h"
#include "authoring/script_text.h"
#include "authoring/song_events.h"
#include "formats/png.h"
#include "image/intro_image.h"

namespace authoring {
namespace {

using image::IntroImage;

std::string name_or_number(const std::vector<std::string_view>& names, unsigned value) {
  const std::string_view name = name_of(names, value);
  return name.empty() ? fmt::format("{}", value) : fmt::format("\"{}\"", name);
}

template <typename Values>
std::string list(const Values& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    out += fmt::format("{}{}", i == 0 ? "" : ", ", values[i]);
  }
  return out + "]";
}

// The shortest manifest form of a colour map: one colour, consecutive colours over a pattern,
// or all 32 rows.
std::string colour_map_text(std::span<const std::uint8_t, 256> map) {
  if (std::all_of(map.begin(), map.end(), [&](std::uint8_t v) { return v == map[0]; })) {
    return fmt::format("{{ fill = {} }}", map[0]);
  }
  for (std::size_t p = 0; p < image::colour_pattern_count; ++p) {
    const auto first = static_cast<std::uint8_t>(map[0] - image::colour_pattern_value(p, 0, 0));
    bool fits = true;
    for (std::size_t i = 0; i < 256 && fits; ++i) {
      fits =
          map[i] == static_cast<std::uint8_t>(first + image::colour_pattern_value(p, i / 8, i % 8));
    }
    if (fits) return fmt::format("{{ pattern = {}, first = {} }}", p, first);
  }
  std::string out = "[\n";
  for (std::size_t r = 0; r < 32; ++r) {
    std::vector<unsigned> row(map.begin() + static_cast<std::ptrdiff_t>(8 * r),
                              map.begin() + static_cast<std::ptrdiff_t>(8 * r + 8));
    out += fmt::format("  {},\n", list(row));
  }
  return out + "]";
}

class Unpacker {
 public:
  explicit Unpacker(std::span<const std::uint8_t> bytes)
      : original_(bytes.begin(), bytes.end()),
        image_(IntroImage::Bytes(original_.data(), image::image_size), 0),
        fresh_bytes_(image::image_size),
        fresh_(IntroImage::Bytes(fresh_bytes_.data(), image::image_size), 0) {
    image::write_listed_values(fresh_);
    for (std::size_t k = 0; k < image::font_number_count; ++k) {
      expected_heights_[k] = fresh_.font_heights()[k];
      expected_selectors_[k] = fresh_.system_font_selectors()[k];
    }
  }

  FileSet unpack() {
    picture();
    script();
    song();
    fonts();
    std::string manifest = manifest_text(false);
    files_[unpacked_manifest_name] = to_bytes(manifest);
    const Bytes built = build_image(unpacked_manifest_name, manifest, MemorySources(files_)).image;
    const Bytes other = other_bytes_between(built, original_);
    if (!other.empty()) {
      files_["other-bytes.bin"] = other;
      files_[unpacked_manifest_name] = to_bytes(manifest_text(true));
    }
    return std::move(files_);
  }

 private:
  void picture() {
    std::array<view::Rgb8, 256> palette{};
    const auto source = image_.picture_palette();
    for (std::size_t i = 0; i < 256; ++i) {
      for (std::size_t k = 0; k < 3; ++k) palette[i][k] = to_eight_bits(source[3 * i + k]);
    }
    files_["picture.png"] = formats::encode_indexed_png(image::screen_width, image::screen_height,
                                                        image_.picture_pixels(), palette);
  }

  void script() {
    const auto text = image_.script_text();
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == 0) --end;  // build fills the rest with zeros
    files_["script.txt"] = to_bytes(script_to_utf8(text.first(end), code_page_));
  }

  void song() {
    event_count_ = image_.song_event_count();
    const std::size_t n = std::min<std::size_t>(event_count_, image::max_note_events);
    for (std::size_t k = 0; k < n; ++k) {
      const image::NoteEvent e = image_.note_event(k);
      events_.push_back({e.octave, e.pitch(), e.articulation(), e.duration});
    }
    if (events_.empty()) return;
    files_["song.events"] = to_bytes(write_song_events(events_));
    if (const auto macro = write_music_macro(events_)) {
      files_["song.mml"] = to_bytes(*macro);
      song_file_ = "song.mml";
    } else {
      song_file_ = "song.events";
    }
  }

  void fonts() {
    for (std::size_t k = 0; k < image::custom_font_count; ++k) {
      const std::size_t number = k + 3;
      const auto slot = image_.custom_font(k);
      const bool selected = (image_.system_font_selectors()[number] & 0xFF) == 0;
      const bool blank =
          std::all_of(slot.begin(), slot.end(), [](std::uint8_t b) { return b == 0; });
      if (blank && !selected) continue;
      const std::uint16_t height = image_.font_heights()[number];
      const std::size_t rows =
          height >= 1 && height <= tallest_custom_glyph ? height : tallest_custom_glyph;
      const std::string name = fmt::format("font{}.psf", number);
      files_[name] = write_psf2(slot, rows);
      custom_fonts_.push_back({number, name});
      expected_heights_[number] = static_cast<std::uint16_t>(rows);
      expected_selectors_[number] = 0;
    }
  }

  std::string manifest_text(bool with_other_bytes) const {
    std::string m =
        "# mode13 intro manifest, written by mode13 unpack. mode13 build turns it back into the\n"
        "# same image. A key left out keeps the value a fresh image holds.\n";
    if (with_other_bytes) {
      m += "\n# The bytes the files below cannot give (working storage, tables, unused bytes);\n"
           "# laid over the image last. Leave this out to build from the sources alone.\n"
           "other_bytes = \"other-bytes.bin\"\n";
    }
    m += "\n[picture]\nfile = \"picture.png\"\n";
    m += "\n[script]\nfile = \"script.txt\"\nline_ends = \"space\"\n";

    m += "\n[song]\n";
    if (!song_file_.empty()) m += fmt::format("file = \"{}\"\n", song_file_);
    const std::uint8_t play = image_.music_switch();
    m += play <= 1 ? fmt::format("play = {}\n", play == 1) : fmt::format("play = {}\n", play);
    if (event_count_ > image::max_note_events) {
      m += fmt::format("event_count = {}  # more than the song area holds\n", event_count_);
    }

    m += "\n[transitions]\n";
    m += fmt::format("start = {}\n",
                     name_or_number(start_transition_names(), image_.start_transition()));
    m += fmt::format("picture = {}\n",
                     name_or_number(picture_transition_names(), image_.picture_transition()));
    m += fmt::format("exit = {}\n",
                     name_or_number(picture_transition_names(), image_.exit_transition()));

    for (std::size_t r = 0; r < image::cycle_range_count; ++r) {
      const image::CycleRange c = image_.cycle_range(r);
      const image::CycleRange fresh = fresh_.cycle_range(r);
      const auto delay = static_cast<std::uint8_t>(c.delay.get());
      const auto counter = static_cast<std::uint8_t>(c.counter.get());
      if (c.first == fresh.first && c.last == fresh.last && c.delay == fresh.delay &&
          c.mode == fresh.mode && c.counter == fresh.counter) {
        continue;
      }
      m += fmt::format("\n[[cycle]]\nrange = {}\nfirst = {}\nlast = {}\nmode = {}\ndelay = {}\n", r,
                       c.first.get(), c.last.get(), name_or_number(cycle_mode_names(), c.mode),
                       delay);
      if (c.counter != fresh.counter) m += fmt::format("counter = {}\n", counter);
    }

    m += "\n[scroller]\n";
    m += fmt::format("band_y = {}\ny_min = {}\ny_max = {}\n", image_.band_y().get(),
                     image_.y_min().get(), image_.y_max().get());
    m += fmt::format("window_left = {}\nwindow_right = {}\n", image_.window_left().get(),
                     image_.window_right().get());
    m += fmt::format("bounce = {}\n", name_or_number(bounce_mode_names(), image_.bounce_mode()));
    m += fmt::format("speed = {}\n", image_.scroll_speed().get());
    m += fmt::format("font = {}\n", image_.font_number().get());
    const std::uint8_t dh = image_.double_height();
    m += dh <= 1 ? fmt::format("double_height = {}\n", dh == 1)
                 : fmt::format("double_height = {}\n", dh);
    std::vector<unsigned> protect;
    for (std::size_t k = 0; k < image::protected_colour_count; ++k) {
      protect.push_back(image_.protected_colours()[k]);
    }
    // Slots after the list hold the empty value of a fresh image.
    while (!protect.empty() && protect.back() == fresh_.protected_colours()[protect.size() - 1]) {
      protect.pop_back();
    }
    m += fmt::format("protected_colours = {}\n", list(protect));
    m += fmt::format("colour_map = {}\n", colour_map_text(image_.colour_map()));
    m += fmt::format("scrolled_pixels = {}\n", image_.scrolled_pixels().get());
    m += fmt::format("script_pos = {}\n", image_.script_pos().get());

    m += "\n[fonts]\n";
    std::vector<unsigned> heights;
    std::vector<unsigned> selectors;
    bool heights_differ = false;
    bool selectors_differ = false;
    for (std::size_t k = 0; k < image::font_number_count; ++k) {
      heights.push_back(image_.font_heights()[k]);
      selectors.push_back(image_.system_font_selectors()[k]);
      heights_differ = heights_differ || heights[k] != expected_heights_[k];
      selectors_differ = selectors_differ || selectors[k] != expected_selectors_[k];
    }
    if (heights_differ) m += fmt::format("heights = {}\n", list(heights));
    if (selectors_differ) m += fmt::format("selectors = {}\n", list(selectors));
    for (const auto& [number, name] : custom_fonts_) {
      m += fmt::format("\n[[fonts.custom]]\nnumber = {}\nfile = \"{}\"\n", number, name);
    }
    return m;
  }

  Bytes original_;
  IntroImage image_;
  CodePage437 code_page_;
  FileSet files_;
  std::uint16_t event_count_ = 0;
  std::vector<SongEvent> events_;
  std::string song_file_;
  std::vector<std::pair<std::size_t, std::string>> custom_fonts_;
  Bytes fresh_bytes_;
  IntroImage fresh_;  // the values a fresh image holds, which build starts from
  std::array<std::uint16_t, 8> expected_heights_{};
  std::array<std::uint16_t, 8> expected_selectors_{};
};

}  // namespace

FileSet unpack_image(std::span<const std::uint8_t> image) {
  if (image.size() != image::image_size) {
    throw std::invalid_argument(fmt::format("{} bytes; an intro image is exactly {} bytes",
                                            image.size(), image::image_size));
  }
  return Unpacker(image).unpack();
}

}  // namespace authoring
