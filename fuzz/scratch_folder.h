#pragma once
// A folder of the target's own for the files a command writes (snapshots, a WAV file, an image
// to read back): made at the first call, emptied by the caller after each input, removed when
// the target exits. Nothing goes into the source tree. It lies in /dev/shm where that is a
// folder we may write (memory, so the files of every input cost no disk: on ext4 a rename over
// a file flushes it), else under $TMPDIR, else /tmp.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzz {

inline const std::filesystem::path& scratch_folder() {
  // Never destroyed: the handler that removes the folder runs after the static destructors.
  static const std::filesystem::path& folder = *new std::filesystem::path([] {
    const char* tmp = std::getenv("TMPDIR");
    const std::string parent = ::access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm"
                               : tmp != nullptr && *tmp != '\0'       ? tmp
                                                                      : "/tmp";
    std::string pattern = parent + "/mode13-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(scratch_folder(), ignored);
    });
    return pattern;
  }());
  return folder;
}

// Empties the folder (what the last input left).
inline void empty_scratch_folder() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(scratch_folder(), ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

}  // namespace fuzz
