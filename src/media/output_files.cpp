#include "media/output_files.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace media {
namespace {

[[noreturn]] void cannot_write(const std::filesystem::path& path, const char* why) {
  throw std::runtime_error(fmt::format("{}: cannot be written: {}", path.string(), why));
}

// Makes a new empty file beside `path` and gives its name and descriptor.
std::pair<std::filesystem::path, int> temporary_beside(const std::filesystem::path& path) {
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
  for (std::size_t k = 0; k < files_.size(); ++k) {
    const auto& [temporary, final_path] = files_[k];
    if (std::rename(temporary.c_str(), final_path.c_str()) != 0) {
      const int error = errno;
      files_.erase(files_.begin(), files_.begin() + static_cast<std::ptrdiff_t>(k));
      cannot_write(final_path, std::strerror(error));
    }
  }
  committed_ = true;
}

void write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  OutputFiles output;
  output.add_bytes(path, bytes);
  output.commit();
}

}  // namespace media
