#pragma once
// What the display shows at one moment, as an indexed image with its palette: the 320x200
// palette indices of the graphics mode, or the 720x400 dots of the text mode (9-dot cells,
// attribute colours through the attribute controller onto the DAC, the blinking cursor), with
// the DAC widened to 8 bits a component. A blanked display (SR01 bit 5 set) is all black.

#include <cstdint>

#include "pc/machine.h"
#include "pc/vga.h"
#include "view/indexed_image.h"

namespace run {

// The screen as `vga` shows it in display frame `display_frame` (which paces the text mode's
// blinking and cursor). The attribute controller's mode bit (AR10 bit 0) tells graphics from
// text, as on the adapter. `out` keeps its storage from one call to the next.
void capture_screen(const pc::Vga& vga, std::uint64_t display_frame, view::IndexedImage& out);

// The screen at the machine's present moment.
view::IndexedImage capture_screen(const pc::Machine& machine);

}  // namespace run
