// The script reader: one byte at a time from the script text, the bracketed commands, their
// parameters, "[[" and "[END]".

#include <algorithm>
#include <array>

#include "scroller/command_handlers.h"
#include "scroller/scroller.h"

namespace scroller {
namespace {

// What the bytes past the script text read as: "[END]" over and over, so that a text without
// its end marker ends where its bytes end.
constexpr std::string_view past_the_end = "[END]";

bool ends_parameter(std::uint8_t c) {
  return c == ',' || c == ']';
}

}  // namespace

std::uint8_t script_byte(std::span<const std::uint8_t, image::script_text_size> script,
                         std::uint16_t pos) {
  if (pos < script.size()) return script[pos];
  return static_cast<std::uint8_t>(past_the_end[(pos - script.size()) % past_the_end.size()]);
}

std::uint8_t next_script_char(const image::IntroImage& image, hw::Bus& bus) {
  const auto pos = static_cast<std::uint16_t>(image.script_pos() + 1);
  image.script_pos() = pos;
  bus.account(hw::Work::script_byte, 1);
  return script_byte(image.script_text(), pos);
}

int find_letter(std::uint8_t letter, std::string_view list) {
  for (std::size_t i = 0; i < list.size() && list[i] != '\0'; ++i) {
    if (static_cast<std::uint8_t>(list[i]) == letter) return static_cast<int>(i);
  }
  return -1;
}

std::uint16_t decimal_value(std::span<const std::uint8_t> text) {
  std::uint16_t value = 0;
  for (const std::uint8_t c : text) {
    if (c < '0' || c > '9') break;
    value = static_cast<std::uint16_t>(value * 10 + (c - '0'));
  }
  return value;
}

std::uint16_t parse_decimal(const image::IntroImage& image) {
  return decimal_value(image.parameter_buffer());
}

Parameter read_command_parameter(const image::IntroImage& image, hw::Bus& bus) {
  const auto buffer = image.parameter_buffer();
  // The first character belongs to the parameter whatever it is.
  buffer[0] = next_script_char(image, bus);
  std::uint8_t c = 0;
  for (std::size_t i = 1;; ++i) {
    c = next_script_char(image, bus);
    if (i < buffer.size()) buffer[i] = c;  // a longer parameter keeps its first five
    if (ends_parameter(c)) break;
  }
  // The closing ']' is read again by the handler's last read.
  if (c == ']') image.script_pos() = static_cast<std::uint16_t>(image.script_pos() - 1);
  return {parse_decimal(image), c == ']'};
}

std::uint16_t read_parameter(const image::IntroImage& image, hw::Bus& bus) {
  return read_command_parameter(image, bus).value;
}

void drop_parameters(const image::IntroImage& image, hw::Bus& bus, bool last) {
  // Past the script text the reader finds "[END]" over and over, so a ']' always comes.
  while (!last) last = read_command_parameter(image, bus).last;
}

std::uint16_t process_commands(const image::IntroImage& image, hw::Bus& bus, std::uint8_t c) {
  for (;;) {
    if (c != '[') return c;
    c = next_script_char(image, bus);
    if (c == '[') return '[';
    if (c == 'E') {
      for (const char expected : {'N', 'D', ']'}) {
        c = next_script_char(image, bus);
        if (c != static_cast<std::uint8_t>(expected)) return c;
      }
      return end_marker;
    }
    const int family = find_letter(c, command_letters);
    if (family < 0) return c;
    const auto start = static_cast<std::uint16_t>(image.script_pos() - 1);  // the '['
    const std::uint8_t sub_letter = next_script_char(image, bus);
    if (FamilyHandlers[static_cast<std::size_t>(family)](image, bus, sub_letter)) {
      report_command(image, bus, start);
    }
    c = next_script_char(image, bus);
  }
}

std::span<const std::uint8_t> command_text(std::span<const std::uint8_t> script,
                                           std::uint16_t start, std::uint16_t last) {
  const std::size_t end =
      last < start ? script.size() : std::min<std::size_t>(last + 1u, script.size());
  const std::size_t first = std::min<std::size_t>(start, end);
  return script.subspan(first, end - first);
}

void report_command(const image::IntroImage& image, hw::Bus& bus, std::uint16_t start) {
  const auto text = command_text(image.script_text(), start, image.script_pos());
  bus.report(hw::TraceEvent("command").add(
      "text", std::string_view(reinterpret_cast<const char*>(text.data()), text.size())));
}

}  // namespace scroller
