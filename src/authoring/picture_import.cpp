#include "authoring/picture_import.h"

#include <fmt/format.h>
#include <libimagequant.h>

#include <memory>
#include <stdexcept>

#include "authoring/authoring_error.h"

namespace authoring {
namespace {

constexpr std::size_t width = 320;
constexpr std::size_t height = 200;

struct LiqDeleter {
  void operator()(liq_attr* p) const { liq_attr_destroy(p); }
  void operator()(liq_image* p) const { liq_image_destroy(p); }
  void operator()(liq_result* p) const { liq_result_destroy(p); }
};

}  // namespace

std::uint8_t to_six_bits(std::uint8_t component) {
  return static_cast<std::uint8_t>((component * 63 + 127) / 255);
}

std::uint8_t to_eight_bits(std::uint8_t component) {
  const auto v = static_cast<std::uint8_t>(component & 0x3F);
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

PictureImport import_picture(std::span<const std::uint8_t> png_bytes, const std::string& file,
                             const std::bitset<256>& reserved, double dither) {
  const Place place{file, 0, 0, {}};
  PngPicture png;
  try {
    png = read_png(png_bytes, width, height);
  } catch (const std::runtime_error& e) {
    throw AuthoringError(place, fmt::format("not a readable PNG: {}", e.what()));
  }
  if (png.width != width || png.height != height) {
    throw AuthoringError(
        place, fmt::format("the picture is {}x{}; it must be 320x200", png.width, png.height));
  }
  PictureImport picture;
  if (png.indexed) {
    for (std::size_t i = 0; i < png.palette.size() && i < 256; ++i) {
      for (std::size_t k = 0; k < 3; ++k)
        picture.palette[3 * i + k] = to_six_bits(png.palette[i][k]);
    }
    picture.pixels = std::move(png.pixels);
    return picture;
  }

  std::vector<std::uint8_t> free_entries;
  for (std::size_t i = 0; i < 256; ++i) {
    if (!reserved[i]) free_entries.push_back(static_cast<std::uint8_t>(i));
  }
  if (free_entries.empty()) {
    throw AuthoringError(place,
                         "every palette entry is reserved; the quantiser needs at least "
                         "one");
  }
  // VGA shows no transparency: a pixel's alpha darkens it as over black.
  std::vector<std::uint8_t> rgba = std::move(png.pixels);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    const unsigned alpha = rgba[i + 3];
    for (std::size_t k = 0; k < 3; ++k) {
      rgba[i + k] = static_cast<std::uint8_t>((rgba[i + k] * alpha + 127) / 255);
    }
    rgba[i + 3] = 255;
  }
  std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
  if (!attr) throw std::runtime_error("libimagequant cannot start");
  liq_set_max_colors(attr.get(), static_cast<int>(free_entries.size()));
  liq_set_min_posterization(attr.get(), 2);  // the DAC keeps 6 bits of each component
  std::unique_ptr<liq_image, LiqDeleter> image(liq_image_create_rgba(
      attr.get(), rgba.data(), static_cast<int>(width), static_cast<int>(height), 0));
  liq_result* raw_result = nullptr;
  if (!image || liq_image_quantize(image.get(), attr.get(), &raw_result) != LIQ_OK) {
    throw AuthoringError(place, "libimagequant could not quantise the picture");
  }
  std::unique_ptr<liq_result, LiqDeleter> result(raw_result);
  liq_set_dithering_level(result.get(), static_cast<float>(dither));
  std::vector<std::uint8_t> indices(width * height);
  if (liq_write_remapped_image(result.get(), image.get(), indices.data(), indices.size()) !=
      LIQ_OK) {
    throw AuthoringError(place, "libimagequant could not map the picture to its palette");
  }
  const liq_palette* palette = liq_get_palette(result.get());
  for (unsigned q = 0; q < palette->count && q < free_entries.size(); ++q) {
    const std::size_t entry = free_entries[q];
    picture.palette[3 * entry] = to_six_bits(palette->entries[q].r);
    picture.palette[3 * entry + 1] = to_six_bits(palette->entries[q].g);
    picture.palette[3 * entry + 2] = to_six_bits(palette->entries[q].b);
  }
  picture.pixels.resize(indices.size());
  for (std::size_t i = 0; i < indices.size(); ++i) picture.pixels[i] = free_entries[indices[i]];
  picture.quantised = true;
  return picture;
}

}  // namespace authoring
