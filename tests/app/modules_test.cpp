// The modules as an installation has them, end to end: the mode13 binary copied into a prefix of
// the test's own, its lib/mode13/ empty or holding a module that cannot serve (the loader's fake
// modules, tests/modules/fake_module.cpp). What asks for the module is refused in one line with
// exit code 2 and writes nothing; every other command runs as it does beside its modules. And
// the binary looks nowhere but beside its own real file: not beside a link to it, not in the
// current folder, not on the library path.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "modules/module_loader.h"
#include "support/mode13_command.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

using test_support::CommandResult;
using test_support::run_shell;

fs::path fake(const std::string& variant) {
  return fs::path(MODE13_FAKE_MODULES) / variant / "fake.so";
}

class Modules : public test_support::ScratchFolderTest {
 protected:
  // bin/mode13, a copy of the built binary, and lib/mode13/, holding `module` (a fake) as the
  // video module, or empty.
  fs::path install(const std::string& module = "") const {
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "lib/mode13");
    fs::copy_file(fs::canonical(test_support::mode13_binary()), dir_ / "bin/mode13");
    if (!module.empty()) fs::copy_file(fake(module), dir_ / "lib/mode13/mode13-video.so");
    return dir_ / "bin/mode13";
  }
  CommandResult run(const fs::path& binary, const std::string& arguments) const {
    return run_shell("cd " + dir_.string() + " && " + binary.string() + " " + arguments + " 2>&1");
  }
};

TEST_F(Modules, AVideoWithoutItsModuleOrLibrariesIsRefusedInOneLineAndWritesNothing) {
  const std::string module = (dir_ / "lib/mode13/mode13-video.so").string();
  const struct {
    const char* installed;  // the fake in lib/mode13/, or none
    std::string said;
  } cases[] = {
      {"", "--video needs mode13's video module: " + module + " is not installed"},
      {"needs_absent", "--video needs FFmpeg's libraries: libmode13-absent7 is not installed"},
      {"another_build", "--video cannot use " + module +
                            ": it was built with another mode13 (mode13 0.0.0 another build, "
                            "not " +
                            std::string(modules::build_stamp()) + "); reinstall mode13"},
  };
  for (const auto& c : cases) {
    const fs::path binary = install(c.installed);
    const CommandResult r = run(binary, "render --key-at 0 --video out.mp4 --trace out.jsonl");
    EXPECT_EQ(r.code, 2) << c.installed;
    EXPECT_EQ(r.output, "mode13 render: " + c.said + "\n") << c.installed;
    EXPECT_FALSE(fs::exists(dir_ / "out.mp4")) << c.installed;
    EXPECT_FALSE(fs::exists(dir_ / "out.jsonl")) << c.installed;

    // Nothing else needs the module.
    EXPECT_EQ(run(binary, "--version").code, 0) << c.installed;
    const CommandResult rendered = run(binary, "render --key-at 1 --wav out.wav");
    EXPECT_EQ(rendered.code, 0) << c.installed << rendered.output;
    EXPECT_TRUE(fs::is_regular_file(dir_ / "out.wav")) << c.installed;
    fs::remove_all(dir_ / "bin");
    fs::remove_all(dir_ / "lib");
    fs::remove(dir_ / "out.wav");
  }
}

TEST_F(Modules, TheBinaryTakesTheModuleBesideItsOwnFileAndNoOther) {
  // A link to the built binary, with a module of another build beside the link, in the current
  // folder and on the library path: the binary's own module is the one it opens.
  fs::create_directories(dir_ / "bin/lib/mode13");
  fs::create_directories(dir_ / "lib/mode13");
  fs::create_symlink(fs::canonical(test_support::mode13_binary()), dir_ / "bin/mode13");
  for (const fs::path& folder : {dir_ / "lib/mode13", dir_ / "bin/lib/mode13", dir_ / "bin"}) {
    fs::copy_file(fake("another_build"), folder / "mode13-video.so");
  }
  const CommandResult r = run_shell("cd " + (dir_ / "bin").string() +
                                    " && LD_LIBRARY_PATH=.:../lib/mode13 ./mode13 render "
                                    "--key-at 0 --video-scale 1 --video out.gif 2>&1");
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_TRUE(fs::is_regular_file(dir_ / "bin/out.gif"));
}

}  // namespace
