#pragma once
// Reading an input file of any kind: only a regular file, and at most what its kind can hold
// plus one byte, so a device, a FIFO or a huge file is refused at once instead of filling memory
// or waiting forever. Every command and every file a manifest names reads through here, so a
// file that cannot be taken is told in the same words everywhere.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace files {

enum class InputKind { image, text_screen, manifest, picture, script, song, font, other_bytes };

// The most bytes a file of `kind` may hold (an image: exactly this many).
std::uint64_t most_input_bytes(InputKind kind);

// "an intro image", "a script", ...: for messages.
std::string_view input_kind_name(InputKind kind);

struct InputRead {
  std::vector<std::uint8_t> bytes;
  std::string why;         // empty when the file was read
  std::uint64_t size = 0;  // the file's size as the system tells it, when it is a regular file
};

// The file's bytes, or `why` saying what is wrong ("is a folder, not a file", "is not a regular
// file", "No such file or directory", "is 200000 bytes; a script is at most 1048576 bytes").
// An image of the wrong size is read as far as its limit and told by `size`, so that the caller
// can say what an image must be.
InputRead read_input(const std::filesystem::path& path, InputKind kind);

// "FILE: cannot be read: WHY", the one form of that message.
std::string cannot_read(const std::string& shown_name, std::string_view why);

}  // namespace files
