#pragma once
// 32-bit pixels to the 4:2:0 planes that H.264 and VP9 players take: limited-range BT.709 (the
// high-definition standard), luma for each pixel, chroma from the mean of each 2x2 block. A
// region of a picture can be converted on its own, so that a picture which changed in part
// costs only that part.

#include <cstdint>
#include <span>

namespace formats {

// Rows of each plane are `luma_stride` and `chroma_stride` bytes apart (an encoder's frame pads
// them).
struct YuvPlanes {
  std::span<std::uint8_t> y;  // width x height
  std::span<std::uint8_t> u;  // width/2 x height/2 (Cb)
  std::span<std::uint8_t> v;  // width/2 x height/2 (Cr)
  int luma_stride = 0;
  int chroma_stride = 0;
};

// Converts columns [left, right) and rows [top, bottom) of `pixels` (width x height of
// 0xAARRGGBB, rows `width` apart; width and height even), widened to whole 2x2 blocks, into
// `planes`. Other samples of the planes are left as they are.
void to_yuv420(std::span<const std::uint32_t> pixels, int width, int height, int left, int top,
               int right, int bottom, const YuvPlanes& planes);

}  // namespace formats
