#pragma once
// A folder of the test's own for the files it writes, and the few file helpers such tests share.
// The folder is made with mkdtemp, so that it is unique to the process: several checkouts run the
// suite at once on one machine, and a name made of the test's name alone is shared between them.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// The whole of a file; empty when it cannot be read.
inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of a text, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// A new folder under the system's temporary folder, its name beginning "mode13-<stem>-".
inline std::filesystem::path make_scratch_folder(std::string stem) {
  std::ranges::replace(stem, '/', '-');  // parameterised tests are named Prefix/Suite.Test/N
  std::string pattern =
      (std::filesystem::temp_directory_path() / ("mode13-" + stem + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a folder like " + pattern);
  }
  return pattern;
}

// A folder for a browser's own temporary files (TMPDIR), removed with everything in it when it
// goes. The browser puts its profile's singleton socket there, and a browser that is killed
// leaves it; its name is short, since a socket's path is at most 107 bytes.
class BrowserTemporaryFolder {
 public:
  BrowserTemporaryFolder() : path_(make_scratch_folder("b")) {}
  ~BrowserTemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  BrowserTemporaryFolder(const BrowserTemporaryFolder&) = delete;
  BrowserTemporaryFolder& operator=(const BrowserTemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A fixture whose tests each get a fresh folder, dir_, removed again when the test ends.
class ScratchFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = make_scratch_folder(std::string(test->test_suite_name()) + "-" + test->name());
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Writes `bytes` as the file `name` of the folder, its folders made as needed.
  std::filesystem::path write(const std::string& name, std::span<const std::uint8_t> bytes) const {
    return write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  std::filesystem::path write(const std::string& name, std::string_view text) const {
    const std::filesystem::path file = dir_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    return file;
  }

  std::filesystem::path dir_;
};

}  // namespace test_support
