// The watch on an author's files, on a real folder: each way an editor saves is seen, however
// often, and nothing else in the folder is. inotify queues an event before the call that
// caused it returns, so each check reads at once, without waiting.

#include "files/file_watch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Drives files::FileWatch through two calls: watch is given the full set of paths, and
// take_changes says whether one of them has changed since it was last asked. The first test runs a
// table of file operations, each on a rebuilt folder with a new watch; the other two keep one
// watch through several saves or several sets. Starting files are put in place before watch is
// called, so that making them is not taken for a change.
class FileWatchTest : public test_support::ScratchFolderTest {
 protected:
  void put(const std::string& name, const std::string& text) const { write(name, text); }
};

TEST_F(FileWatchTest, EveryWayOfSavingIsSeenAndOtherFilesAreNot) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> act;
    bool seen;
  };
  const std::vector<Case> cases = {
      {"written in place",
       [](const fs::path& dir) { std::ofstream(dir / "script.txt") << "new text"; }, true},
      {"written to a temporary file and renamed over it",
       [](const fs::path& dir) {
         // The unnamed stream is destroyed at the end of its statement, so the text is written out
         // and the file closed before the rename moves it.
         std::ofstream(dir / ".script.txt.swp") << "new text";
         fs::rename(dir / ".script.txt.swp", dir / "script.txt");
       },
       true},
      {"moved aside and written afresh",
       [](const fs::path& dir) {
         // The old file lives on under the name with the tilde, so a watch that followed the file
         // and not its name would stay with the backup.
         fs::rename(dir / "script.txt", dir / "script.txt~");
         std::ofstream(dir / "script.txt") << "new text";
       },
       true},
      {"removed", [](const fs::path& dir) { fs::remove(dir / "script.txt"); }, true},
      {"its timestamp touched",
       [](const fs::path& dir) {
         fs::last_write_time(dir / "script.txt", fs::file_time_type::clock::now());
       },
       true},
      {"a file it names in a folder below",
       [](const fs::path& dir) { std::ofstream(dir / "fonts/font3.psf") << "glyphs"; }, true},
      {"a file it does not name yet, made",
       [](const fs::path& dir) { std::ofstream(dir / "song.mml") << "T120 C"; }, true},
      {"another file of the folder",
       [](const fs::path& dir) { std::ofstream(dir / "notes.txt") << "to do"; }, false},
      {"another file renamed in the folder",
       [](const fs::path& dir) {
         std::ofstream(dir / "a.tmp") << "x";
         fs::rename(dir / "a.tmp", dir / "b.tmp");
       },
       false},
      {"a file of the same name in a folder not named",
       [](const fs::path& dir) { std::ofstream(dir / "fonts/script.txt") << "x"; }, false},
  };
  for (const Case& c : cases) {
    // Takes dir_ itself along with what the last case left in it, so the puts below start from
    // nothing. song.mml is named to the watch but not put.
    fs::remove_all(dir_);
    put("intro.toml", "script = \"script.txt\"\n");
    put("script.txt", "old text");
    put("fonts/font3.psf", "old glyphs");
    files::FileWatch watch;
    watch.watch({dir_ / "intro.toml", dir_ / "script.txt", dir_ / "fonts" / "font3.psf",
                 dir_ / "song.mml"});
    EXPECT_FALSE(watch.take_changes()) << c.what;
    c.act(dir_);
    EXPECT_EQ(watch.take_changes(), c.seen) << c.what;
    // Asking uses the answer up: with no further change, a second call has to say no even after a
    // yes.
    EXPECT_FALSE(watch.take_changes()) << c.what << ": told twice";
  }
}

TEST_F(FileWatchTest, ASaveByRenameLeavesTheNextSaveSeenToo) {
  put("script.txt", "one");
  files::FileWatch watch;
  watch.watch({dir_ / "script.txt"});
  // Each round puts a different file under the name, then writes to that one in place. A watch
  // tied to the file first found there would miss those later writes.
  for (int save = 0; save < 3; ++save) {
    std::ofstream(dir_ / "script.tmp") << "save " << save;
    fs::rename(dir_ / "script.tmp", dir_ / "script.txt");
    EXPECT_TRUE(watch.take_changes()) << "save by rename " << save;
    std::ofstream(dir_ / "script.txt") << "in place " << save;
    EXPECT_TRUE(watch.take_changes()) << "save in place " << save;
  }
}

TEST_F(FileWatchTest, AFileNoLongerNamedIsNoLongerWatched) {
  put("a/one.txt", "1");
  put("b/two.txt", "2");
  files::FileWatch watch;
  watch.watch({dir_ / "a/one.txt", dir_ / "b/two.txt"});
  // A second call replaces the set and does not add to it: a/one.txt drops out, while b/two.txt,
  // named both times, stays watched.
  watch.watch({dir_ / "b/two.txt"});
  std::ofstream(dir_ / "a/one.txt") << "changed";
  EXPECT_FALSE(watch.take_changes());
  std::ofstream(dir_ / "b/two.txt") << "changed";
  EXPECT_TRUE(watch.take_changes());
  // A folder made after the watch was set is watched once the set is given again.
  watch.watch({dir_ / "c/three.txt"});
  put("c/three.txt", "3");
  // Folder c did not exist when the set was given, so the making of it and of its file goes
  // unreported.
  EXPECT_FALSE(watch.take_changes());
  watch.watch({dir_ / "c/three.txt"});
  std::ofstream(dir_ / "c/three.txt") << "changed";
  EXPECT_TRUE(watch.take_changes());
}

}  // namespace
