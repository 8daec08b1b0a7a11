// Outputs that are whole or absent: a commit renames every file or, when one of them cannot take
// its name, none.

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

}  // namespace
