#pragma once
// A chart drawn once and written as SVG or as PNG: filled boxes, one-pixel lines and one-line
// labels in a fixed-pitch font, in groups. A group is one thing the chart shows (a command, a
// note, a lane's name); its title is what a browser shows over it, and its kind its SVG class.
// Coordinates are pixels from the top left; a label's cell is char_width x char_height a
// character, the SVG and the PNG both keep to it, so a label that fits its room in one fits in
// the other.

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace formats {

using Rgb = std::array<std::uint8_t, 3>;

struct Box {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  Rgb fill{};
};

// A horizontal or vertical line, one pixel wide.
struct Stroke {
  double x1 = 0;
  double y1 = 0;
  double x2 = 0;
  double y2 = 0;
  Rgb colour{};
};

// Text of printable ASCII, its first character's cell at (x, y).
struct Label {
  double x = 0;
  double y = 0;
  std::string text;
  Rgb colour{};
};

using Shape = std::variant<Box, Stroke, Label>;

struct DrawingGroup {
  std::string kind;   // [a-z_]+
  std::string title;  // printable ASCII, may be empty
  std::vector<Shape> shapes;
};

struct Drawing {
  static constexpr int char_width = 8;
  static constexpr int char_height = 14;

  int width = 0;
  int height = 0;
  Rgb background{255, 255, 255};
  std::string title;
  std::vector<DrawingGroup> groups;
};

// The width in pixels of a label of `characters` characters.
constexpr double label_width(std::size_t characters) {
  return static_cast<double>(characters * Drawing::char_width);
}

}  // namespace formats
