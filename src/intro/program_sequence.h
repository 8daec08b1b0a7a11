#pragma once
// The program: start-up, the frame loop until a key is pressed, and the exit.

#include <array>
#include <cstdint>
#include <string_view>

#include "hw/bus.h"
#include "image/intro_image.h"

namespace intro {

// A transition-table entry: an operation with no arguments but the image and the machine.
struct TableEntry {
  std::string_view name;
  void (*run)(const image::IntroImage& image, hw::Bus& bus);
};

// Run on the text screen before the graphics mode is set, selected by start_transition.
extern const std::array<TableEntry, 4> StartTransitionTable;
// Selected by picture_transition at start-up and by exit_transition at the exit.
extern const std::array<TableEntry, 11> PictureTransitionTable;

// Runs the entry `index` of a table and reports its begin and end. An index outside the table
// runs the table's entry 0 (no start transition; the instant picture wipe), so that a broken
// setting still shows the picture and still leaves by the exit path.
void run_transition(std::string_view table_name, std::span<const TableEntry> table,
                    std::uint8_t index, const image::IntroImage& image, hw::Bus& bus);

// One frame: cycle_step, scroller_update, bounce_step, composite_and_present.
void frame_pass(const image::IntroImage& image, hw::Bus& bus);

// The INT 1Ch hook: the vector found is kept in saved_tick_vector (segment, then offset), then
// `handler` takes its place. restore_tick_handler puts the saved vector back.
void install_tick_handler(const image::IntroImage& image, hw::Bus& bus,
                          hw::InterruptRoutine& handler);
void restore_tick_handler(const image::IntroImage& image, hw::Bus& bus);

// Before every exit transition but the animated fade-out: all picture pixels to 0.
void clear_picture(const image::IntroImage& image, hw::Bus& bus);

// The program entry: the whole run, ending with exit code 0 through DOS.
[[noreturn]] void run_intro(const image::IntroImage& image, hw::Bus& bus);

}  // namespace intro
