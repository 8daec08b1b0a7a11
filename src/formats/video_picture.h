#pragma once
// The picture stage of a video file: each screen drawn as the picture's encoder takes it. The
// picture is the largest 4:3 view that fits the frame, centred on black, sharply scaled as the
// window scales it (whole-multiple repeat, only the rest smoothed), then converted to the
// encoder's format. A 4:2:0 or 32-bit picture is drawn straight into the encoder's frame, and a
// frame taken again once the encoder has let it go is redrawn only in the blocks the picture
// changed since it was drawn: copied from the last picture's frame where that holds them, and
// converted from the canvas only where the last picture changed. A GIF takes each output pixel's
// nearest emulated pixel instead, in a palette of the DAC's colours, since a blend would be a
// colour its palette lacks.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <vector>

#include "formats/ffmpeg_objects.h"
#include "formats/stale_blocks.h"
#include "view/indexed_image.h"
#include "view/sharp_scale.h"
#include "view/view_geometry.h"

namespace formats {

class VideoPicture {
 public:
  // For `encoder`'s pictures, converting with `threads` threads where a converter is needed
  // (0: FFmpeg's choice); `path` names the file in errors. Throws VideoSetupError.
  VideoPicture(const AVCodecContext& encoder, int threads, std::filesystem::path path);

  // Draws `image` as the next picture. Throws std::runtime_error naming the file.
  void draw(const view::IndexedImage& image);
  bool drawn() const { return last_ != nullptr; }
  // The last picture drawn as a frame of its own, sharing its pixels, shown from `pts` for
  // `duration` (in the encoder's time base).
  FramePtr timed(std::int64_t pts, std::int64_t duration) const;

 private:
  // A frame of the pool and the blocks of the picture it lacks.
  struct PoolFrame {
    FramePtr frame;
    StaleBlocks stale;
  };

  PoolFrame& free_frame();
  void picture_is(PoolFrame& frame) { last_ = &frame; }
  void draw_yuv(PoolFrame& frame) const;
  static void copy_yuv(const PixelRect& r, const AVFrame& from, AVFrame& to);
  void copy_canvas(const PixelRect& r, AVFrame& to) const;
  static void draw_indexed(const view::IndexedImage& image, const view::Rect& view, AVFrame& frame);
  [[noreturn]] void fail(const char* what, int code) const;

  const AVCodecContext& encoder_;
  std::filesystem::path path_;
  std::vector<std::uint32_t> canvas_;  // the picture as drawn, 0xAARRGGBB
  view::SharpScaler scaler_;
  view::Rect last_view_;
  SwsPtr converter_;       // other picture formats
  FramePtr source_frame_;  // the canvas, as the converter reads it
  // Pictures' frames, taken again once the encoder lets them go (a deque: the last picture's
  // frame stays where it is as the pool grows).
  std::deque<PoolFrame> pool_;
  PoolFrame* last_ = nullptr;  // the frame of the last picture
};

}  // namespace formats
