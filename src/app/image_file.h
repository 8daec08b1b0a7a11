#pragma once
// Intro image files: exactly 128,474 bytes, the image as it lies in memory.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/input_file.h"

namespace app {

// A file that cannot be taken; the message names the file and what is wrong with it.
class InputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file, at most what a file of `kind` may hold; throws InputError ("FILE: cannot be read:
// WHY") when it cannot be read, is not a regular file or is larger than its kind allows.
std::vector<std::uint8_t> read_file(const std::filesystem::path& path, files::InputKind kind);

// The image in the file; throws InputError when it cannot be read or is not exactly the size
// of an image.
std::vector<std::uint8_t> read_image_file(const std::filesystem::path& path);

// The lines of a text screen file: at most 25 lines of at most 80 bytes (longer ones are cut),
// each byte a code page 437 character; line ends (LF or CR LF) are not part of a line.
std::vector<std::string> read_text_screen(const std::filesystem::path& path);

}  // namespace app
