#include "formats/video_picture.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "formats/video_writer.h"
#include "formats/yuv_convert.h"

namespace formats {

VideoPicture::VideoPicture(const AVCodecContext& encoder, int threads, std::filesystem::path path)
    : encoder_(encoder), path_(std::move(path)) {
  const AVCodecContext& c = encoder_;
  canvas_.assign(static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height), 0);
  if (c.pix_fmt != AV_PIX_FMT_PAL8 && c.pix_fmt != AV_PIX_FMT_BGR0 &&
      c.pix_fmt != AV_PIX_FMT_BGRA && c.pix_fmt != AV_PIX_FMT_YUV420P) {
    // Slice threads of its own: converting a large frame takes as long as encoding it.
    converter_.reset(sws_alloc_context());
    SwsContext* sws = converter_.get();
    av_opt_set_int(sws, "srcw", c.width, 0);
    av_opt_set_int(sws, "srch", c.height, 0);
    av_opt_set_int(sws, "src_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(sws, "dstw", c.width, 0);
    av_opt_set_int(sws, "dsth", c.height, 0);
    av_opt_set_int(sws, "dst_format", c.pix_fmt, 0);
    av_opt_set_int(sws, "sws_flags", SWS_POINT, 0);
    av_opt_set_int(sws, "threads", threads > 0 ? threads : 4, 0);
    if (sws_init_context(sws, nullptr, nullptr) < 0) {
      throw VideoSetupError(
          fmt::format("{}: cannot convert pictures for the encoder", path_.string()));
    }
    source_frame_.reset(av_frame_alloc());
    source_frame_->format = AV_PIX_FMT_BGRA;
    source_frame_->width = c.width;
    source_frame_->height = c.height;
    source_frame_->data[0] = reinterpret_cast<std::uint8_t*>(canvas_.data());
    source_frame_->linesize[0] = c.width * 4;
  }
}

void VideoPicture::fail(const char* what, int code) const {
  throw std::runtime_error(fmt::format("{}: {}: {}", path_.string(), what, av_message(code)));
}

void VideoPicture::draw(const view::IndexedImage& image) {
  const int width = encoder_.width;
  const int height = encoder_.height;
  const view::ViewGeometry g =
      view::view_geometry(image.width, image.height, view::Aspect::four_by_three, width, height);
  if (g.view != last_view_) {
    std::ranges::fill(canvas_, 0xFF000000u);
    last_view_ = g.view;
    scaler_.invalidate();
    for (PoolFrame& f : pool_) f.stale.mark_all();
  }
  if (encoder_.pix_fmt == AV_PIX_FMT_PAL8) {
    PoolFrame& frame = free_frame();
    draw_indexed(image, g.view, *frame.frame);
    picture_is(frame);
    return;
  }
  const std::size_t first = static_cast<std::size_t>(g.view.y) * static_cast<std::size_t>(width) +
                            static_cast<std::size_t>(g.view.x);
  const std::size_t length =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(g.view.height - 1) +
      static_cast<std::size_t>(g.view.width);
  const std::vector<view::ViewRect>& changed =
      scaler_.update(image.pixels, image.width, image.height, image.palette,
                     std::span(canvas_).subspan(first, length), g.view.width, g.view.height, width);
  if (converter_ != nullptr) {
    PoolFrame& frame = free_frame();
    if (const int code = sws_scale_frame(converter_.get(), frame.frame.get(), source_frame_.get());
        code < 0) {
      fail("cannot convert a picture", code);
    }
    picture_is(frame);
    return;
  }
  for (PoolFrame& f : pool_) {
    for (const view::ViewRect& r : changed) {
      f.stale.mark({g.view.x + r.left, g.view.y + r.top, g.view.x + r.right, g.view.y + r.bottom});
    }
  }
  PoolFrame& frame = free_frame();
  if (encoder_.pix_fmt == AV_PIX_FMT_YUV420P) {
    draw_yuv(frame);
  } else {
    for (const PixelRect& r : frame.stale.rects()) copy_canvas(r, *frame.frame);
  }
  frame.stale.clear();
  picture_is(frame);
}

FramePtr VideoPicture::timed(std::int64_t pts, std::int64_t duration) const {
  FramePtr frame(av_frame_clone(last_->frame.get()));
  if (frame == nullptr) throw std::runtime_error(fmt::format("{}: out of memory", path_.string()));
  frame->pts = pts;
  frame->pkt_duration = duration;
  return frame;
}

// Redraws the frame's stale blocks: those the last picture's frame holds as they are now are
// copied from it, the rest converted from the canvas.
void VideoPicture::draw_yuv(PoolFrame& frame) const {
  const int width = encoder_.width;
  const int height = encoder_.height;
  StaleBlocks convert = frame.stale;
  if (last_ != nullptr && last_ != &frame) {
    for (const PixelRect& r : frame.stale.without(last_->stale).rects()) {
      copy_yuv(r, *last_->frame, *frame.frame);
    }
    convert = frame.stale & last_->stale;
  }
  AVFrame& f = *frame.frame;
  const YuvPlanes planes{
      .y = {f.data[0], static_cast<std::size_t>(f.linesize[0]) * static_cast<std::size_t>(height)},
      .u = {f.data[1],
            static_cast<std::size_t>(f.linesize[1]) * static_cast<std::size_t>(height / 2)},
      .v = {f.data[2],
            static_cast<std::size_t>(f.linesize[2]) * static_cast<std::size_t>(height / 2)},
      .luma_stride = f.linesize[0],
      .chroma_stride = f.linesize[1]};
  for (const PixelRect& r : convert.rects()) {
    to_yuv420(canvas_, width, height, r.left, r.top, r.right, r.bottom, planes);
  }
}

// A rectangle of whole 2x2 blocks from one 4:2:0 frame to another.
void VideoPicture::copy_yuv(const PixelRect& r, const AVFrame& from, AVFrame& to) {
  for (int p = 0; p < 3; ++p) {
    const int shift = p == 0 ? 0 : 1;
    const auto bytes = static_cast<std::size_t>((r.right - r.left) >> shift);
    for (int y = r.top >> shift; y < r.bottom >> shift; ++y) {
      std::memcpy(
          to.data[p] + static_cast<std::ptrdiff_t>(y) * to.linesize[p] + (r.left >> shift),
          from.data[p] + static_cast<std::ptrdiff_t>(y) * from.linesize[p] + (r.left >> shift),
          bytes);
    }
  }
}

// A rectangle of the canvas into a frame of 32-bit pixels.
void VideoPicture::copy_canvas(const PixelRect& r, AVFrame& to) const {
  const auto width = static_cast<std::size_t>(encoder_.width);
  for (int y = r.top; y < r.bottom; ++y) {
    std::memcpy(
        to.data[0] + static_cast<std::ptrdiff_t>(y) * to.linesize[0] + 4 * r.left,
        canvas_.data() + static_cast<std::size_t>(y) * width + static_cast<std::size_t>(r.left),
        4 * static_cast<std::size_t>(r.right - r.left));
  }
}

// A frame of the pool that the encoder holds no more, the one with the fewest stale blocks, or a
// new one. Reusing them spares the host the page faults of a fresh frame buffer for every
// picture, and the conversion of what did not change.
VideoPicture::PoolFrame& VideoPicture::free_frame() {
  PoolFrame* best = nullptr;
  std::size_t best_stale = 0;
  for (PoolFrame& f : pool_) {
    if (av_frame_is_writable(f.frame.get()) == 0) continue;
    const std::size_t stale = f.stale.count();
    if (best == nullptr || stale < best_stale) {
      best = &f;
      best_stale = stale;
    }
  }
  if (best != nullptr) return *best;
  FramePtr frame(av_frame_alloc());
  frame->format = encoder_.pix_fmt;
  frame->width = encoder_.width;
  frame->height = encoder_.height;
  if (const int code = av_frame_get_buffer(frame.get(), 0); code < 0) {
    fail("cannot make a picture", code);
  }
  pool_.push_back({std::move(frame), StaleBlocks(encoder_.width, encoder_.height)});
  return pool_.back();
}

// Each output pixel the emulated pixel its centre falls in; outside the view the palette's
// darkest colour (the DAC may hold no black). The frame's palette holds every colour once:
// FFmpeg's GIF encoder folds equal entries together but maps only the first of them, so a pixel
// of a repeated colour (the DAC has many) would come out as entry 0. Its unused entries are
// colours the DAC does not hold, for the same reason.
void VideoPicture::draw_indexed(const view::IndexedImage& image, const view::Rect& view,
                                AVFrame& frame) {
  auto* palette = reinterpret_cast<std::uint32_t*>(frame.data[1]);
  std::array<std::uint8_t, 256> entry_of{};  // the frame's entry for each DAC entry
  std::size_t colours = 0;
  std::size_t darkest = 0;
  int darkest_sum = 3 * 255 + 1;
  for (std::size_t i = 0; i < 256; ++i) {
    const view::Rgb8 c = image.palette[i];
    const std::uint32_t argb =
        0xFF000000u | (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2];
    std::size_t e = 0;
    while (e < colours && palette[e] != argb) ++e;
    if (e == colours) palette[colours++] = argb;
    entry_of[i] = static_cast<std::uint8_t>(e);
    const int sum = c[0] + c[1] + c[2];
    if (sum < darkest_sum) {
      darkest_sum = sum;
      darkest = i;
    }
  }
  for (std::uint32_t spare = 0xFF000000u; colours < 256; ++spare) {
    if (std::find(palette, palette + colours, spare) == palette + colours) {
      palette[colours++] = spare;
    }
  }
  std::vector<int> columns(static_cast<std::size_t>(std::max(view.width, 0)));
  for (int o = 0; o < view.width; ++o) {
    columns[static_cast<std::size_t>(o)] = static_cast<int>(
        (2 * static_cast<std::int64_t>(o) + 1) * image.width / (2 * std::int64_t{view.width}));
  }
  for (int y = 0; y < frame.height; ++y) {
    std::uint8_t* row = frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0];
    std::memset(row, entry_of[darkest], static_cast<std::size_t>(frame.width));
    if (y < view.y || y >= view.y + view.height) continue;
    const auto source_y = static_cast<std::size_t>((2 * static_cast<std::int64_t>(y - view.y) + 1) *
                                                   image.height / (2 * std::int64_t{view.height}));
    const std::uint8_t* source =
        image.pixels.data() + source_y * static_cast<std::size_t>(image.width);
    for (int o = 0; o < view.width; ++o) {
      row[view.x + o] = entry_of[source[columns[static_cast<std::size_t>(o)]]];
    }
  }
}

}  // namespace formats
