#include "authoring/png_codec.h"

#include <png.h>

#include <cstring>
#include <stdexcept>

namespace authoring {
namespace {

// libpng reports errors by longjmp; the reason is kept here for the exception thrown after.
struct ErrorState {
  char message[200] = "not a readable PNG";
};

void on_error(png_structp png, png_const_charp message) {
  auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
  std::strncpy(state->message, message, sizeof state->message - 1);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}  // warnings change nothing we read

struct ReadCursor {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
  auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
  if (length > cursor->bytes.size() - cursor->at) png_error(png, "the file ends too soon");
  std::memcpy(out, cursor->bytes.data() + cursor->at, length);
  cursor->at += length;
}

// Everything that must outlive a longjmp lives in `result` and `rows`, made before setjmp.
bool read_png_into(std::span<const std::uint8_t> bytes, std::size_t want_width,
                   std::size_t want_height, PngPicture& result, std::vector<png_bytep>& rows,
                   ErrorState& error) {
  ReadCursor cursor{bytes, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, on_error, on_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {  // NOLINT: libpng reports errors by longjmp
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &cursor, read_from_memory);
  png_read_info(png, info);
  result.width = png_get_image_width(png, info);
  result.height = png_get_image_height(png, info);
  const int colour_type = png_get_color_type(png, info);
  result.indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
  if (result.width != want_width || result.height != want_height) {
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
  }
  std::size_t channels = 1;
  if (result.indexed) {
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    result.palette.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < result.palette.size(); ++i) {
      result.palette[i] = {colours[i].red, colours[i].green, colours[i].blue};
    }
    png_set_packing(png);  // 1, 2 and 4-bit indices become one byte each
  } else {
    channels = 4;
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  result.pixels.resize(result.width * result.height * channels);
  rows.resize(result.height);
  for (std::size_t y = 0; y < result.height; ++y) {
    rows[y] = result.pixels.data() + y * result.width * channels;
  }
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

PngPicture read_png(std::span<const std::uint8_t> bytes, std::size_t want_width,
                    std::size_t want_height) {
  PngPicture result;
  std::vector<png_bytep> rows;
  ErrorState error;
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    throw std::runtime_error("not a PNG file");
  }
  if (!read_png_into(bytes, want_width, want_height, result, rows, error)) {
    throw std::runtime_error(error.message);
  }
  return result;
}

}  // namespace authoring
