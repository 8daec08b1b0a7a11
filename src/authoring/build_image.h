#pragma once
// mode13 build: an intro image from a TOML manifest and the files it names.
//
// The image starts with the values every fresh image holds; the manifest's picture, script,
// song and fonts and every setting it names are laid over them; the side file of an unpacked
// image (other_bytes), when named, comes last. A key left out keeps the value beneath it.

#include <string>
#include <string_view>
#include <vector>

#include "authoring/script_text.h"
#include "authoring/sources.h"

namespace authoring {

struct BuildResult {
  Bytes image;
  std::vector<std::string> notes;  // what the author may want to know: lengths rounded, ...
  // Where each byte of the script text came from, when the manifest names a script file.
  std::string script_file;
  std::vector<SourcePlace> script_places;
  // When the manifest names a song: "FILE: written 20.0 s, plays 20.0 s".
  std::string song_lengths;
};

// `manifest` is the manifest's name as shown in messages; the files it names are read from
// `sources`. Any error is an AuthoringError, one line naming the file, the line and column, and
// for a file named by the manifest the key that named it.
BuildResult build_image(const std::string& manifest, std::string_view text, const Sources& sources);

}  // namespace authoring
