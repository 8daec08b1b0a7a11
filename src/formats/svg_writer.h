#pragma once
// A drawing as an SVG document: its size in pixels and a viewBox of the same, so that a browser
// shows it at that size and zooms it sharp. Each group is a <g> of its kind's class with its
// title as a <title>, which a browser shows as a tooltip; a label is a <text> held to the
// drawing's character cells by textLength, whatever monospace font the viewer has.

#include <string>

#include "formats/drawing.h"

namespace formats {

std::string drawing_svg(const Drawing& drawing);

}  // namespace formats
