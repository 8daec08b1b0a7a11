#include "files/file_watch.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace files {
namespace {

// What a save can look like in a folder: written in place (the close after writing; IN_MODIFY
// for a writer that keeps the file open), written afresh, renamed into place, or taken away.
constexpr std::uint32_t save_events =
    IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_ATTRIB;

}  // namespace

FileWatch::FileWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0) {
    throw std::runtime_error(std::string("cannot watch files: ") + std::strerror(errno));
  }
}

FileWatch::~FileWatch() {
  close(fd_);
}

void FileWatch::watch(const std::vector<std::filesystem::path>& files) {
  std::map<std::filesystem::path, std::set<std::string>> wanted;
  for (const std::filesystem::path& file : files) {
    std::error_code ignored;
    const std::filesystem::path whole = std::filesystem::absolute(file, ignored).lexically_normal();
    wanted[whole.parent_path()].insert(whole.filename().string());
  }
  for (auto at = folders_.begin(); at != folders_.end();) {
    if (wanted.contains(at->first)) {
      ++at;
      continue;
    }
    inotify_rm_watch(fd_, at->second);
    names_.erase(at->second);
    at = folders_.erase(at);
  }
  for (auto& [folder, names] : wanted) {
    const int watch = inotify_add_watch(fd_, folder.c_str(), save_events | IN_ONLYDIR);
    if (watch < 0) continue;  // no such folder (yet)
    folders_[folder] = watch;
    names_[watch] = std::move(names);
  }
}

bool FileWatch::take_changes() {
  bool changed = false;
  alignas(inotify_event) std::array<char, 16 * 1024> buffer;
  for (;;) {
    const ssize_t got = read(fd_, buffer.data(), buffer.size());
    if (got <= 0) break;  // EAGAIN: nothing more for now
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::memcpy(&event, buffer.data() + at, sizeof event);
      const char* name = buffer.data() + at + sizeof event;
      if ((event.mask & IN_Q_OVERFLOW) != 0) changed = true;
      if (event.len > 0) {
        const auto names = names_.find(event.wd);
        if (names != names_.end() && names->second.contains(std::string(name))) changed = true;
      }
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
  return changed;
}

}  // namespace files
