#pragma once
// Small fixtures for the authoring tests, made here from the file formats' own definitions
// (PNG chunks through zlib, MIDI and PSF bytes by hand), not by the code under test.

#include <zlib.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace fixtures {

using Bytes = std::vector<std::uint8_t>;

inline void put_be32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

inline void png_chunk(Bytes& out, std::string_view type, const Bytes& data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  Bytes typed(type.begin(), type.end());
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  put_be32(out,
           static_cast<std::uint32_t>(crc32(0, typed.data(), static_cast<uInt>(typed.size()))));
}

// A PNG file of 8-bit samples: the header with `colour_type`, the palette when there is one,
// and the rows `pixel` gives (0xRRGGBB, 0xRRGGBBAA or an index), each with filter type 0.
inline Bytes png_file(std::uint32_t width, std::uint32_t height, std::uint8_t colour_type,
                      const std::vector<std::array<std::uint8_t, 3>>& palette,
                      const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& pixel) {
  const int bytes_per_pixel = colour_type == 6 ? 4 : colour_type == 2 ? 3 : 1;
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  put_be32(header, width);
  put_be32(header, height);
  header.insert(header.end(), {8, colour_type, 0, 0, 0});
  png_chunk(out, "IHDR", header);
  if (colour_type == 3) {
    Bytes plte;
    for (const auto& c : palette) plte.insert(plte.end(), c.begin(), c.end());
    png_chunk(out, "PLTE", plte);
  }
  Bytes raw;
  for (std::uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t v = pixel(x, y);
      for (int k = bytes_per_pixel - 1; k >= 0; --k)
        raw.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    }
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes packed(size);
  compress(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  packed.resize(size);
  png_chunk(out, "IDAT", packed);
  png_chunk(out, "IEND", {});
  return out;
}

// A PNG of `width` x `height`: colour type 3 (indexed, with `palette` as PLTE) or 2 (RGB);
// `pixel(x, y)` gives the index, or the RGB value as 0xRRGGBB.
inline Bytes png(std::uint32_t width, std::uint32_t height, bool indexed,
                 const std::vector<std::array<std::uint8_t, 3>>& palette,
                 const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& pixel) {
  return png_file(width, height, indexed ? 3 : 2, palette, pixel);
}

// An RGBA PNG (colour type 6); `pixel(x, y)` gives 0xRRGGBBAA.
inline Bytes png_rgba(std::uint32_t width, std::uint32_t height,
                      const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& pixel) {
  return png_file(width, height, 6, {}, pixel);
}

inline Bytes text(std::string_view s) {
  return Bytes(s.begin(), s.end());
}

// Reads a little-endian u16 of an image at a literal offset.
inline unsigned word_at(const Bytes& image, std::size_t offset) {
  return static_cast<unsigned>(image[offset] | (image[offset + 1] << 8));
}

}  // namespace fixtures

namespace fixtures {

// A Standard MIDI File, format 1: the header chunk, then one MTrk chunk per track. Each event is
// a delta time in pulses and its bytes; the End of Track meta event is added.
struct MidiEvent {
  std::uint32_t delta;
  Bytes bytes;
};

inline void put_vlq(Bytes& out, std::uint32_t v) {
  Bytes groups{static_cast<std::uint8_t>(v & 0x7F)};
  while ((v >>= 7) != 0)
    groups.insert(groups.begin(), static_cast<std::uint8_t>(0x80 | (v & 0x7F)));
  out.insert(out.end(), groups.begin(), groups.end());
}

inline Bytes midi_file(std::uint16_t ppqn, const std::vector<std::vector<MidiEvent>>& tracks) {
  Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
  out.push_back(static_cast<std::uint8_t>(tracks.size() >> 8));
  out.push_back(static_cast<std::uint8_t>(tracks.size()));
  out.push_back(static_cast<std::uint8_t>(ppqn >> 8));
  out.push_back(static_cast<std::uint8_t>(ppqn));
  for (const auto& track : tracks) {
    Bytes body;
    for (const MidiEvent& e : track) {
      put_vlq(body, e.delta);
      body.insert(body.end(), e.bytes.begin(), e.bytes.end());
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    put_be32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

inline MidiEvent on(std::uint32_t delta, std::uint8_t note, std::uint8_t channel = 0) {
  return {delta, {static_cast<std::uint8_t>(0x90 | channel), note, 100}};
}
inline MidiEvent off(std::uint32_t delta, std::uint8_t note, std::uint8_t channel = 0) {
  return {delta, {static_cast<std::uint8_t>(0x80 | channel), note, 64}};
}
// Microseconds a quarter note.
inline MidiEvent tempo(std::uint32_t delta, std::uint32_t microseconds) {
  return {delta,
          {0xFF, 0x51, 0x03, static_cast<std::uint8_t>(microseconds >> 16),
           static_cast<std::uint8_t>(microseconds >> 8), static_cast<std::uint8_t>(microseconds)}};
}

}  // namespace fixtures
