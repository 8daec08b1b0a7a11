// Reading an input: only a regular file, at most what its kind holds, and an image read as far
// as its size so that the caller can say what it is; every other file told why it cannot be
// taken, in the one form of words.

#include "files/input_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using files::InputKind;

class InputFile : public test_support::ScratchFolderTest {};

TEST_F(InputFile, EachKindIsTakenUpToItsLimitAndNoFurther) {
  const struct {
    InputKind kind;
    std::uint64_t size;  // of the file
    std::string why;     // empty: read whole
  } cases[] = {
      {InputKind::script, 1 << 20, ""},
      {InputKind::script, (1 << 20) + 1, "is 1048577 bytes; a script is at most 1048576 bytes"},
      {InputKind::text_screen, 64 * 1024, ""},
      {InputKind::text_screen, 64 * 1024 + 1,
       "is 65537 bytes; a text screen is at most 65536 bytes"},
      {InputKind::manifest, 0, ""},
  };
  for (const auto& c : cases) {
    const fs::path path = dir_ / "input";
    write("input", std::string(c.size, 'x'));
    const files::InputRead read = files::read_input(path, c.kind);
    EXPECT_EQ(read.why, c.why) << c.size;
    EXPECT_EQ(read.size, c.size);
    EXPECT_EQ(read.bytes.size(), c.why.empty() ? c.size : 0u) << c.size;
  }
}

TEST_F(InputFile, AnImageOfTheWrongSizeIsReadAsFarAsAnImageAndToldBySize) {
  const std::uint64_t image = files::most_input_bytes(InputKind::image);
  for (const std::uint64_t size : {image - 1, image, image + 1, 10 * image}) {
    write("v.bin", std::string(size, 'x'));
    const files::InputRead read = files::read_input(dir_ / "v.bin", InputKind::image);
    EXPECT_EQ(read.why, "") << size;
    EXPECT_EQ(read.size, size);
    EXPECT_EQ(read.bytes.size(), std::min(size, image + 1)) << size;
  }
}

TEST_F(InputFile, WhatIsNoRegularFileIsRefusedWithoutReading) {
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  write("file", "abc");
  fs::create_symlink(dir_ / "file", dir_ / "link");
  fs::create_symlink(dir_ / "fifo", dir_ / "link-to-fifo");
  const struct {
    fs::path path;
    std::string why;
  } cases[] = {
      {dir_ / "folder", "is a folder, not a file"},
      {dir_ / "fifo", "is not a regular file"},  // opening it would wait for a writer
      {dir_ / "link-to-fifo", "is not a regular file"},
      {"/dev/zero", "is not a regular file"},
      {dir_ / "missing", "No such file or directory"},
      {dir_ / "link", ""},  // a link to a file is the file
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files::read_input(c.path, InputKind::font).why, c.why) << c.path;
  }
  EXPECT_EQ(files::cannot_read("/dev/zero", "is not a regular file"),
            "/dev/zero: cannot be read: is not a regular file");
}

}  // namespace
