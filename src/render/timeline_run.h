#pragma once
// A run drawn as its timeline: the image run headless with a keystroke at a given virtual time,
// to its exit or a time limit after the key, its events gathered as they come (timeline.h), and
// the chart written as SVG or PNG (timeline_layout.h).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pc/timing.h"
#include "render/timeline.h"

namespace render {

// `after_key`: the run ends at most this long after the keystroke, whatever its exit does.
Timeline run_timeline(std::span<const std::uint8_t> image, pc::Nanoseconds key_at,
                      pc::Nanoseconds after_key);

enum class ChartFormat { svg, png };

// The chart's file, headed by `title`.
std::vector<std::uint8_t> timeline_chart(const Timeline& timeline, const std::string& title,
                                         ChartFormat format);

}  // namespace render
