// Outputs that are whole or absent: a commit renames every file or, when one of them cannot take
// its name, none; a run that fails leaves no temporary file and none of the folders it made; and
// no output may be an input or another output, by any name.

#include "files/output_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

class OutputFilesTest : public test_support::ScratchFolderTest {
 protected:
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir_)) found.insert(entry.path().filename());
    return found;
  }
};

TEST_F(OutputFilesTest, ACommitThatCannotRenameEveryFileRenamesNone) {
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  const struct {
    const char* name;
    void (*spoil)(const fs::path& final_path, const fs::path& temporary);
    const char* why;
  } cases[] = {
      // A folder made under the file's name after its temporary file was.
      {"b.txt",
       [](const fs::path& final_path, const fs::path&) { fs::create_directory(final_path); },
       "is a folder"},
      // The temporary file taken away.
      {"b.txt", [](const fs::path&, const fs::path& temporary) { fs::remove(temporary); },
       "its temporary file is gone"},
  };
  for (const auto& c : cases) {
    {
      files::OutputFiles outputs;
      outputs.add_bytes(dir_ / "a.txt", bytes);
      const fs::path temporary = outputs.add(dir_ / c.name);
      outputs.add_bytes(dir_ / "c.txt", bytes);
      c.spoil(dir_ / c.name, temporary);
      try {
        outputs.commit();
        ADD_FAILURE() << c.why << ": the commit went through";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  (dir_ / c.name).string() + ": cannot be written: " + c.why);
      }
      // Not a.txt, renamed before b.txt is reached.
      EXPECT_FALSE(fs::exists(dir_ / "a.txt")) << c.why;
    }
    // And once the outputs are gone, no temporary file.
    std::set<std::string> left = names();
    left.erase(c.name);
    EXPECT_TRUE(left.empty()) << c.why << ": " << *left.begin();
    fs::remove_all(dir_ / c.name);
  }
}

TEST_F(OutputFilesTest, OutputsNotCommittedLeaveNothingButWhatOthersPutThere) {
  write("kept/old.txt", "older");
  {
    files::OutputFiles outputs;
    outputs.make_folder(dir_ / "kept/new/deeper");  // two folders made, one there already
    outputs.make_folder(dir_ / "other");
    outputs.add_bytes(dir_ / "kept/new/deeper/a.txt", std::vector<std::uint8_t>{1, 2});
    const fs::path temporary = outputs.add(dir_ / "other/b.txt");
    // A temporary file sits beside its file, hidden, so that the rename stays in one folder.
    EXPECT_EQ(temporary.parent_path(), dir_ / "other");
    EXPECT_TRUE(temporary.filename().string().starts_with(".b.txt."));
    // A message naming the temporary file names the file instead.
    EXPECT_EQ(outputs.shown(temporary.string() + ": write error"),
              (dir_ / "other/b.txt").string() + ": write error");
    write("other/someone-elses.txt", "theirs");
  }
  // The folders made go, deepest first, but one another put a file in stays, with that file.
  EXPECT_EQ(names(), (std::set<std::string>{"kept", "other"}));
  EXPECT_TRUE(fs::exists(dir_ / "kept/old.txt"));
  EXPECT_FALSE(fs::exists(dir_ / "kept/new"));
  EXPECT_TRUE(fs::exists(dir_ / "other/someone-elses.txt"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "other"), fs::directory_iterator()), 1);
}

TEST_F(OutputFilesTest, NoOutputIsAnInputOrAnotherOutputByAnyName) {
  write("v.bin", "image");
  write("w.bin", "another image");
  fs::create_directory(dir_ / "o");
  fs::create_symlink(dir_ / "v.bin", dir_ / "link.bin");
  fs::create_hard_link(dir_ / "v.bin", dir_ / "hard.bin");
  const files::NamedFile image{"the image v.bin", dir_ / "v.bin"};
  const struct {
    std::string what;
    std::vector<files::NamedFile> outputs;
    std::string message;  // empty: no clash
  } cases[] = {
      {"the input's own path",
       {{"--trace v.bin", dir_ / "v.bin", "the trace"}},
       "--trace v.bin is the image v.bin; the trace would overwrite it, so nothing was written"},
      {"a path with a dot and a parent in it",
       {{"--wav ./o/../v.bin", dir_ / "./o/../v.bin", "the WAV file"}},
       "--wav ./o/../v.bin is the image v.bin; the WAV file would overwrite it, so nothing was "
       "written"},
      {"a symbolic link to it",
       {{"--wav link.bin", dir_ / "link.bin", "the WAV file"}},
       "--wav link.bin is the image v.bin; the WAV file would overwrite it, so nothing was "
       "written"},
      {"a hard link to it",
       {{"--video hard.bin", dir_ / "hard.bin", "the video"}},
       "--video hard.bin is the image v.bin; the video would overwrite it, so nothing was "
       "written"},
      {"two outputs under one name, neither there yet",
       {{"--wav s.wav", dir_ / "s.wav", "the WAV file"},
        {"--video s.wav", dir_ / "s.wav", "the video"}},
       "--wav s.wav and --video s.wav are the same file; one would overwrite the other, so "
       "nothing was written"},
      {"a folder not there yet, named with and without its separator",
       {{"--out p/", dir_ / "p/", ""}, {"--trace p", dir_ / "p", "the trace"}},
       "--out p/ and --trace p are the same file; one would overwrite the other, so nothing was "
       "written"},
      {"another file beside them", {{"--trace w.bin", dir_ / "w.bin", "the trace"}}, ""},
      {"outputs of their own", {{"--wav a", dir_ / "a", ""}, {"--trace b", dir_ / "b", ""}}, ""},
  };
  for (const auto& c : cases) {
    try {
      files::refuse_clashes(std::vector<files::NamedFile>{image}, c.outputs);
      EXPECT_EQ(c.message, "") << c.what << ": no clash found";
    } catch (const files::OutputClash& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
    }
  }
}

}  // namespace
