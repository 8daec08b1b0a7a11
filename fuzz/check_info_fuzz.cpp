// mode13 check (lines and --json) and mode13 info on any file: an image of any size, from a
// base image with patches, or the input's bytes as they are. Each command must end with its
// exit code (check 0, 1 or 2; info 0 or 2) and never throw. Input: a flags byte (bit 7: the rest
// is the file as it is; else bits 0-1 pick the base and the rest patches it, image_input.h).

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/check_command.h"
#include "app/info_command.h"
#include "image_input.h"
#include "scratch_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  const std::vector<std::uint8_t> bytes = (data[0] & 0x80) != 0
                                              ? std::vector<std::uint8_t>(rest.begin(), rest.end())
                                              : fuzz::patched_image(data[0], rest);
  const std::filesystem::path file = fuzz::scratch_folder() / "image.bin";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) std::abort();
  }
  for (const bool json : {false, true}) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = app::run_check({file, json}, out, err);
    if (code < 0 || code > 2) std::abort();
    if (!json && code == 0 && out.str().find("no problems found") == std::string::npos) {
      std::abort();
    }
  }
  std::ostringstream out;
  std::ostringstream err;
  // Bounded as the image run target is: the commands' times in the first two seconds.
  app::InfoOptions options;
  options.image = file;
  options.run_for = 2.0;
  const int code = app::run_info(options, out, err);
  if (code != 0 && code != 2) std::abort();
  if ((code == 0) != (bytes.size() == image::image_size)) std::abort();
  return 0;
}
