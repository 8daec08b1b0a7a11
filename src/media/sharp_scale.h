#pragma once
// Sharp scaling on the CPU, for hosts whose graphics are drawn by the CPU anyway: the same
// picture that the two GPU passes of view_geometry.h give (each pixel repeated a whole number
// of times on each axis, then the repeated picture sampled bilinearly at every output pixel's
// centre, edges clamped), computed directly. An output pixel is a blend of at most two pixels
// on each axis, and a pure pixel wherever the repetition covers it.

#include <cstdint>
#include <span>

namespace media {

// `source` is width x height pixels of 0xAARRGGBB; `out` is out_width x out_height pixels,
// rows `out_pitch` pixels apart.
void sharp_scale(std::span<const std::uint32_t> source, int width, int height,
                 std::span<std::uint32_t> out, int out_width, int out_height, int out_pitch);

}  // namespace media
