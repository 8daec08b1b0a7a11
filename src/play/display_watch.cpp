#include "play/display_watch.h"

#include <algorithm>
#include <cstring>

namespace play {
namespace {

void read_registers(const pc::Vga& vga, std::uint64_t frame, std::vector<std::uint8_t>& out) {
  out.clear();
  out.push_back(vga.mode());
  out.push_back(vga.screen_enabled() ? 1 : 0);
  out.push_back(static_cast<std::uint8_t>(pc::Vga::text_blink_phase(frame)));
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

// Compared and copied a piece at a time, so that a change costs a copy of the pieces it touched.
constexpr std::size_t piece = 4096;

}  // namespace

bool DisplayWatch::changed(const pc::Vga& vga, std::uint64_t frame) {
  if (graphics_mode(vga)) {
    seen_ = false;
    return true;
  }
  read_registers(vga, frame, scratch_);
  bool same = seen_ && scratch_ == registers_;
  const auto memory = vga.video_memory();
  if (planes_.size() != memory.size()) {
    planes_.assign(memory.size(), 0);
    same = false;
  }
  for (std::size_t at = 0; at < memory.size(); at += piece) {
    const std::size_t n = std::min(piece, memory.size() - at);
    if (std::memcmp(memory.data() + at, planes_.data() + at, n) != 0) {
      std::memcpy(planes_.data() + at, memory.data() + at, n);
      same = false;
    }
  }
  if (same) return false;
  std::swap(scratch_, registers_);
  seen_ = true;
  return true;
}

}  // namespace play
