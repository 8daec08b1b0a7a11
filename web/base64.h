#pragma once
// Bytes as base64 (RFC 4648, with padding), for the test mode's lines of text.

#include <cstdint>
#include <span>
#include <string>

namespace web {

void append_base64(std::span<const std::uint8_t> bytes, std::string& out);

}  // namespace web
