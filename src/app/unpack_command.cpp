#include "app/unpack_command.h"

#include <fmt/format.h>

#include <iostream>

#include "app/file_output.h"
#include "app/image_file.h"
#include "authoring/unpack_image.h"

namespace app {

void add_unpack_command(CLI::App& app, UnpackOptions& options, int& exit_code) {
  CLI::App* unpack = app.add_subcommand(
      "unpack", "Write the sources of an intro image (manifest, picture, script, song, fonts)");
  unpack->add_option("image", options.image, "The intro image file")->required();
  unpack->add_option("-o,--out", options.folder, "The folder to write to (created if missing)")
      ->required();
  unpack->callback([&] { exit_code = run_unpack(options, std::cout, std::cerr); });
}

int run_unpack(const UnpackOptions& options, std::ostream& out, std::ostream& err) {
  try {
    const std::vector<std::uint8_t> image = read_image_file(options.image);
    const authoring::FileSet files = authoring::unpack_image(image);
    write_files(options.folder, files);
    out << fmt::format("{}: unpacked into {}:", options.image.string(), options.folder.string());
    for (const auto& [name, bytes] : files) out << ' ' << name;
    out << fmt::format("\nmode13 build {} -o IMAGE gives the image back\n",
                       (options.folder / authoring::unpacked_manifest_name).string());
    return 0;
  } catch (const std::runtime_error& e) {  // InputError among them
    err << "mode13 unpack: " << e.what() << '\n';
  }
  return 2;
}

}  // namespace app
