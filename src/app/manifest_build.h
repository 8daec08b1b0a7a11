#pragma once
// A manifest built into an image in memory, as mode13 build builds it: the image, every file
// the build read (or tried to), and the lines build prints about it on stderr. build writes the
// image; play, render and info run it; a watching play or render builds again on each save.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "authoring/build_image.h"
#include "files/input_file.h"
#include "files/output_files.h"

namespace app {

// A manifest is named by its extension, .toml.
bool is_manifest(const std::filesystem::path& path);

struct ManifestBuild {
  std::optional<authoring::BuildResult> built;  // nothing when it does not build
  // The manifest first, then each file it names that the build read or tried to read.
  std::vector<std::pair<std::filesystem::path, files::InputKind>> files;
  // What build prints on stderr: its notes when it builds ("note: ..."), else the one error
  // ("FILE:LINE:COLUMN: error: ...", or "mode13 COMMAND: ..." for a manifest that cannot be
  // read).
  std::vector<std::string> lines;
};

// `command` names the command in a line about a file that cannot be read ("build", "play").
ManifestBuild build_manifest(const std::filesystem::path& manifest, const std::string& command);

// The manifest and its files as inputs no output may be written over: "the manifest itself",
// "a script the manifest names (script.txt)", ...
std::vector<files::NamedFile> input_files(const ManifestBuild& build);

// The note build adds when the image breaks limits the player has ("note: NAME: 3 problems;
// mode13 check NAME lists them"), or nothing.
std::optional<std::string> check_note(const std::vector<std::uint8_t>& image,
                                      const std::string& name);

}  // namespace app
