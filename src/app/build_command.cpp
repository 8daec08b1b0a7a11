#include "app/build_command.h"

#include <fmt/format.h>

#include <iostream>

#include "app/image_file.h"
#include "authoring/authoring_error.h"
#include "authoring/build_image.h"
#include "authoring/check_rules.h"
#include "files/output_files.h"
#include "files/stop_signals.h"

namespace app {
namespace {

// The manifest's files as build reads them, each noted, so that the image is never written
// over one of them.
class NotedSources final : public authoring::Sources {
 public:
  explicit NotedSources(const std::filesystem::path& folder) : folder_(folder), inner_(folder) {}
  std::optional<authoring::Bytes> read(const std::string& name, files::InputKind kind,
                                       std::string& why) const override {
    read_.emplace_back(folder_ / name, kind);
    return inner_.read(name, kind, why);
  }
  std::string shown_name(const std::string& name) const override { return inner_.shown_name(name); }
  const std::vector<std::pair<std::filesystem::path, files::InputKind>>& files_read() const {
    return read_;
  }

 private:
  std::filesystem::path folder_;
  authoring::FolderSources inner_;
  mutable std::vector<std::pair<std::filesystem::path, files::InputKind>> read_;
};

}  // namespace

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
    const std::vector<std::uint8_t> text = read_file(options.manifest, files::InputKind::manifest);
    const NotedSources sources(options.manifest.parent_path());
    const authoring::BuildResult result = authoring::build_image(
        options.manifest.string(),
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), sources);
    std::vector<files::NamedFile> inputs{{"the manifest itself", options.manifest}};
    for (const auto& [input, kind] : sources.files_read()) {
      inputs.push_back(
          {fmt::format("{} the manifest names ({})", files::input_kind_name(kind), input.string()),
           input});
    }
    const files::NamedFile image{"-o " + options.image.string(), options.image, "the image"};
    files::refuse_clashes(inputs, std::span(&image, 1));
    for (const std::string& note : result.notes) err << "note: " << note << '\n';
    files::write_file(options.image, result.image);
    out << fmt::format("{}: built from {}\n", options.image.string(), options.manifest.string());
    if (!result.song_lengths.empty()) out << "song " << result.song_lengths << '\n';
    // The image is built as the manifest asks; the limits it breaks are check's to tell.
    if (const std::size_t problems = authoring::check_image(result.image).size(); problems > 0) {
      err << fmt::format("note: {}: {} problem{}; mode13 check {} lists them\n",
                         options.image.string(), problems, problems == 1 ? "" : "s",
                         options.image.string());
    }
    return 0;
  } catch (const files::RunInterrupted& e) {
    err << fmt::format("mode13 build: stopped by {}; nothing was written\n",
                       files::stop_signal_name(e.signal));
    return 128 + e.signal;
  } catch (const authoring::AuthoringError& e) {
    err << fmt::format("{}: error: {}\n", authoring::describe(e.place()), e.message());
  } catch (const std::runtime_error& e) {  // InputError among them
    err << "mode13 build: " << e.what() << '\n';
  }
  return 2;
}

}  // namespace app
