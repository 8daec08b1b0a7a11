#pragma once
// A manifest and every file it names, watched (play --watch, render --watch): once the saves
// have settled, the image is built again as build builds it, and the terminal told what build
// tells of it. The files watched are the ones the last build read or tried to read, a file it
// names that is not there yet among them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/manifest_build.h"
#include "files/file_watch.h"
#include "files/output_files.h"
#include "files/save_debounce.h"
#include "play/image_feed.h"

namespace app {

class ManifestWatch final : public play::ImageFeed {
 public:
  // `first` is the build the command starts from; no build may name one of `outputs` (a
  // build that does is told as a problem). `command` names the command in its lines.
  ManifestWatch(std::filesystem::path manifest, const ManifestBuild& first,
                std::vector<files::NamedFile> outputs, std::string command, std::ostream& err);

  std::optional<Build> poll(std::int64_t host_ns) override;

  // Waits until the sources have changed and settled, and builds them. Throws
  // files::RunInterrupted when a stop signal comes first.
  Build wait();

  // The files of the last good build, as inputs no output may be.
  const std::vector<files::NamedFile>& inputs() const { return good_inputs_; }

 private:
  Build rebuild();
  void watch(const ManifestBuild& build);

  std::filesystem::path manifest_;
  std::vector<files::NamedFile> outputs_;
  std::string command_;
  std::ostream& err_;
  files::FileWatch watch_;
  files::SaveDebounce settle_;
  std::vector<files::NamedFile> good_inputs_;
};

// The host's monotonic clock in nanoseconds, which the watch's quiet time is measured on.
std::int64_t monotonic_ns();

}  // namespace app
