#pragma once
// The handler tables of the command language, each paired with its letter list of scroller.h in
// the same order.

#include <array>
#include <cstdint>

#include "hw/bus.h"
#include "image/intro_image.h"
#include "scroller/scroller.h"

namespace scroller {

// One sub-command: reads its parameters in order and acts on each.
using Command = void (*)(const image::IntroImage& image, hw::Bus& bus);

// "CMPTS": cycling, music, palette, text scroller, screen.
extern const std::array<FamilyHandler, command_letters.size()> FamilyHandlers;
extern const std::array<Command, cycle_letters.size()> CycleCommands;      // "csdfl"
extern const std::array<Command, palette_letters.size()> PaletteCommands;  // "cr"
extern const std::array<Command, text_letters.size()> TextCommands;        // "fdscigwlrtbmv"
extern const std::array<Command, screen_letters.size()> ScreenCommands;    // "bw"

// Reports a command carried out: its text from the '[' at `start` to the last byte read.
void report_command(const image::IntroImage& image, hw::Bus& bus, std::uint16_t start);

}  // namespace scroller
