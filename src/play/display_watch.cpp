#include "play/display_watch.h"

#include <cstring>

namespace play {
namespace {

void read_registers(const pc::Vga& vga, std::vector<std::uint8_t>& out) {
  out.clear();
  out.push_back(vga.mode());
  out.push_back(vga.screen_enabled() ? 1 : 0);
  for (int i = 0; i < 8; ++i) out.push_back(vga.sequencer(i));
  for (int i = 0; i < 16; ++i) out.push_back(vga.graphics(i));
  for (int i = 0; i < 32; ++i) out.push_back(vga.crtc(i));
  for (int i = 0; i < 32; ++i) out.push_back(vga.attribute(i));
  for (int i = 0; i < 256; ++i) {
    const pc::Rgb6 c = vga.dac().entry(static_cast<std::uint8_t>(i));
    out.push_back(c.red);
    out.push_back(c.green);
    out.push_back(c.blue);
  }
}

// The attribute controller's graphics bit (AR10 bit 0), which the screen capture goes by.
bool graphics_mode(const pc::Vga& vga) {
  return (vga.attribute(0x10) & 0x01) != 0;
}

}  // namespace

bool DisplayWatch::changed(const pc::Vga& vga) {
  if (!graphics_mode(vga)) {
    seen_ = false;
    return true;
  }
  read_registers(vga, scratch_);
  bool same = seen_ && scratch_ == registers_;
  const auto memory = vga.video_memory();
  planes_.resize(memory.size());
  same = same && std::memcmp(memory.data(), planes_.data(), memory.size()) == 0;
  if (same) return false;
  std::swap(scratch_, registers_);
  std::memcpy(planes_.data(), memory.data(), memory.size());
  seen_ = true;
  return true;
}

}  // namespace play
