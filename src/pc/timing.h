#pragma once
// The two clocks of the period PC, as exact integer schedules on the virtual nanosecond clock.
//
// Display: 25.175 MHz dot clock, 800 dots a line, 449 lines a frame (70.086 Hz). Lines 412 and
// 413 of each frame are the vertical retrace (about 63.6 us); lines 400..448 and dots 640..799
// of every line are blanking. Frame k begins at line 449 k.
//
// Timer: the 8254 runs at 1,193,182 Hz; counter 0 divides by 65,536, so BIOS tick k falls due
// k x 65536 / 1193182 s after power-on (18.2065 ticks a second).

#include <cstdint>

namespace pc {

using Nanoseconds = std::uint64_t;

namespace timing {

inline constexpr std::uint64_t dot_clock_hz = 25'175'000;
inline constexpr std::uint64_t dots_per_line = 800;
inline constexpr std::uint64_t visible_dots = 640;
inline constexpr std::uint64_t lines_per_frame = 449;
inline constexpr std::uint64_t visible_lines = 400;
inline constexpr std::uint64_t retrace_first_line = 412;
inline constexpr std::uint64_t retrace_lines = 2;
inline constexpr std::uint64_t pit_hz = 1'193'182;
inline constexpr std::uint64_t pit_clocks_per_tick = 65'536;
inline constexpr std::uint64_t ns_per_second = 1'000'000'000;

__extension__ typedef unsigned __int128 Wide;  // products of 64-bit times overflow 64 bits

// Each clock's edges fall between two nanoseconds; an edge belongs to the first whole
// nanosecond at or after it, so that the time an event is scheduled for, the state a port shows
// and the count of edges so far agree to the nanosecond.
constexpr Nanoseconds first_ns_at_or_after(Wide numerator, Wide denominator) {
  return static_cast<Nanoseconds>((numerator + denominator - 1) / denominator);
}

// Dots of the display clock elapsed at time t, and the first nanosecond of dot `dot`.
constexpr std::uint64_t dot_at(Nanoseconds t) {
  return static_cast<std::uint64_t>(Wide{t} * dot_clock_hz / ns_per_second);
}
constexpr Nanoseconds dot_start(std::uint64_t dot) {
  return first_ns_at_or_after(Wide{dot} * ns_per_second, dot_clock_hz);
}
// The display line under way at time t, and the first nanosecond of line `line` (counted from
// power-on).
constexpr std::uint64_t line_at(Nanoseconds t) {
  return dot_at(t) / dots_per_line;
}
constexpr Nanoseconds line_start(std::uint64_t line) {
  return dot_start(line * dots_per_line);
}
constexpr std::uint64_t frame_at(Nanoseconds t) {
  return line_at(t) / lines_per_frame;
}
constexpr Nanoseconds frame_start(std::uint64_t frame) {
  return line_start(frame * lines_per_frame);
}
constexpr Nanoseconds retrace_start(std::uint64_t frame) {
  return line_start(frame * lines_per_frame + retrace_first_line);
}
constexpr Nanoseconds retrace_end(std::uint64_t frame) {
  return line_start(frame * lines_per_frame + retrace_first_line + retrace_lines);
}
constexpr bool in_retrace(Nanoseconds t) {
  const std::uint64_t line = line_at(t) % lines_per_frame;
  return line >= retrace_first_line && line < retrace_first_line + retrace_lines;
}
// The first retrace that begins after t.
constexpr std::uint64_t next_retrace_frame(Nanoseconds t) {
  const std::uint64_t frame = frame_at(t);
  return retrace_start(frame) > t ? frame : frame + 1;
}
// Display enable inactive: horizontal or vertical blanking.
constexpr bool in_blanking(Nanoseconds t) {
  const std::uint64_t dot = dot_at(t);
  return (dot / dots_per_line) % lines_per_frame >= visible_lines ||
         dot % dots_per_line >= visible_dots;
}

// When BIOS tick k (k >= 1) falls due: the PIT clock edge that ends counter 0's k-th period.
constexpr Nanoseconds tick_due(std::uint64_t k) {
  return first_ns_at_or_after(Wide{k} * pit_clocks_per_tick * ns_per_second, pit_hz);
}
// PIT input clocks elapsed at time t.
constexpr std::uint64_t pit_clocks_at(Nanoseconds t) {
  return static_cast<std::uint64_t>(Wide{t} * pit_hz / ns_per_second);
}

constexpr Nanoseconds from_seconds(double seconds) {
  return static_cast<Nanoseconds>(seconds * static_cast<double>(ns_per_second) + 0.5);
}

// Time t in seconds, rounded to the microsecond, the moments' precision in messages and file
// names: printed in its shortest form (fmt's "{}") it reads as an author writes it, 8.5 and
// not 8.500000.
constexpr double to_seconds(Nanoseconds t) {
  return static_cast<double>((t + 500) / 1000) / 1e6;
}

}  // namespace timing
}  // namespace pc
