#pragma once
// The timeline as a chart: a time axis in seconds along the top, and a lane a row each for the
// transitions, the script's commands and [END]s, the waits and blanked screen, each cycling
// range, the song (the music switch, each note at its pitch, the rests) and the speaker's gate,
// with the keystrokes and the end as lines across them all. The scale is one for the whole chart
// (a long run gets at least 20 pixels a second, a short one more), and labels that would
// overlap go to further rows of their lane, so none covers another.

#include <string>

#include "formats/drawing.h"
#include "render/timeline.h"

namespace render {

// `title` heads the chart (the image's name, say).
formats::Drawing draw_timeline(const Timeline& timeline, const std::string& title);

// Pixels a second of the chart of a run that lasts `seconds`.
double timeline_scale(double seconds);

}  // namespace render
