// The commands: each family's handler finds its sub-letter, skips the separator, lets the
// sub-command read its parameters in order and act on each, then reads the closing character.

#include "scroller/command_handlers.h"

#include <algorithm>
#include <span>

#include "music/music.h"
#include "platform/timer_tone_keyboard.h"
#include "platform/vga_display.h"

namespace scroller {
namespace {

using image::IntroImage;

std::uint8_t low_byte(std::uint16_t value) {
  return static_cast<std::uint8_t>(value);
}

bool run_family(const IntroImage& image, hw::Bus& bus, std::uint8_t sub_letter,
                std::string_view letters, std::span<const Command> commands) {
  const int k = find_letter(sub_letter, letters);
  // Not found: nothing more is read, the text goes on after the sub-letter. Each list pairs
  // with its handler table; the test keeps the table index provably in bounds.
  if (k < 0 || static_cast<std::size_t>(k) >= commands.size()) return false;
  next_script_char(image, bus);  // the separator
  commands[static_cast<std::size_t>(k)](image, bus);
  next_script_char(image, bus);  // normally the closing ']'
  return true;
}

// --- C: palette cycling. A range index above 15 names no range: the parameters are read and
// nothing is stored.

struct RangeIndex {
  std::uint16_t value;
  bool valid() const { return value < image::cycle_range_count; }
};

RangeIndex read_range(const IntroImage& image, hw::Bus& bus) {
  return {read_parameter(image, bus)};
}

// Range i's entry of one of the cycling arrays takes the low byte of v.
template <typename T>
void store(image::FieldArray<T, image::cycle_range_count> field, RangeIndex i, std::uint16_t v) {
  if (i.valid()) field[i.value] = static_cast<T>(low_byte(v));
}

void cycle_c(const IntroImage& image, hw::Bus& bus) {
  const RangeIndex i = read_range(image, bus);
  store(image.cycle_first(), i, read_parameter(image, bus));
  store(image.cycle_last(), i, read_parameter(image, bus));
  store(image.cycle_mode(), i, read_parameter(image, bus));
  store(image.cycle_delay(), i, read_parameter(image, bus));
}

// A range and the value of one of its fields.
template <auto field>
void cycle_one(const IntroImage& image, hw::Bus& bus) {
  const RangeIndex i = read_range(image, bus);
  store((image.*field)(), i, read_parameter(image, bus));
}
constexpr Command cycle_s = cycle_one<&IntroImage::cycle_delay>;
constexpr Command cycle_d = cycle_one<&IntroImage::cycle_mode>;
constexpr Command cycle_f = cycle_one<&IntroImage::cycle_first>;
constexpr Command cycle_l = cycle_one<&IntroImage::cycle_last>;

// --- P: the DAC.

void palette_c(const IntroImage& image, hw::Bus& bus) {
  const std::uint8_t i = low_byte(read_parameter(image, bus));
  const auto rgb = image.rgb_temp();
  for (std::uint8_t& component : rgb) component = low_byte(read_parameter(image, bus));
  platform::set_dac_block(bus, i, 1, rgb);
}
void palette_r(const IntroImage& image, hw::Bus& bus) {
  const std::uint8_t i = low_byte(read_parameter(image, bus));
  const std::uint16_t n = read_parameter(image, bus);
  // The source ends with the palette, so a run past entry 255 stops there.
  platform::set_dac_block(bus, i, n, image.picture_palette().subspan(std::size_t{i} * 3));
}

// --- T: the text scroller.

void text_f(const IntroImage& image, hw::Bus& bus) {
  image.font_number() = low_byte(read_parameter(image, bus));
  setup_font(image, bus);
}
void text_d(const IntroImage& image, hw::Bus& bus) {
  image.double_height() = low_byte(read_parameter(image, bus));
  setup_font(image, bus);
}
void text_s(const IntroImage& image, hw::Bus& bus) {
  const auto speed = static_cast<std::uint16_t>(2 * (read_parameter(image, bus) + 1));
  image.scroll_speed() = speed == 6 ? std::uint16_t{8} : speed;
  setup_font(image, bus);
}
void text_c(const IntroImage& image, hw::Bus& bus) {
  std::ranges::fill(image.colour_map(), low_byte(read_parameter(image, bus)));
  bus.account(hw::Work::byte_move, image::colour_map_size);
}

// The gradient is the start of PaletteScratch; a GradientLengths entry above 38 (a broken
// table) reaches on into PaletteScratch and never past it.
bool known_pattern(std::uint16_t p) {
  return p < image::colour_pattern_count;
}

// T i and T g with a pattern the player has not are ignored whole: their parameters are read
// to the closing ']' and dropped, so that none of them scrolls past as text.
void text_i(const IntroImage& image, hw::Bus& bus) {
  const Parameter pattern = read_command_parameter(image, bus);
  const std::uint16_t p = pattern.value;
  if (!known_pattern(p)) {
    drop_parameters(image, bus, pattern.last);
    return;
  }
  const std::uint16_t c = read_parameter(image, bus);
  const std::size_t length = image.gradient_lengths()[p];
  const auto gradient = image.palette_scratch();
  for (std::size_t k = 0; k <= length; ++k)
    gradient[k] = low_byte(static_cast<std::uint16_t>(c + k));
  bus.account(hw::Work::lookup_store, static_cast<std::uint32_t>(length + 1));
  build_colour_map(image, bus, low_byte(p));
}
void text_g(const IntroImage& image, hw::Bus& bus) {
  const Parameter pattern = read_command_parameter(image, bus);
  const std::uint16_t p = pattern.value;
  if (!known_pattern(p)) {
    drop_parameters(image, bus, pattern.last);
    return;
  }
  const std::size_t length = image.gradient_lengths()[p];
  const auto gradient = image.palette_scratch();
  for (std::size_t k = 0; k < length; ++k) gradient[k] = low_byte(read_parameter(image, bus));
  build_colour_map(image, bus, low_byte(p));
}
void text_w(const IntroImage& image, hw::Bus& bus) {
  const std::uint8_t n = low_byte(read_parameter(image, bus));
  if (n == 3) {
    image.bounce_mode() = image.bounce_mode() % 2 == 0 ? 1 : 0;
  } else {
    image.bounce_mode() = n;
  }
}
void text_l(const IntroImage& image, hw::Bus& bus) {
  image.window_left() = read_parameter(image, bus);
}
void text_r(const IntroImage& image, hw::Bus& bus) {
  image.window_right() = read_parameter(image, bus);
}
void text_t(const IntroImage& image, hw::Bus& bus) {
  image.y_min() = read_parameter(image, bus);
}
void text_b(const IntroImage& image, hw::Bus& bus) {
  image.y_max() = read_parameter(image, bus);
}
void text_m(const IntroImage& image, hw::Bus& bus) {
  // The first colour goes to the last slot, the eighth to the first.
  for (std::size_t k = 0; k < image::protected_colour_count; ++k) {
    image.protected_colours()[image::protected_colour_count - 1 - k] = read_parameter(image, bus);
  }
}
void text_v(const IntroImage& image, hw::Bus& bus) {
  image.top_margin() = read_parameter(image, bus);
}

// --- S: the screen.

void screen_b(const IntroImage& image, hw::Bus& bus) {
  if (low_byte(read_parameter(image, bus)) == 0) {
    platform::screen_off(bus);
  } else {
    platform::screen_on(bus);
  }
}
void screen_w(const IntroImage& image, hw::Bus& bus) {
  platform::delay_hundredths(bus, read_parameter(image, bus));
}

// --- The families.

bool cycle_family(const IntroImage& image, hw::Bus& bus, std::uint8_t s) {
  return run_family(image, bus, s, cycle_letters, CycleCommands);
}
bool music_family(const IntroImage& image, hw::Bus& bus, std::uint8_t /*separator*/) {
  music::music_control(image, bus, low_byte(read_parameter(image, bus)));
  next_script_char(image, bus);
  return true;
}
bool palette_family(const IntroImage& image, hw::Bus& bus, std::uint8_t s) {
  return run_family(image, bus, s, palette_letters, PaletteCommands);
}
bool text_family(const IntroImage& image, hw::Bus& bus, std::uint8_t s) {
  return run_family(image, bus, s, text_letters, TextCommands);
}
bool screen_family(const IntroImage& image, hw::Bus& bus, std::uint8_t s) {
  return run_family(image, bus, s, screen_letters, ScreenCommands);
}

}  // namespace

const std::array<FamilyHandler, command_letters.size()> FamilyHandlers{
    cycle_family, music_family, palette_family, text_family, screen_family};
const std::array<Command, cycle_letters.size()> CycleCommands{cycle_c, cycle_s, cycle_d, cycle_f,
                                                              cycle_l};
const std::array<Command, palette_letters.size()> PaletteCommands{palette_c, palette_r};
const std::array<Command, text_letters.size()> TextCommands{text_f, text_d, text_s, text_c, text_i,
                                                            text_g, text_w, text_l, text_r, text_t,
                                                            text_b, text_m, text_v};
const std::array<Command, screen_letters.size()> ScreenCommands{screen_b, screen_w};

}  // namespace scroller
