#include "authoring/other_bytes.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "authoring/authoring_error.h"

namespace authoring {
namespace {

constexpr std::string_view magic = "M13BYTES";
// Runs closer than this are joined: a run's head costs 8 bytes.
constexpr std::size_t join_gap = 8;

void put32(Bytes& out, std::size_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

Bytes other_bytes_between(std::span<const std::uint8_t> base_bytes,
                          std::span<const std::uint8_t> image_bytes) {
  Bytes out;
  const std::size_t size = std::min(base_bytes.size(), image_bytes.size());
  const std::uint8_t* base = base_bytes.data();
  const std::uint8_t* image = image_bytes.data();
  constexpr std::size_t block = 64;
  std::size_t at = 0;
  while (at < size) {
    // Equal stretches are passed over a block at a time.
    if (size - at >= block && std::memcmp(base + at, image + at, block) == 0) {
      at += block;
      continue;
    }
    if (base[at] == image[at]) {
      ++at;
      continue;
    }
    std::size_t end = at + 1;
    std::size_t same = 0;
    for (std::size_t k = end; k < size && same <= join_gap; ++k) {
      if (base[k] == image[k]) {
        ++same;
      } else {
        same = 0;
        end = k + 1;
      }
    }
    if (out.empty()) out.assign(magic.begin(), magic.end());
    put32(out, at);
    put32(out, end - at);
    out.insert(out.end(), image + at, image + end);
    at = end;
  }
  return out;
}

void apply_other_bytes(std::span<const std::uint8_t> b, const std::string& file,
                       std::span<std::uint8_t> image) {
  const auto fail = [&](std::size_t at, const std::string& message) {
    throw AuthoringError({file, 0, 0, fmt::format("byte {}", at)}, message);
  };
  if (b.size() < magic.size() || !std::equal(magic.begin(), magic.end(), b.begin())) {
    fail(0, "not a mode13 side file (it begins with \"M13BYTES\")");
  }
  const auto le32 = [&](std::size_t at) {
    return std::uint64_t{b[at]} | (std::uint64_t{b[at + 1]} << 8) |
           (std::uint64_t{b[at + 2]} << 16) | (std::uint64_t{b[at + 3]} << 24);
  };
  std::size_t at = magic.size();
  while (at < b.size()) {
    if (b.size() - at < 8) fail(at, "the file ends inside a run's offset and length");
    const std::uint64_t offset = le32(at);
    const std::uint64_t length = le32(at + 4);
    if (offset > image.size() || length > image.size() - offset) {
      fail(at, fmt::format("a run of {} bytes at offset {} lies outside the image's {} bytes",
                           length, offset, image.size()));
    }
    if (length > b.size() - at - 8) fail(at, "the file ends inside a run's bytes");
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(at + 8), length,
                image.begin() + static_cast<std::ptrdiff_t>(offset));
    at += 8 + length;
  }
}

}  // namespace authoring
