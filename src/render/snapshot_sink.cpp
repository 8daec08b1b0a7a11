/*
 * Writes the PNG snapshots of a run by two routes that share a folder, the outputs and one count
 * of files. Moments arrive with their screen ready made. Frame passes are counted here from
 * "frame" events, and when the count is one asked for, the picture and palette are read from the
 * VGA at once, before the run can change them.
 */
#include "render/snapshot_sink.h"

#include <fmt/format.h>

#include <array>

#include "run/moment_snapshots.h"

namespace render {

std::string snapshot_name(std::uint64_t pass) {
  // The six digits are a minimum: pass 42 gives frame-000042.png, and pass 1234567 keeps its seven
  // digits.
  return fmt::format("frame-{:06}.png", pass);
}

SnapshotSink::SnapshotSink(const pc::Vga& vga, std::filesystem::path folder,
                           std::set<std::uint64_t> passes, files::OutputFiles& outputs)
    : vga_(vga), folder_(std::move(folder)), passes_(std::move(passes)), outputs_(outputs) {}

void SnapshotSink::on_moment(pc::Nanoseconds at, const view::IndexedImage& screen) {
  formats::write_indexed_png(outputs_.add(folder_ / (run::moment_stem(at) + ".png")), screen,
                             png_compression_);
  ++written_;
}

void SnapshotSink::on_event(pc::Nanoseconds /*time*/, const hw::TraceEvent& event) {
  if (event.name != "frame") return;
  ++frame_passes_;
  if (passes_.contains(frame_passes_)) snapshot(frame_passes_);
}

void SnapshotSink::snapshot(std::uint64_t pass) {
  std::array<std::uint8_t, pc::graphics_width * pc::graphics_height> pixels{};
  vga_.graphics_frame(pixels);
  std::array<view::Rgb8, 256> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const pc::Rgb6 c = vga_.dac().entry(static_cast<std::uint8_t>(i));
    // The DAC holds six bits per colour and the PNG palette eight, hence the widening.
    palette[i] = {pc::Dac::widen(c.red), pc::Dac::widen(c.green), pc::Dac::widen(c.blue)};
  }
  formats::write_indexed_png(outputs_.add(folder_ / snapshot_name(pass)), pc::graphics_width,
                             pc::graphics_height, pixels, palette, png_compression_);
  ++written_;
}

std::set<std::uint64_t> SnapshotSink::passes_missed() const {
  std::set<std::uint64_t> missed;
  for (const std::uint64_t pass : passes_) {
    if (pass > frame_passes_) missed.insert(pass);
  }
  return missed;
}

}  // namespace render
