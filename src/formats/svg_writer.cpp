/*
 * Builds the whole SVG document in one string, from the header through the optional title and the
 * background to the groups in their given order. SVG paints in document order, so later shapes
 * cover earlier ones. Each shape goes to the overload of append_shape for its type, and titles,
 * group kinds and label text pass through append_text so that they cannot break the markup.
 */
#include "formats/svg_writer.h"

#include <fmt/format.h>

#include <iterator>
#include <string_view>

namespace formats {
namespace {

// The font's baseline below the top of a character cell.
constexpr double baseline = 11;

// A coordinate to a hundredth of a pixel, without trailing zeros.
std::string number(double value) {
  // Two decimals guarantee a point, so stripping zeros stops there and never eats into the whole
  // part: 10.00 becomes "10." and then "10".
  std::string text = fmt::format("{:.2f}", value);
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  // A tiny negative such as -0.001 is rounded to "-0.00" and stripped to "-0".
  if (text == "-0") text = "0";
  return text;
}

std::string colour(const Rgb& rgb) {
  return fmt::format("#{:02x}{:02x}{:02x}", rgb[0], rgb[1], rgb[2]);
}

// Text as XML character data or an attribute value: the five special characters escaped, and
// any byte that is not printable ASCII (which labels and titles never hold) as U+FFFD, so the
// document is well-formed whatever it is given.
void append_text(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        // Bytes from 0x80 up fail one of these tests whether char is signed or not. Tabs and
        // newlines are replaced too, and a UTF-8 character of two bytes becomes two replacement
        // characters.
        if (c >= 0x20 && c < 0x7F) {
          out += c;
        } else {
          out += "\xEF\xBF\xBD";
        }
    }
  }
}

void append_shape(std::string& out, const Box& box) {
  fmt::format_to(std::back_inserter(out),
                 "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"{}\"/>", number(box.x),
                 number(box.y), number(box.width), number(box.height), colour(box.fill));
}

void append_shape(std::string& out, const Stroke& line) {
  fmt::format_to(std::back_inserter(out),
                 "<line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\" stroke=\"{}\"/>", number(line.x1),
                 number(line.y1), number(line.x2), number(line.y2), colour(line.colour));
}

void append_shape(std::string& out, const Label& label) {
  if (label.text.empty()) return;
  // SVG places text by its baseline, while a label's y is the top of its cell: a label at y 20 is
  // written at 31.
  fmt::format_to(std::back_inserter(out),
                 "<text x=\"{}\" y=\"{}\" textLength=\"{}\" lengthAdjust=\"spacingAndGlyphs\" "
                 "fill=\"{}\">",
                 number(label.x), number(label.y + baseline),
                 number(label_width(label.text.size())), colour(label.colour));
  append_text(out, label.text);
  out += "</text>";
}

}  // namespace

std::string drawing_svg(const Drawing& drawing) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  fmt::format_to(std::back_inserter(out),
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" height=\"{1}\" "
                 "viewBox=\"0 0 {0} {1}\" font-family=\"DejaVu Sans Mono, Liberation Mono, "
                 "monospace\" font-size=\"13\" shape-rendering=\"crispEdges\">\n",
                 drawing.width, drawing.height);
  if (!drawing.title.empty()) {
    out += "<title>";
    append_text(out, drawing.title);
    out += "</title>\n";
  }
  // Comes before the groups so that it lies beneath them.
  fmt::format_to(std::back_inserter(out), "<rect width=\"{}\" height=\"{}\" fill=\"{}\"/>\n",
                 drawing.width, drawing.height, colour(drawing.background));
  for (const DrawingGroup& group : drawing.groups) {
    out += "<g class=\"";
    append_text(out, group.kind);
    out += "\">";
    if (!group.title.empty()) {
      out += "<title>";
      append_text(out, group.title);
      out += "</title>";
    }
    for (const Shape& shape : group.shapes) {
      // The overload is chosen at compile time for each alternative, so a new kind of shape needs
      // an append_shape that accepts it.
      std::visit([&](const auto& s) { append_shape(out, s); }, shape);
    }
    out += "</g>\n";
  }
  out += "</svg>\n";
  return out;
}

}  // namespace formats
