#include "app/build_command.h"

#include <fmt/format.h>

#include <iostream>

#include "app/manifest_build.h"
#include "files/output_files.h"
#include "files/stop_signals.h"

namespace app {

void add_build_command(CLI::App& app, BuildOptions& options, int& exit_code) {
  CLI::App* build = app.add_subcommand(
      "build", "Build an intro image from a TOML manifest and the files it names");
  add_build_arguments(*build, options);
  build->callback([&] { exit_code = run_build(options, std::cout, std::cerr); });
}

void add_build_arguments(CLI::App& command, BuildOptions& options) {
  command.add_option("manifest", options.manifest, "The manifest (TOML)")->required();
  command.add_option("-o,--out", options.image, "The image file to write")->required();
}

int run_build(const BuildOptions& options, std::ostream& out, std::ostream& err) {
  // A stop signal before the image is renamed into place leaves nothing (files/output_files.h).
  const files::StopSignals stop_signals;
  try {
    const ManifestBuild build = build_manifest(options.manifest, "build");
    if (!build.built) {
      for (const std::string& line : build.lines) err << line << '\n';
      return 2;
    }
    const files::NamedFile image{"-o " + options.image.string(), options.image, "the image"};
    files::refuse_clashes(input_files(build), std::span(&image, 1));
    for (const std::string& line : build.lines) err << line << '\n';
    files::write_file(options.image, build.built->image);
    out << fmt::format("{}: built from {}\n", options.image.string(), options.manifest.string());
    if (!build.built->song_lengths.empty()) out << "song " << build.built->song_lengths << '\n';
    // The image is built as the manifest asks; the limits it breaks are check's to tell.
    if (const auto note = check_note(build.built->image, options.image.string())) {
      err << *note << '\n';
    }
    return 0;
  } catch (const files::RunInterrupted& e) {
    err << fmt::format("mode13 build: stopped by {}; nothing was written\n",
                       files::stop_signal_name(e.signal));
    return 128 + e.signal;
  } catch (const std::runtime_error& e) {
    err << "mode13 build: " << e.what() << '\n';
  }
  return 2;
}

}  // namespace app
