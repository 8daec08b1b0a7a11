#pragma once
// Tells when any of a set of files may have changed on disk, through inotify. It watches each
// file's folder, not the file: an editor that saves by writing a temporary file and renaming it
// over the old one leaves a watch on the old file with nothing more to tell, while the folder
// sees the rename. Events for other names in those folders are let go.

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace files {

class FileWatch {
 public:
  // Throws std::runtime_error when the system gives no inotify instance.
  FileWatch();
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Watches these files from now on, and no others. A file need not exist; its folder must, or
  // the file is not watched until a later call finds the folder.
  void watch(const std::vector<std::filesystem::path>& files);

  // The descriptor to poll for input.
  int descriptor() const { return fd_; }

  // Takes what has come, without waiting: true when a watched file was written, created,
  // renamed onto or away, or removed, or when the system lost events.
  bool take_changes();

 private:
  int fd_ = -1;
  std::map<std::filesystem::path, int> folders_;  // a watched folder, its watch
  std::map<int, std::set<std::string>> names_;    // a watch, the names of its files
};

}  // namespace files
