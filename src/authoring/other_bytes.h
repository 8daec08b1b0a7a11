#pragma once
// The side file of an unpacked image: the bytes its manifest and files do not give (working
// storage, tables, unused bytes, values the sources cannot hold), as runs of bytes at their
// offsets in the image. Build lays them over the image last.
//
// Format: the 8 bytes "M13BYTES", then runs: offset (u32, little-endian), length (u32), the
// bytes.

#include <cstdint>
#include <span>
#include <string>

#include "authoring/sources.h"

namespace authoring {

// The runs where `image` differs from `base`; empty when they are equal.
Bytes other_bytes_between(std::span<const std::uint8_t> base, std::span<const std::uint8_t> image);

// Lays the runs of a side file over `image`. A malformed file or a run outside the image is
// an AuthoringError naming the file and the byte.
void apply_other_bytes(std::span<const std::uint8_t> file_bytes, const std::string& file,
                       std::span<std::uint8_t> image);

}  // namespace authoring
