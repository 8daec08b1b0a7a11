// Any image that unpacks builds back to the same bytes: unpack gives its sources in memory, and
// build of the manifest from those sources gives the image again, byte for byte. Input: the
// base image in bits 0-1 of the first byte, then patches (image_input.h).

#include <cstdint>
#include <cstdlib>
#include <string>

#include "authoring/build_image.h"
#include "authoring/sources.h"
#include "authoring/unpack_image.h"
#include "image_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<std::uint8_t> bytes = fuzz::patched_image(data[0], {data + 1, size - 1});
  const authoring::FileSet files = authoring::unpack_image(bytes);
  const auto manifest = files.find(authoring::unpacked_manifest_name);
  if (manifest == files.end()) std::abort();
  const std::string text(manifest->second.begin(), manifest->second.end());
  // A build that fails throws: a finding too.
  const authoring::BuildResult built =
      authoring::build_image(manifest->first, text, authoring::MemorySources(files));
  if (built.image != bytes) std::abort();
  return 0;
}
