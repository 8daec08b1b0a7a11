#include "app/unpack_command.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <iostream>

#include "app/image_file.h"
#include "authoring/unpack_image.h"
#include "files/output_files.h"
#include "files/stop_signals.h"
#include "image/builtin_image.h"

namespace app {

void add_unpack_command(CLI::App& app, UnpackOptions& options, int& exit_code) {
  CLI::App* unpack = app.add_subcommand(
      "unpack", "Write the sources of an intro image (manifest, picture, script, song, fonts)");
  CLI::Option* image = unpack->add_option("image", options.image,
                                          "The intro image file (default: the built-in one)");
  unpack->add_flag("--builtin", options.builtin, "Unpack the built-in intro")->excludes(image);
  unpack->add_option("-o,--out", options.folder, "The folder to write to (created if missing)")
      ->required();
  unpack->add_flag("--force", options.force,
                   "Overwrite the files of the names unpack writes when the folder holds them "
                   "(other files stay as they are)");
  unpack->callback([&] { exit_code = run_unpack(options, std::cout, std::cerr); });
}

int run_unpack(const UnpackOptions& options, std::ostream& out, std::ostream& err) {
  // A stop signal before the files are renamed into place leaves nothing (files/output_files.h).
  const files::StopSignals stop_signals;
  try {
    const std::vector<std::uint8_t> image =
        options.image ? read_image_file(*options.image) : image::make_builtin_image();
    const std::string shown = options.image ? options.image->string() : "built-in image";
    const authoring::FileSet files = authoring::unpack_image(image);
    std::vector<files::NamedFile> inputs;
    if (options.image) inputs.push_back({"the image " + options.image->string(), *options.image});
    std::vector<files::NamedFile> outputs{{"-o " + options.folder.string(), options.folder, ""}};
    for (const auto& [name, bytes] : files) {
      const std::filesystem::path path = options.folder / name;
      outputs.push_back({"the unpacked " + path.string(), path, "the unpacked file"});
    }
    files::refuse_clashes(inputs, outputs);
    if (!options.force) {
      std::vector<std::string> present;
      for (const auto& [name, bytes] : files) {
        std::error_code error;
        if (std::filesystem::exists(
                std::filesystem::symlink_status(options.folder / name, error))) {
          present.push_back(name);
        }
      }
      if (!present.empty()) {
        throw InputError(fmt::format("{}: already holds {}; --force overwrites {}",
                                     options.folder.string(), fmt::join(present, ", "),
                                     present.size() == 1 ? "it" : "them"));
      }
    }
    files::write_files(options.folder, files);
    out << fmt::format("{}: unpacked into {}:", shown, options.folder.string());
    for (const auto& [name, bytes] : files) out << ' ' << name;
    out << fmt::format("\nmode13 build {} -o IMAGE gives the image back\n",
                       (options.folder / authoring::unpacked_manifest_name).string());
    return 0;
  } catch (const files::RunInterrupted& e) {
    err << fmt::format("mode13 unpack: stopped by {}; nothing was written\n",
                       files::stop_signal_name(e.signal));
    return 128 + e.signal;
  } catch (const std::runtime_error& e) {  // InputError among them
    err << "mode13 unpack: " << e.what() << '\n';
  }
  return 2;
}

}  // namespace app
