#include "app/file_output.h"

#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/image_file.h"

namespace app {
namespace {

// A file written under a temporary name beside its final place; removed unless committed.
class PendingFile {
 public:
  PendingFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
      : path_(path) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    std::string hidden(".");
    hidden += path.filename().string();
    hidden += ".XXXXXX";
    std::string pattern = (folder / hidden).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) fail(path, std::strerror(errno));
    temporary_ = pattern;
    // mkstemp makes the file private; the finished file gets the usual permissions.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        const int error = errno;
        ::close(fd);
        fail(path, std::strerror(error));
      }
      done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) fail(path, std::strerror(errno));
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  PendingFile(PendingFile&& other) noexcept
      : path_(std::move(other.path_)), temporary_(std::move(other.temporary_)) {
    other.temporary_.clear();
  }
  ~PendingFile() {
    if (!temporary_.empty()) std::remove(temporary_.c_str());
  }

  void commit() {
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) fail(path_, std::strerror(errno));
    temporary_.clear();
  }

 private:
  [[noreturn]] static void fail(const std::filesystem::path& path, const char* why) {
    throw InputError(fmt::format("{}: cannot be written: {}", path.string(), why));
  }

  std::filesystem::path path_;
  std::string temporary_;
};

}  // namespace

void write_files(const std::filesystem::path& folder,
                 const std::map<std::string, std::vector<std::uint8_t>>& files) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    throw InputError(fmt::format("{}: cannot be created: {}", folder.string(), error.message()));
  }
  std::vector<PendingFile> pending;
  pending.reserve(files.size());
  for (const auto& [name, bytes] : files) pending.emplace_back(folder / name, bytes);
  for (PendingFile& file : pending) file.commit();
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  PendingFile file(path, bytes);
  file.commit();
}

}  // namespace app
