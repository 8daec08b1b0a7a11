#pragma once
// mode13 unpack: the sources of an image — a manifest, an indexed PNG, the script as UTF-8, the
// song as a raw event list (and as music-macro text when that gives the same events), the
// custom fonts as PSF2 — such that building them gives the same image back, byte for byte. The
// bytes none of them can give go into a side file the manifest names.

#include <cstdint>
#include <span>

#include "authoring/sources.h"

namespace authoring {

inline constexpr const char* unpacked_manifest_name = "intro.toml";

// Throws std::invalid_argument when `image` is not the size of an intro image.
FileSet unpack_image(std::span<const std::uint8_t> image);

}  // namespace authoring
