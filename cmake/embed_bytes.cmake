# Writes OUTPUT, a C++ source that defines image::builtin_image_bytes with the bytes of INPUT
# (the built-in image that mode13 build made from assets/demo).
#   cmake -DINPUT=intro.bin -DOUTPUT=builtin_image_data.cpp -P embed_bytes.cmake
file(SIZE "${INPUT}" size)
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes a line keeps the file readable in a diff.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "// Generated at build time by cmake/embed_bytes.cmake from the built-in image that
// mode13 build made from assets/demo. Do not edit.

#include <cstdint>

namespace image {

extern const std::uint8_t builtin_image_bytes[${size}];
const std::uint8_t builtin_image_bytes[${size}] = {
${bytes}
};

}  // namespace image
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
