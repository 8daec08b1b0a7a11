// The script import on any text, with each way of ending lines and any capacity: it ends with
// the script's bytes or an AuthoringError. The bytes fit the capacity, each has its place in
// the file, and the text unpack writes for them reads back as the same bytes. Input: a byte
// whose low two bits pick the line ends, a byte of capacity (n x 32), then the file.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "authoring/authoring_error.h"
#include "authoring/code_page_437.h"
#include "authoring/script_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const authoring::CodePage437 code_page;
  const auto line_ends = static_cast<authoring::LineEnds>(data[0] % 3);
  const std::size_t capacity = std::size_t{data[1]} * 32;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  std::vector<authoring::SourcePlace> places;
  authoring::Bytes script;
  try {
    script =
        authoring::script_from_utf8(text, "script.txt", line_ends, capacity, code_page, &places);
  } catch (const authoring::AuthoringError&) {
    return 0;
  }
  if (script.size() > capacity || places.size() != script.size()) std::abort();
  // What unpack writes reads back as the same bytes, but for the zero bytes at the end, which
  // unpack leaves out.
  while (!script.empty() && script.back() == 0) script.pop_back();
  const std::string back = authoring::script_to_utf8(script, code_page);
  authoring::Bytes again = authoring::script_from_utf8(
      back, "again.txt", authoring::LineEnds::space, script.size() + 1, code_page);
  while (!again.empty() && again.back() == 0) again.pop_back();
  if (again != script) std::abort();
  return 0;
}
