#include "authoring/picture_import.h"

#include <fmt/format.h>
#include <libimagequant.h>

#include <array>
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
  formats::PngPicture png;
  try {
    png = formats::decode_png(png_bytes, width, height);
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
    throw SettingError(place,
                       "every palette entry is reserved; the quantiser needs at least one for "
                       "a picture that is not indexed");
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
  if (free_entries.size() == 1) {
    // libimagequant makes two colours at least; with one entry free every pixel takes it, in
    // the picture's mean colour.
    std::array<std::uint64_t, 3> sum{};
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      for (std::size_t k = 0; k < 3; ++k) sum[k] += rgba[i + k];
    }
    const std::size_t entry = free_entries[0];
    const std::uint64_t pixels = width * height;
    for (std::size_t k = 0; k < 3; ++k) {
      picture.palette[3 * entry + k] =
          to_six_bits(static_cast<std::uint8_t>((sum[k] + pixels / 2) / pixels));
    }
    picture.pixels.assign(width * height, free_entries[0]);
    picture.quantised = true;
    return picture;
  }
  const auto fail = [&](const char* what) {
    throw AuthoringError(place, fmt::format("libimagequant could not {}", what));
  };
  std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
  if (!attr) fail("start");
  if (liq_set_max_colors(attr.get(), static_cast<int>(free_entries.size())) != LIQ_OK) {
    fail("take the number of free entries");
  }
  // The DAC keeps 6 bits of each component.
  if (liq_set_min_posterization(attr.get(), 2) != LIQ_OK) fail("take 6-bit components");
  std::unique_ptr<liq_image, LiqDeleter> image(liq_image_create_rgba(
      attr.get(), rgba.data(), static_cast<int>(width), static_cast<int>(height), 0));
  if (!image) fail("take the picture");
  liq_result* raw_result = nullptr;
  if (liq_image_quantize(image.get(), attr.get(), &raw_result) != LIQ_OK || raw_result == nullptr) {
    fail("quantise the picture");
  }
  std::unique_ptr<liq_result, LiqDeleter> result(raw_result);
  if (liq_set_dithering_level(result.get(), static_cast<float>(dither)) != LIQ_OK) {
    fail("take the dither level");
  }
  std::vector<std::uint8_t> indices(width * height);
  if (liq_write_remapped_image(result.get(), image.get(), indices.data(), indices.size()) !=
      LIQ_OK) {
    fail("map the picture to its palette");
  }
  const liq_palette* palette = liq_get_palette(result.get());
  if (palette == nullptr || palette->count > free_entries.size()) {
    fail("keep to the free entries");
  }
  // The entry of each of the quantiser's colours: the free ones in order, the darkest first,
  // so that it is entry 0 unless that is reserved. Entry 0 is what the wipes clear the screen
  // with, which a viewer expects dark.
  std::vector<std::uint8_t> entry_of(free_entries.begin(), free_entries.begin() + palette->count);
  const auto luma = [&](unsigned q) {
    const liq_color& c = palette->entries[q];
    return 299u * c.r + 587u * c.g + 114u * c.b;
  };
  unsigned darkest = 0;
  for (unsigned q = 1; q < palette->count; ++q) {
    if (luma(q) < luma(darkest)) darkest = q;
  }
  std::swap(entry_of[0], entry_of[darkest]);
  for (unsigned q = 0; q < palette->count; ++q) {
    const std::size_t entry = entry_of[q];
    picture.palette[3 * entry] = to_six_bits(palette->entries[q].r);
    picture.palette[3 * entry + 1] = to_six_bits(palette->entries[q].g);
    picture.palette[3 * entry + 2] = to_six_bits(palette->entries[q].b);
  }
  picture.pixels.resize(indices.size());
  for (std::size_t i = 0; i < indices.size(); ++i) {
    if (indices[i] >= palette->count) fail("keep to its palette");
    picture.pixels[i] = entry_of[indices[i]];
  }
  picture.quantised = true;
  return picture;
}

}  // namespace authoring
