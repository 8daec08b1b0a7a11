#pragma once
// Screen effects: the whole-palette operations and fades, the picture wipes, palette cycling,
// the text-screen start transitions and the animated fade-out. Each is an entry of a transition
// table, a frame operation or a step of the program sequence; all work on the live DAC and on
// video memory through the bus, and keep nothing between calls but what the image holds.

#include <cstdint>

#include "hw/bus.h"
#include "image/intro_image.h"

namespace effects {

// --- Palette and fades (palette_fades.cpp)

// All 256 DAC entries from the picture palette.
void load_picture_palette(const image::IntroImage& image, hw::Bus& bus);
// One darkening step: the DAC read into PaletteScratch, every component that is not 0 lowered
// by 1, a retrace wait, the 256 entries written back.
void fade_down_step(const image::IntroImage& image, hw::Bus& bus);
// One brightening step toward the picture palette: every component that differs from its
// target is raised by 1 (also one above it, which wraps at 64 to 0 in the DAC); two retrace
// waits, then the write.
void fade_up_step(const image::IntroImage& image, hw::Bus& bus);
// Picture transition 9: the DAC blacked out with interrupts off, the picture copied to the
// screen in one pass, then 64 brightening steps.
void fade_in_picture(const image::IntroImage& image, hw::Bus& bus);

// --- Picture wipes (wipes.cpp)

// Picture transition 0: display blanked, all 64,000 picture pixels to the screen, display
// shown; no retrace wait and no cycling.
void wipe_instant(const image::IntroImage& image, hw::Bus& bus);
// Picture transitions 1..8: one unit per step, each step followed by cycle_step and a retrace
// wait. Rows go as 320-byte block moves, columns pixel by pixel with a stride of 320.
void wipe_rows_up(const image::IntroImage& image, hw::Bus& bus);          // row 199 first
void wipe_rows_down(const image::IntroImage& image, hw::Bus& bus);        // row 0 first
void wipe_columns_left(const image::IntroImage& image, hw::Bus& bus);     // column 319 first
void wipe_columns_right(const image::IntroImage& image, hw::Bus& bus);    // column 0 first
void wipe_rows_inward(const image::IntroImage& image, hw::Bus& bus);      // rows k, 199 - k
void wipe_rows_outward(const image::IntroImage& image, hw::Bus& bus);     // rows 99 - k, 100 + k
void wipe_columns_inward(const image::IntroImage& image, hw::Bus& bus);   // columns k, 319 - k
void wipe_columns_outward(const image::IntroImage& image, hw::Bus& bus);  // 159 - k, 160 + k

// --- Palette cycling (palette_cycling.cpp)

// One pass over the sixteen CycleRanges: a retrace wait, then each range that is on counts the
// call and, once its signed counter reaches its signed delay, rotates in the DAC.
void cycle_step(const image::IntroImage& image, hw::Bus& bus);
// Range r (0..15) one entry toward lower indices: entry i takes the colour of entry i + 1, the
// last entry that of the first. Interrupts are off around each DAC transfer only.
void rotate_range_down(const image::IntroImage& image, hw::Bus& bus, std::uint8_t r);
// Range r (0..15) one entry toward higher indices, the mirror image.
void rotate_range_up(const image::IntroImage& image, hw::Bus& bus, std::uint8_t r);

// --- Text-screen start transitions (start_transitions.cpp)

// Start transition 0: the text screen stays as it is.
void start_none(const image::IntroImage& image, hw::Bus& bus);
// Start transition 1: 64 darkening steps of all 256 DAC entries.
void start_palette_fade(const image::IntroImage& image, hw::Bus& bus);
// Start transitions 2 and 3: eight times the font block saved into CompositeBuffer, every byte
// shifted by one bit, delay_hundredths(10), loaded back; the characters slide out of their
// cells to the right or to the left.
void start_font_shift_right(const image::IntroImage& image, hw::Bus& bus);
void start_font_shift_left(const image::IntroImage& image, hw::Bus& bus);

// --- Animated fade-out (fade_out_animated.cpp)

// One pass of the frame loop; the program sequence above the effects owns it.
using FrameOperation = void (*)(const image::IntroImage& image, hw::Bus& bus);
// Picture transition 10: 64 darkening steps with `frame` (the main loop's frame pass, without
// its keyboard poll) between each two.
void fade_out_animated(const image::IntroImage& image, hw::Bus& bus, FrameOperation frame);

}  // namespace effects
