#include "files/output_files.h"

#include "files/stop_signals.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>

namespace files {
namespace {

[[noreturn]] void cannot_write(const std::filesystem::path& path, const char* why) {
  throw std::runtime_error(fmt::format("{}: cannot be written: {}", path.string(), why));
}

// Why the file cannot be renamed onto `path`, or nothing when it can: a name that is not there
// yet, a file, or a symbolic link to a file or to nothing. A file renamed onto a folder fails;
// one renamed onto a device, a FIFO or a link to one (/dev/null, /dev/stdout) would put a plain
// file where the system keeps it.
const char* why_not_replaceable(const std::filesystem::path& path) {
  struct stat s {};
  if (::lstat(path.c_str(), &s) != 0 || S_ISREG(s.st_mode)) return nullptr;
  if (S_ISLNK(s.st_mode) && (::stat(path.c_str(), &s) != 0 || S_ISREG(s.st_mode))) return nullptr;
  return S_ISDIR(s.st_mode) ? "is a folder" : "is not a regular file";
}

// A path as the rule compares it: absolute, normal, the symbolic links of the part that exists
// followed, and no trailing separator ("o/" is the folder o).
std::string compared_path(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error) full = path;
  std::filesystem::path normal = std::filesystem::weakly_canonical(full, error);
  if (error) normal = full;
  normal = normal.lexically_normal();
  if (!normal.has_filename() && normal != normal.root_path()) normal = normal.parent_path();
  return normal.string();
}

// The file on disk a path names, through every symbolic link; none when nothing is there yet.
std::optional<std::pair<dev_t, ino_t>> file_on_disk(const std::filesystem::path& path) {
  struct stat s {};
  if (::stat(path.c_str(), &s) != 0) return std::nullopt;
  return std::pair{s.st_dev, s.st_ino};
}

// Makes a new empty file beside `path` and gives its name and descriptor.
std::pair<std::filesystem::path, int> temporary_beside(const std::filesystem::path& path) {
  if (const char* why = why_not_replaceable(path)) cannot_write(path, why);
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  std::string pattern = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) cannot_write(path, std::strerror(errno));
  // mkstemp makes the file private; the finished file gets the usual permissions.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  return {pattern, fd};
}

}  // namespace

void refuse_clashes(std::span<const NamedFile> inputs, std::span<const NamedFile> outputs) {
  struct Seen {
    const NamedFile* file;
    bool input;
  };
  std::map<std::string, Seen> by_path;
  std::map<std::pair<dev_t, ino_t>, Seen> by_file;
  const auto clash = [](const NamedFile& output, const Seen& seen) {
    if (seen.input) {
      return OutputClash(fmt::format(
          "{} is {}; {}", output.name, seen.file->name,
          output.noun.empty() ? std::string("nothing was written")
                              : output.noun + " would overwrite it, so nothing was written"));
    }
    return OutputClash(fmt::format(
        "{} and {} are the same file; one would overwrite the other, so nothing was written",
        seen.file->name, output.name));
  };
  const auto note = [&](const NamedFile& file, bool input) {
    const std::string path = compared_path(file.path);
    const auto on_disk = file_on_disk(file.path);
    if (!input) {
      if (const auto it = by_path.find(path); it != by_path.end()) throw clash(file, it->second);
      if (on_disk) {
        if (const auto it = by_file.find(*on_disk); it != by_file.end()) {
          throw clash(file, it->second);
        }
      }
    }
    by_path.emplace(path, Seen{&file, input});
    if (on_disk) by_file.emplace(*on_disk, Seen{&file, input});
  };
  for (const NamedFile& input : inputs) note(input, true);
  for (const NamedFile& output : outputs) note(output, false);
}

OutputFiles::~OutputFiles() {
  if (committed_) return;
  for (const auto& [temporary, final_path] : files_) std::remove(temporary.c_str());
  // The deepest first; a folder someone else filled meanwhile stays.
  for (auto it = folders_made_.rbegin(); it != folders_made_.rend(); ++it) {
    std::error_code error;
    std::filesystem::remove(*it, error);
  }
}

void OutputFiles::make_folder(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> missing;
  std::error_code error;
  for (std::filesystem::path p = folder; !p.empty() && !std::filesystem::exists(p, error);
       p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  std::filesystem::create_directories(folder, error);
  if (error) {
    throw std::runtime_error(
        fmt::format("{}: cannot be created: {}", folder.string(), error.message()));
  }
  folders_made_.insert(folders_made_.end(), missing.rbegin(), missing.rend());
}

std::filesystem::path OutputFiles::add(const std::filesystem::path& path) {
  const auto [temporary, fd] = temporary_beside(path);
  ::close(fd);
  files_.emplace_back(temporary, path);
  return temporary;
}

void OutputFiles::add_bytes(const std::filesystem::path& path,
                            std::span<const std::uint8_t> bytes) {
  const auto [temporary, fd] = temporary_beside(path);
  files_.emplace_back(temporary, path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      cannot_write(path, std::strerror(error));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) cannot_write(path, std::strerror(errno));
}

std::string OutputFiles::shown(std::string message) const {
  for (const auto& [temporary, final_path] : files_) {
    const std::string from = temporary.string();
    for (std::size_t at; (at = message.find(from)) != std::string::npos;) {
      message.replace(at, from.size(), final_path.string());
    }
  }
  return message;
}

void OutputFiles::commit() {
  // Every rename that can be seen to fail fails before the first is made.
  for (const auto& [temporary, final_path] : files_) {
    struct stat s {};
    if (::lstat(temporary.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) {
      cannot_write(final_path, "its temporary file is gone");
    }
    if (const char* why = why_not_replaceable(final_path)) cannot_write(final_path, why);
  }
  for (std::size_t k = 0; k < files_.size(); ++k) {
    if (std::rename(files_[k].first.c_str(), files_[k].second.c_str()) != 0) {
      const int error = errno;
      const std::filesystem::path failed = files_[k].second;
      files_.erase(files_.begin(), files_.begin() + static_cast<std::ptrdiff_t>(k));
      cannot_write(failed, std::strerror(error));
    }
  }
  committed_ = true;
}

void write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  OutputFiles output;
  output.add_bytes(path, bytes);
  output.commit();
}

void write_files(const std::filesystem::path& folder,
                 const std::map<std::string, std::vector<std::uint8_t>>& files) {
  OutputFiles output;
  output.make_folder(folder);
  for (const auto& [name, bytes] : files) output.add_bytes(folder / name, bytes);
  stop_if_signalled();
  output.commit();
}

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  OutputFiles output;
  output.add_bytes(path, bytes);
  stop_if_signalled();
  output.commit();
}

}  // namespace files
