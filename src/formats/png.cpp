/*
 * Encodes and decodes PNGs through libpng. The writers check the pixel count, encode into memory
 * and only then hand the bytes to the file layer. The file readers accept one exact colour type at
 * 8 bits, while decode_png takes a PNG from memory and turns it into either palette indices or
 * RGBA. libpng reports an error by jumping back to the setjmp of the function that called it,
 * which frees libpng's structs before the failure becomes an exception.
 */
#include "formats/png.h"

#include <png.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "files/output_files.h"

namespace formats {
namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& what) {
  throw std::runtime_error(path.string() + ": " + what);
}

// libpng calls this repeatedly with successive pieces of the file; its io pointer is the vector
// given to png_set_write_fn.
void append_to(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// The bytes are already in the vector. Passing null instead would make libpng use its own flush,
// which takes the io pointer for a FILE.
void flush_nothing(png_structp) {}

// The signs are tested first, since a negative size cast to size_t would become huge. A 4 x 3 RGB
// image needs exactly 36 bytes.
bool valid_size(int width, int height, std::size_t channels, std::span<const std::uint8_t> data) {
  return width > 0 && height > 0 &&
         data.size() ==
             channels * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// The bytes of a PNG of 8-bit rows, `channels` bytes a pixel, with `palette` for an indexed one.
// Throws std::runtime_error ("out of memory", "write error") when libpng fails.
std::vector<std::uint8_t> encode_png(int width, int height, int colour_type, std::size_t channels,
                                     std::span<const std::uint8_t> data,
                                     std::span<const view::Rgb8> palette, int compression) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // Covers both failures: info is also null when png is, and the destroy call accepts a null
  // struct.
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("out of memory");
  }
  // Zeroed, so a palette shorter than 256 is filled up with black.
  std::array<png_color, 256> colours{};
  // Returns 0 when first reached; an error in a later libpng call comes back here with a nonzero
  // value.
  if (setjmp(png_jmpbuf(png))) {  // NOLINT: libpng reports errors by longjmp
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("write error");
  }
  png_set_write_fn(png, &out, append_to, flush_nothing);
  // The default is a marker of our own for leaving the level to libpng, so it is not passed on.
  if (compression != png_default_compression) png_set_compression_level(png, compression);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // RGB images come with an empty palette and get no PLTE chunk.
  if (!palette.empty()) {
    for (std::size_t i = 0; i < colours.size() && i < palette.size(); ++i) {
      colours[i] = {palette[i][0], palette[i][1], palette[i][2]};
    }
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  }
  png_write_info(png, info);
  const std::size_t stride = channels * static_cast<std::size_t>(width);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, data.data() + static_cast<std::size_t>(y) * stride);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

void write_png(const std::filesystem::path& path, int width, int height, int colour_type,
               std::size_t channels, std::span<const std::uint8_t> data,
               std::span<const view::Rgb8> palette, int compression = png_default_compression) {
  // encode_png reads height rows without checking the buffer, so a short one has to be stopped
  // here.
  if (!valid_size(width, height, channels, data)) {
    fail(path, "pixel count does not match the image size");
  }
  std::vector<std::uint8_t> bytes;
  // encode_png does not know the path, so it is added here. The write below stays outside the try
  // because its errors name the path already.
  try {
    bytes = encode_png(width, height, colour_type, channels, data, palette, compression);
  } catch (const std::runtime_error& e) {
    fail(path, e.what());
  }
  // Whole or not at all: a reader never sees half a picture.
  files::write_whole_file(path, bytes);
}

// An 8-bit PNG of `colour_type` read back whole: its size, its palette (for an indexed one)
// and its rows of `channels` bytes a pixel. `kind` names what it must be in the error.
struct Decoded {
  int width = 0;
  int height = 0;
  // Entries beyond the file's own palette stay zero, as does the whole array for an RGB image.
  std::array<view::Rgb8, 256> palette{};
  std::vector<std::uint8_t> data;
};

// Converts nothing: a PNG of another colour type or bit depth is refused. `kind` is put after "not
// an ", so its wording must fit that.
Decoded read_png_file(const std::filesystem::path& path, int colour_type, std::size_t channels,
                      const char* kind) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) fail(path, "cannot be read");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    fail(path, "out of memory");
  }
  Decoded image;
  if (setjmp(png_jmpbuf(png))) {  // NOLINT: libpng reports errors by longjmp
    png_destroy_read_struct(&png, &info, nullptr);
    fail(path, "not a readable PNG");
  }
  png_init_io(png, file.get());
  png_read_info(png, info);
  // Must come before any row is read: the buffer is sized for 8-bit samples of this type, and
  // 16-bit RGB, for one, would write 6 bytes a pixel where 3 are reserved.
  if (png_get_color_type(png, info) != colour_type || png_get_bit_depth(png, info) != 8) {
    png_destroy_read_struct(&png, &info, nullptr);
    fail(path, std::string("not an ") + kind);
  }
  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  if (colour_type == PNG_COLOR_TYPE_PALETTE) {
    png_colorp colours = nullptr;
    int count = 0;
    // `colours` points into libpng's own memory, so the entries are copied out before the structs
    // are destroyed.
    png_get_PLTE(png, info, &colours, &count);
    for (int i = 0; i < count && i < 256; ++i) {
      image.palette[static_cast<std::size_t>(i)] = {colours[i].red, colours[i].green,
                                                    colours[i].blue};
    }
  }
  const std::size_t stride = channels * static_cast<std::size_t>(image.width);
  image.data.resize(stride * static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    png_read_row(png, image.data.data() + static_cast<std::size_t>(y) * stride, nullptr);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return image;
}

// --- an author's PNG, in memory

// libpng reports errors by longjmp; the reason is kept here for the exception thrown after.
struct ErrorState {
  // The default text is what the caller sees when libpng fails without calling on_error, as when a
  // struct cannot be created.
  char message[200] = "not a readable PNG";
};

// libpng requires that an error handler does not return, hence the jump. At most 199 characters
// are copied, so the last byte of the array stays the terminating zero.
void on_error(png_structp png, png_const_charp message) {
  auto* state = static_cast<ErrorState*>(png_get_error_ptr(png));
  std::strncpy(state->message, message, sizeof state->message - 1);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}  // warnings change nothing we read

// `at` never passes the end of `bytes`, which keeps the subtraction in read_from_memory from
// wrapping.
struct ReadCursor {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
  auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
  // Compared with what is left: with 20 bytes and `at` 12, a request for 10 exceeds the remaining
  // 8. png_error jumps away, so the copy is not reached.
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
  // Another size is not a failure here: the result carries the real size with no palette or
  // pixels, and the caller has to compare. Leaving this early also means that a huge size claimed
  // by the header allocates nothing.
  if (result.width != want_width || result.height != want_height) {
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
  }
  std::size_t channels = 1;
  if (result.indexed) {
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    // Holds just the file's own entries, unlike the file reader's palette, which is filled up to
    // 256.
    result.palette.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < result.palette.size(); ++i) {
      result.palette[i] = {colours[i].red, colours[i].green, colours[i].blue};
    }
    png_set_packing(png);  // 1, 2 and 4-bit indices become one byte each
  } else {
    // Together these bring every other colour type to 8-bit RGBA: low-depth grey and transparency
    // chunks are expanded, 16-bit samples cut to 8, grey spread over three channels, and an opaque
    // alpha added where there is none. The row size below relies on all four bytes being there.
    channels = 4;
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  // Puts the transformations chosen above into effect, so they must all be set before this call.
  png_read_update_info(png, info);
  // A 3 x 2 RGBA picture takes 24 bytes, with rows at 0 and 12. The row pointers are taken after
  // this resize, and `pixels` must not be resized again while libpng uses them.
  result.pixels.resize(result.width * result.height * channels);
  rows.resize(result.height);
  for (std::size_t y = 0; y < result.height; ++y) {
    rows[y] = result.pixels.data() + y * result.width * channels;
  }
  png_read_image(png, rows.data());
  // Reads on to the end of the PNG, so a file cut off after its pixels is reported as well.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

// There is no path to name here, so a wrong pixel count is an invalid_argument rather than the
// runtime_error of the file writers.
std::vector<std::uint8_t> encode_indexed_png(int width, int height,
                                             std::span<const std::uint8_t> pixels,
                                             std::span<const view::Rgb8, 256> palette) {
  if (!valid_size(width, height, 1, pixels)) {
    throw std::invalid_argument("pixel count does not match the image size");
  }
  return encode_png(width, height, PNG_COLOR_TYPE_PALETTE, 1, pixels, palette,
                    png_default_compression);
}

void write_indexed_png(const std::filesystem::path& path, int width, int height,
                       std::span<const std::uint8_t> pixels,
                       std::span<const view::Rgb8, 256> palette, int compression) {
  write_png(path, width, height, PNG_COLOR_TYPE_PALETTE, 1, pixels, palette, compression);
}

void write_indexed_png(const std::filesystem::path& path, const view::IndexedImage& image,
                       int compression) {
  write_png(path, image.width, image.height, PNG_COLOR_TYPE_PALETTE, 1, image.pixels, image.palette,
            compression);
}

view::IndexedImage read_indexed_png(const std::filesystem::path& path) {
  Decoded decoded = read_png_file(path, PNG_COLOR_TYPE_PALETTE, 1, "8-bit indexed PNG");
  return {decoded.width, decoded.height, std::move(decoded.data), decoded.palette};
}

void write_rgb_png(const std::filesystem::path& path, int width, int height,
                   std::span<const std::uint8_t> rgb) {
  write_png(path, width, height, PNG_COLOR_TYPE_RGB, 3, rgb, {});
}

RgbImage read_rgb_png(const std::filesystem::path& path) {
  Decoded decoded = read_png_file(path, PNG_COLOR_TYPE_RGB, 3, "8-bit RGB PNG");
  return {decoded.width, decoded.height, std::move(decoded.data)};
}

PngPicture decode_png(std::span<const std::uint8_t> bytes, std::size_t want_width,
                      std::size_t want_height) {
  PngPicture result;
  std::vector<png_bytep> rows;
  ErrorState error;
  // The length is tested first because png_sig_cmp reads 8 bytes. libpng reads the signature again
  // later, as the cursor starts at 0.
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    throw std::runtime_error("not a PNG file");
  }
  // False means libpng's structs are already freed and `error` holds the reason, so throwing from
  // here leaks nothing of libpng's.
  if (!read_png_into(bytes, want_width, want_height, result, rows, error)) {
    throw std::runtime_error(error.message);
  }
  return result;
}

}  // namespace formats
