#include "run/screen_watch.h"

namespace run {
namespace {

// The attribute controller's graphics bit (AR10 bit 0), which the screen capture goes by.
bool graphics_mode(const pc::Vga& vga) {
  return (vga.attribute(0x10) & 0x01) != 0;
}

}  // namespace

bool ScreenWatch::changed(const pc::Vga& vga, std::uint64_t frame) {
  const std::uint64_t changes = vga.changes();
  const bool text = !graphics_mode(vga);
  const unsigned phase = text ? pc::Vga::text_blink_phase(frame) : 0;
  if (seen_ && changes == changes_ && text == text_ && phase == blink_phase_) return false;
  seen_ = true;
  changes_ = changes;
  text_ = text;
  blink_phase_ = phase;
  return true;
}

}  // namespace run
