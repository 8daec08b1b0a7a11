/*
 * Builds a manifest into an image in memory and gathers what its callers need around it: the files
 * read, the lines to print, and the image itself. build_manifest hands the authoring library a
 * source reader that notes each file as it is asked for, and turns a failed build into a line of
 * text, not an exception. input_files then words the noted files as inputs for the clash check,
 * relying on the manifest being first in the list. check_note works on a finished image and is
 * independent of the rest.
 */
#include "app/manifest_build.h"

#include <fmt/format.h>

#include <stdexcept>

#include "app/image_file.h"
#include "authoring/authoring_error.h"
#include "authoring/check_rules.h"

namespace app {
namespace {

// The manifest's files as the build reads them, each noted: so that no output is written over
// one, and so that a watch knows what to watch.
class NotedSources final : public authoring::Sources {
 public:
  explicit NotedSources(const std::filesystem::path& folder) : folder_(folder), inner_(folder) {}
  std::optional<authoring::Bytes> read(const std::string& name, files::InputKind kind,
                                       std::string& why) const override {
    // Noted before the read, so a file that is missing or unreadable is in the list too; a watch
    // can then see it appear. A file read twice is noted twice.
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
  // Mutable because read is const in the interface and still has to note what it was asked for.
  mutable std::vector<std::pair<std::filesystem::path, files::InputKind>> read_;
};

}  // namespace

bool is_manifest(const std::filesystem::path& path) {
  // The comparison is exact: intro.toml is a manifest, intro.TOML is not, nor is a file called
  // just ".toml", which has no extension.
  return path.extension() == ".toml";
}

ManifestBuild build_manifest(const std::filesystem::path& manifest, const std::string& command) {
  ManifestBuild build;
  // Put in before anything can fail: input_files takes the first entry for the manifest, and a
  // manifest that cannot be read stays in the list of files to watch.
  build.files.emplace_back(manifest, files::InputKind::manifest);
  // Names in the manifest are taken relative to its own folder, not the current one.
  const NotedSources sources(manifest.parent_path());
  try {
    const std::vector<std::uint8_t> text = read_file(manifest, files::InputKind::manifest);
    build.built = authoring::build_image(
        manifest.string(),
        std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), sources);
    for (const std::string& note : build.built->notes) build.lines.push_back("note: " + note);
  } catch (const authoring::AuthoringError& e) {
    build.lines.push_back(
        fmt::format("{}: error: {}", authoring::describe(e.place()), e.message()));
  } catch (const std::runtime_error& e) {  // InputError among them
    build.lines.push_back(fmt::format("mode13 {}: {}", command, e.what()));
  }
  // Outside the try, so the files reached before an error are listed as well.
  build.files.insert(build.files.end(), sources.files_read().begin(), sources.files_read().end());
  return build;
}

std::vector<files::NamedFile> input_files(const ManifestBuild& build) {
  std::vector<files::NamedFile> inputs;
  for (const auto& [path, kind] : build.files) {
    if (inputs.empty()) {
      inputs.push_back({"the manifest itself", path});
    } else {
      inputs.push_back(
          {fmt::format("{} the manifest names ({})", files::input_kind_name(kind), path.string()),
           path});
    }
  }
  return inputs;
}

std::optional<std::string> check_note(const std::vector<std::uint8_t>& image,
                                      const std::string& name) {
  const std::size_t problems = authoring::check_image(image).size();
  if (problems == 0) return std::nullopt;
  // One problem reads "1 problem", three read "3 problems".
  return fmt::format("note: {}: {} problem{}; mode13 check {} lists them", name, problems,
                     problems == 1 ? "" : "s", name);
}

}  // namespace app
