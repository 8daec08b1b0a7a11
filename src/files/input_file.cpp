#include "files/input_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace files {
namespace {

// An intro image is exactly this many bytes; the other limits are generous for what each kind
// can usefully hold (a script of 7,000 bytes as UTF-8 with every line end kept, a song of 2,491
// events with comments, a PSF font with a large Unicode table).
constexpr std::uint64_t image_bytes = 128'474;
constexpr std::uint64_t kib = 1024;
constexpr std::uint64_t mib = 1024 * kib;

struct KindLimit {
  std::string_view name;
  std::uint64_t most;
};

KindLimit limit_of(InputKind kind) {
  switch (kind) {
    case InputKind::image:
      return {"an intro image", image_bytes};
    case InputKind::text_screen:
      return {"a text screen", 64 * kib};
    case InputKind::manifest:
      return {"a manifest", 1 * mib};
    case InputKind::picture:
      return {"a picture", 16 * mib};
    case InputKind::script:
      return {"a script", 1 * mib};
    case InputKind::song:
      return {"a song", 4 * mib};
    case InputKind::font:
      return {"a font", 1 * mib};
    case InputKind::other_bytes:
      // Header and runs of one byte each over the whole image.
      return {"an other-bytes file", 8 + 9 * image_bytes};
  }
  return {"a file", 0};
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::string kind_of_file(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder, not a file";
  return "is not a regular file";
}

}  // namespace

std::uint64_t most_input_bytes(InputKind kind) {
  return limit_of(kind).most;
}

std::string_view input_kind_name(InputKind kind) {
  return limit_of(kind).name;
}

InputRead read_input(const std::filesystem::path& path, InputKind kind) {
  InputRead result;
  const KindLimit limit = limit_of(kind);
  struct stat status {};
  // stat first: opening a FIFO for reading would wait for a writer.
  if (::stat(path.c_str(), &status) != 0) {
    result.why = std::strerror(errno);
    return result;
  }
  if (!S_ISREG(status.st_mode)) {
    result.why = kind_of_file(status.st_mode);
    return result;
  }
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) {
    result.why = std::strerror(errno);
    return result;
  }
  // The file may have been swapped for another between the two looks.
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    result.why = kind_of_file(status.st_mode);
    return result;
  }
  result.size = static_cast<std::uint64_t>(status.st_size);
  if (kind != InputKind::image && result.size > limit.most) {
    result.why =
        fmt::format("is {} bytes; {} is at most {} bytes", result.size, limit.name, limit.most);
    return result;
  }
  // At most one byte past the limit, which tells a file that grew since fstat.
  const std::uint64_t wanted = std::min(result.size, limit.most) + 1;
  result.bytes.resize(static_cast<std::size_t>(wanted));
  std::size_t done = 0;
  while (done < result.bytes.size()) {
    const ssize_t n = ::read(fd.get(), result.bytes.data() + done, result.bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      result.why = std::strerror(errno);
      result.bytes.clear();
      return result;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  result.bytes.resize(done);
  if (done > limit.most) {
    if (kind == InputKind::image) {
      result.size = std::max<std::uint64_t>(result.size, done);
    } else {
      result.why = fmt::format("is more than {} bytes; {} is at most {} bytes", limit.most,
                               limit.name, limit.most);
      result.bytes.clear();
    }
  } else if (kind == InputKind::image) {
    result.size = done;
  }
  return result;
}

std::string cannot_read(const std::string& shown_name, std::string_view why) {
  return fmt::format("{}: cannot be read: {}", shown_name, why);
}

}  // namespace files
