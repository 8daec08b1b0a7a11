#include "authoring/build_image.h"

#include <fmt/format.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "authoring/authoring_error.h"
#include "authoring/code_page_437.h"
#include "authoring/font_file.h"
#include "authoring/image_names.h"
#include "authoring/manifest_table.h"
#include "authoring/midi_song.h"
#include "authoring/music_macro.h"
#include "authoring/other_bytes.h"
#include "authoring/picture_import.h"
#include "authoring/script_text.h"
#include "authoring/song_events.h"
#include "image/intro_image.h"

namespace authoring {
namespace {

using image::IntroImage;

class Builder {
 public:
  Builder(const std::string& manifest, const Sources& sources)
      : manifest_(manifest), sources_(sources) {}

  // Runs `work`, telling any error in a named file as coming from the manifest key; one that
  // is the fault of a setting given with the file, at the setting's key.
  template <typename Work>
  auto with_key(const ManifestTable& table, std::string_view key, Work&& work,
                std::string_view setting = {}) {
    try {
      return work();
    } catch (const SettingError& e) {
      if (setting.empty()) throw from_manifest_key(e, table.key_name(key), table.place(key));
      table.fail(setting, fmt::format("{}: {}", describe(e.place()), e.message()));
    } catch (const AuthoringError& e) {
      throw from_manifest_key(e, table.key_name(key), table.place(key));
    }
  }

  BuildResult build(std::string_view text) {
    toml::table root;
    try {
      root = toml::parse(text, manifest_);
    } catch (const toml::parse_error& e) {
      throw manifest_syntax_error(e, manifest_);
    }
    ManifestTable top(root, "", manifest_);
    result_.image.assign(image::image_size, 0);
    const IntroImage image(IntroImage::Bytes(result_.image.data(), image::image_size), 0);
    image::write_listed_values(image);

    picture(top, image);
    script(top, image);
    song(top, image);
    transitions(top, image);
    cycling(top, image);
    scroller(top, image);
    fonts(top, image);
    if (const auto name = top.string("other_bytes")) {
      const Bytes bytes = read(top, "other_bytes", *name, files::InputKind::other_bytes);
      with_key(top, "other_bytes",
               [&] { apply_other_bytes(bytes, sources_.shown_name(*name), result_.image); });
    }
    top.finish();
    return std::move(result_);
  }

 private:
  // A file named by `key` of `table`.
  Bytes read(const ManifestTable& table, std::string_view key, const std::string& name,
             files::InputKind kind) {
    std::string why;
    std::optional<Bytes> bytes = sources_.read(name, kind, why);
    if (!bytes) table.fail(key, files::cannot_read(sources_.shown_name(name), why));
    return std::move(*bytes);
  }

  void note(const Place& place, const std::string& message) {
    result_.notes.push_back(fmt::format("{}: {}", describe(place), message));
  }

  // A section given as a table, or as a string standing for { file = "..." }.
  std::optional<ManifestTable> section(ManifestTable& top, std::string_view key,
                                       std::optional<std::string>& shorthand_file) {
    const toml::node* n = top.node(key);
    if (n == nullptr) return std::nullopt;
    if (const auto file = n->value_exact<std::string>()) {
      shorthand_file = *file;
      return std::nullopt;
    }
    return top.table(key);
  }

  static std::array<std::uint8_t, 3> colour(ManifestTable& table, const toml::node& node,
                                            std::string_view key) {
    if (const auto text = node.value_exact<std::string>()) {
      const std::string& s = *text;
      unsigned value = 0;
      const bool hex =
          s.size() == 7 && s[0] == '#' && std::all_of(s.begin() + 1, s.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
          });
      if (!hex) table.fail_at(node, key, fmt::format("\"{}\" is not a colour \"#rrggbb\"", s));
      value = static_cast<unsigned>(std::stoul(s.substr(1), nullptr, 16));
      return {to_six_bits(static_cast<std::uint8_t>(value >> 16)),
              to_six_bits(static_cast<std::uint8_t>(value >> 8)),
              to_six_bits(static_cast<std::uint8_t>(value))};
    }
    const toml::array* a = node.as_array();
    if (a == nullptr || a->size() != 3) {
      table.fail_at(node, key, "a colour is [red, green, blue] (each 0..63) or \"#rrggbb\"");
    }
    std::array<std::uint8_t, 3> rgb{};
    for (std::size_t k = 0; k < 3; ++k) {
      rgb[k] = static_cast<std::uint8_t>(table.integer_at(*a->get(k), key, 0, 63));
    }
    return rgb;
  }

  void picture(ManifestTable& top, const IntroImage& image) {
    std::optional<std::string> shorthand;
    std::optional<ManifestTable> table = section(top, "picture", shorthand);
    std::optional<std::string> file = shorthand;
    std::bitset<256> reserved;
    double dither = 1.0;
    if (table) {
      file = table->string("file");
      if (const toml::array* list = table->array("reserve")) {
        for (const toml::node& entry : *list) {
          if (const toml::array* range = entry.as_array()) {
            if (range->size() != 2) {
              table->fail_at(entry, "reserve", "a range of entries is [first, last]");
            }
            const auto first = table->integer_at(*range->get(0), "reserve", 0, 255);
            const auto last = table->integer_at(*range->get(1), "reserve", first, 255);
            for (auto i = first; i <= last; ++i) reserved.set(static_cast<std::size_t>(i));
          } else {
            reserved.set(static_cast<std::size_t>(table->integer_at(entry, "reserve", 0, 255)));
          }
        }
      }
      dither = table->number("dither", 0.0, 1.0).value_or(1.0);
    }
    if (file) {
      const Bytes png =
          read(table ? *table : top, table ? "file" : "picture", *file, files::InputKind::picture);
      const PictureImport imported = with_key(
          table ? *table : top, table ? "file" : "picture",
          [&] { return import_picture(png, sources_.shown_name(*file), reserved, dither); },
          table ? "reserve" : "");
      std::copy(imported.palette.begin(), imported.palette.end(), image.picture_palette().begin());
      std::copy(imported.pixels.begin(), imported.pixels.end(), image.picture_pixels().begin());
    }
    if (!table) return;
    if (const toml::array* list = table->array("colours")) {
      std::size_t n = 0;
      for (const toml::node& entry : *list) {
        const toml::table* t = entry.as_table();
        const std::string path = fmt::format("picture.colours[{}]", n++);
        if (t == nullptr) table->fail_at(entry, "colours", "each entry is a table");
        ManifestTable c(*t, path, manifest_);
        const auto first = c.integer("first", 0, 255);
        if (!first) c.fail("first", "the first palette entry to set is needed");
        const auto last = c.integer("last", *first, 255).value_or(*first);
        const toml::node* rgb_node = c.node("rgb");
        if (rgb_node == nullptr) c.fail("rgb", "the colour is needed");
        const std::array<std::uint8_t, 3> from = colour(c, *rgb_node, "rgb");
        std::array<std::uint8_t, 3> to = from;
        if (const toml::node* to_node = c.node("to")) to = colour(c, *to_node, "to");
        c.finish();
        const auto count = static_cast<int>(last - *first);
        for (int i = 0; i <= count; ++i) {
          for (std::size_t k = 0; k < 3; ++k) {
            // A gradient from `rgb` at the first entry to `to` at the last, rounded.
            const int a = from[k];
            const int b = to[k];
            const int v = count == 0 ? a : (a * (count - i) + b * i + count / 2) / count;
            image.picture_palette()[3 * static_cast<std::size_t>(*first + i) + k] =
                static_cast<std::uint8_t>(v);
          }
        }
      }
    }
    table->finish();
  }

  void script(ManifestTable& top, const IntroImage& image) {
    std::optional<std::string> shorthand;
    std::optional<ManifestTable> table = section(top, "script", shorthand);
    std::optional<std::string> file = shorthand;
    LineEnds line_ends = LineEnds::space;
    if (table) {
      file = table->string("file");
      if (const auto name = table->string("line_ends")) {
        const auto named = line_ends_named(*name);
        if (!named) {
          table->fail("line_ends", fmt::format("\"{}\" is not one of drop, space, keep", *name));
        }
        line_ends = *named;
      }
      table->finish();
    }
    if (!file) {
      if (table) table->fail("file", "the script file is needed");
      return;
    }
    ManifestTable& owner = table ? *table : top;
    const std::string_view key = table ? "file" : "script";
    const Bytes bytes = read(owner, key, *file, files::InputKind::script);
    const Bytes text = with_key(owner, key, [&] {
      return script_from_utf8(
          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
          sources_.shown_name(*file), line_ends, image::script_text_size, code_page_,
          &result_.script_places);
    });
    std::ranges::fill(image.script_text(), std::uint8_t{0});
    std::ranges::copy(text, image.script_text().begin());
    result_.script_file = sources_.shown_name(*file);
  }

  void song(ManifestTable& top, const IntroImage& image) {
    std::optional<std::string> shorthand;
    std::optional<ManifestTable> table = section(top, "song", shorthand);
    std::optional<std::string> file = shorthand;
    std::optional<std::string> format;
    int track = 0;
    bool play_given = false;
    if (table) {
      file = table->string("file");
      format = table->string("format");
      track = static_cast<int>(table->integer("track", 1, 65535).value_or(0));
      if (const toml::node* play = table->node("play")) {
        play_given = true;
        if (const auto on = play->value_exact<bool>()) {
          image.music_switch() = *on ? 1 : 0;
        } else {
          image.music_switch() =
              static_cast<std::uint8_t>(table->integer_at(*play, "play", 0, 255));
        }
      }
    }
    if (file) {
      ManifestTable& owner = table ? *table : top;
      const std::string_view key = table ? "file" : "song";
      if (!format) {
        const std::string extension = std::filesystem::path(*file).extension().string();
        if (extension == ".mml" || extension == ".play") {
          format = "mml";
        } else if (extension == ".mid" || extension == ".midi" || extension == ".smf") {
          format = "midi";
        } else if (extension == ".events") {
          format = "events";
        } else {
          owner.fail(key, fmt::format("the song format of \"{}\" is not known from its name; "
                                      "give song.format (mml, midi or events)",
                                      *file));
        }
      }
      if (*format != "mml" && *format != "midi" && *format != "events") {
        table->fail("format", fmt::format("\"{}\" is not one of mml, midi, events", *format));
      }
      const Bytes bytes = read(owner, key, *file, files::InputKind::song);
      const std::string shown = sources_.shown_name(*file);
      const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      const SongImport imported = with_key(
          owner, key,
          [&] {
            if (*format == "mml") return read_music_macro(text, shown);
            if (*format == "midi") return read_midi_song(bytes, shown, track);
            return read_song_events(text, shown);
          },
          table ? "track" : "");
      if (imported.events.size() > image::max_note_events) {
        owner.fail(key, fmt::format("{}: {} events; the song holds at most {}", shown,
                                    imported.events.size(), image::max_note_events));
      }
      for (const SongNote& n : imported.notes) note(n.place, n.message);
      const double written =
          *format == "events" ? durations_seconds(imported.events) : imported.written_seconds;
      result_.song_lengths =
          fmt::format("{}: {}", shown, song_lengths(written, played_seconds(imported.events)));
      // Naming a song means hearing it: the music is on unless the manifest says otherwise.
      if (!play_given) image.music_switch() = 1;
      std::ranges::fill(image.song(), std::uint8_t{0});
      image.song_event_count() = static_cast<std::uint16_t>(imported.events.size());
      for (std::size_t k = 0; k < imported.events.size(); ++k) {
        const SongEvent& e = imported.events[k];
        const image::NoteEvent event = image.note_event(k);
        event.octave = e.octave;
        event.pitch_articulation =
            static_cast<std::uint8_t>((e.pitch << 4) | (e.articulation & 0x0F));
        event.duration = e.duration;
      }
    }
    if (table) {
      if (const auto count = table->integer("event_count", 0, 65535)) {
        image.song_event_count() = static_cast<std::uint16_t>(*count);
      }
      table->finish();
    }
  }

  void transitions(ManifestTable& top, const IntroImage& image) {
    std::optional<ManifestTable> table = top.table("transitions");
    if (!table) return;
    if (const auto v = table->name_or_number("start", start_transition_names(), 0, 255)) {
      image.start_transition() = static_cast<std::uint8_t>(*v);
    }
    if (const auto v = table->name_or_number("picture", picture_transition_names(), 0, 255)) {
      image.picture_transition() = static_cast<std::uint8_t>(*v);
    }
    if (const auto v = table->name_or_number("exit", picture_transition_names(), 0, 255)) {
      image.exit_transition() = static_cast<std::uint8_t>(*v);
    }
    table->finish();
  }

  void cycling(ManifestTable& top, const IntroImage& image) {
    const toml::array* list = top.array("cycle");
    if (list == nullptr) return;
    std::bitset<image::cycle_range_count> seen;
    std::size_t n = 0;
    for (const toml::node& entry : *list) {
      const toml::table* t = entry.as_table();
      if (t == nullptr) top.fail_at(entry, "cycle", "each entry is a table ([[cycle]])");
      ManifestTable c(*t, fmt::format("cycle[{}]", n++), manifest_);
      const auto range = c.integer("range", 0, 15);
      if (!range) c.fail("range", "the range number (0..15) is needed");
      const auto r = static_cast<std::size_t>(*range);
      if (seen[r]) c.fail("range", fmt::format("range {} is given twice", r));
      seen.set(r);
      const image::CycleRange cycle = image.cycle_range(r);
      if (const auto v = c.integer("first", 0, 255)) cycle.first = static_cast<std::uint8_t>(*v);
      if (const auto v = c.integer("last", 0, 255)) cycle.last = static_cast<std::uint8_t>(*v);
      if (const auto v = c.integer("delay", -128, 255)) {
        cycle.delay = static_cast<std::int8_t>(static_cast<std::uint8_t>(*v & 0xFF));
      }
      if (const auto v = c.name_or_number("mode", cycle_mode_names(), 0, 255)) {
        cycle.mode = static_cast<std::uint8_t>(*v);
      }
      if (const auto v = c.integer("counter", -128, 255)) {
        cycle.counter = static_cast<std::int8_t>(static_cast<std::uint8_t>(*v & 0xFF));
      }
      c.finish();
    }
  }

  void colour_map(ManifestTable& scroller, const IntroImage& image) {
    const toml::node* n = scroller.node("colour_map");
    if (n == nullptr) return;
    const auto map = image.colour_map();
    if (const toml::array* rows = n->as_array()) {
      if (rows->size() != 32) {
        scroller.fail("colour_map", "a colour map given in full is 32 rows of 8 entries");
      }
      for (std::size_t r = 0; r < 32; ++r) {
        const toml::array* row = rows->get(r)->as_array();
        if (row == nullptr || row->size() != 8) {
          scroller.fail_at(*rows->get(r), "colour_map", "each row of the colour map is 8 entries");
        }
        for (std::size_t x = 0; x < 8; ++x) {
          map[8 * r + x] =
              static_cast<std::uint8_t>(scroller.integer_at(*row->get(x), "colour_map", 0, 255));
        }
      }
      return;
    }
    const toml::table* t = n->as_table();
    if (t == nullptr) {
      scroller.fail("colour_map",
                    "a colour map is a table ({ fill = ... }, { pattern = ..., "
                    "first = ... }, { pattern = ..., colours = [...] }) or 32 rows");
    }
    ManifestTable m(*t, "scroller.colour_map", manifest_);
    const auto fill = m.integer("fill", 0, 255);
    const auto pattern = m.integer("pattern", 0, 8);
    const auto first = m.integer("first", 0, 255);
    const toml::array* colours = m.array("colours");
    m.finish();
    if (fill) {
      if (pattern || first || colours) m.fail("fill", "fill stands alone");
      std::ranges::fill(map, static_cast<std::uint8_t>(*fill));
      return;
    }
    if (!pattern) m.fail("pattern", "the colour pattern (0..8) is needed, or fill");
    const auto p = static_cast<std::size_t>(*pattern);
    std::size_t values = 0;  // pattern p's values are 0 .. values - 1
    for (std::size_t i = 0; i < 256; ++i) {
      values = std::max<std::size_t>(values, image::colour_pattern_value(p, i / 8, i % 8) + 1u);
    }
    std::array<std::uint8_t, 39> gradient{};
    if (first && !colours) {
      for (std::size_t k = 0; k < values; ++k) {
        gradient[k] = static_cast<std::uint8_t>(*first + static_cast<std::int64_t>(k));
      }
    } else if (colours && !first) {
      if (colours->size() != values) {
        m.fail("colours", fmt::format("pattern {} takes {} colours, one for each of its values "
                                      "0..{}",
                                      p, values, values - 1));
      }
      for (std::size_t k = 0; k < values; ++k) {
        gradient[k] = static_cast<std::uint8_t>(m.integer_at(*colours->get(k), "colours", 0, 255));
      }
    } else {
      m.fail("pattern", "a pattern takes either first (consecutive colours) or colours");
    }
    for (std::size_t i = 0; i < 256; ++i) {
      map[i] = gradient[image::colour_pattern_value(p, i / 8, i % 8)];
    }
  }

  void scroller(ManifestTable& top, const IntroImage& image) {
    std::optional<ManifestTable> table = top.table("scroller");
    if (!table) return;
    ManifestTable& s = *table;
    const auto word = [&](std::string_view key, const image::Field<std::uint16_t>& field) {
      if (const auto v = s.integer(key, 0, 65535)) field = static_cast<std::uint16_t>(*v);
    };
    word("band_y", image.band_y());
    word("y_min", image.y_min());
    word("y_max", image.y_max());
    word("window_left", image.window_left());
    word("window_right", image.window_right());
    word("speed", image.scroll_speed());
    word("script_pos", image.script_pos());
    if (const auto v = s.name_or_number("bounce", bounce_mode_names(), 0, 255)) {
      image.bounce_mode() = static_cast<std::uint8_t>(*v);
    }
    if (const auto v = s.integer("font", 0, 255))
      image.font_number() = static_cast<std::uint8_t>(*v);
    if (const toml::node* n = s.node("double_height")) {
      if (const auto on = n->value_exact<bool>()) {
        image.double_height() = *on ? 1 : 0;
      } else {
        image.double_height() =
            static_cast<std::uint8_t>(s.integer_at(*n, "double_height", 0, 255));
      }
    }
    if (const auto v = s.integer("scrolled_pixels", -32768, 32767)) {
      image.scrolled_pixels() = static_cast<std::int16_t>(*v);
    }
    if (const toml::array* list = s.array("protected_colours")) {
      if (list->size() > image::protected_colour_count) {
        s.fail("protected_colours", "there are 8 protected colours at most");
      }
      for (std::size_t k = 0; k < image::protected_colour_count; ++k) {
        image.protected_colours()[k] = k < list->size()
                                           ? static_cast<std::uint16_t>(s.integer_at(
                                                 *list->get(k), "protected_colours", 0, 65535))
                                           : std::uint16_t{0x0115};
      }
    }
    colour_map(s, image);
    s.finish();
  }

  void fonts(ManifestTable& top, const IntroImage& image) {
    std::optional<ManifestTable> table = top.table("fonts");
    if (!table) return;
    ManifestTable& f = *table;
    if (const toml::array* list = f.array("custom")) {
      std::bitset<8> seen;
      std::size_t n = 0;
      for (const toml::node& entry : *list) {
        const toml::table* t = entry.as_table();
        if (t == nullptr) f.fail_at(entry, "custom", "each entry is a table ([[fonts.custom]])");
        ManifestTable c(*t, fmt::format("fonts.custom[{}]", n++), manifest_);
        const auto number = c.integer("number", 3, 7);
        if (!number) c.fail("number", "the font number (3..7) is needed");
        const auto k = static_cast<std::size_t>(*number);
        if (seen[k]) c.fail("number", fmt::format("font {} is given twice", k));
        seen.set(k);
        const auto file = c.string("file");
        if (!file) c.fail("file", "the font file is needed");
        FontFormat format = FontFormat::automatic;
        if (const auto name = c.string("format")) {
          const auto named = font_format_named(*name);
          if (!named) c.fail("format", fmt::format("\"{}\" is not one of psf, raw", *name));
          format = *named;
        }
        std::optional<std::size_t> height;
        if (const auto h =
                c.integer("height", 1, static_cast<std::int64_t>(tallest_custom_glyph))) {
          height = static_cast<std::size_t>(*h);
        }
        GlyphOrder order = GlyphOrder::unicode;
        if (const auto name = c.string("glyphs")) {
          const auto named = glyph_order_named(*name);
          if (!named) c.fail("glyphs", fmt::format("\"{}\" is not one of unicode, file", *name));
          order = *named;
        }
        c.finish();
        const Bytes bytes = read(c, "file", *file, files::InputKind::font);
        const std::string shown = sources_.shown_name(*file);
        const FontImport font = with_key(
            c, "file", [&] { return read_font(bytes, shown, format, height, order, code_page_); });
        if (font.missing_glyphs > 0) {
          note({shown, 0, 0, {}},
               fmt::format("{} characters of code page 437 have no glyph in the font's Unicode "
                           "table and are blank",
                           font.missing_glyphs));
        }
        const auto slot = image.custom_font(k - 3);
        std::ranges::fill(slot, std::uint8_t{0});
        std::ranges::copy(font.glyphs, slot.begin());
        image.font_heights()[k] = static_cast<std::uint16_t>(font.height);
        image.system_font_selectors()[k] = 0;
      }
    }
    const auto words = [&](std::string_view key, const image::FieldArray<std::uint16_t, 8>& field) {
      const toml::array* list = f.array(key);
      if (list == nullptr) return;
      if (list->size() != 8) f.fail(key, "one value for each of the font numbers 0..7");
      for (std::size_t k = 0; k < 8; ++k) {
        field[k] = static_cast<std::uint16_t>(f.integer_at(*list->get(k), key, 0, 65535));
      }
    };
    words("heights", image.font_heights());
    words("selectors", image.system_font_selectors());
    f.finish();
  }

  const std::string& manifest_;
  const Sources& sources_;
  CodePage437 code_page_;
  BuildResult result_;
};

}  // namespace

BuildResult build_image(const std::string& manifest, std::string_view text,
                        const Sources& sources) {
  return Builder(manifest, sources).build(text);
}

}  // namespace authoring
