// The modules as an installation has them, end to end: the mode13 binary copied into a prefix of
// the test's own, its lib/mode13/ lacking a module or holding in its place one that cannot serve
// (the loader's fake modules, tests/modules/fake_module.cpp). What asks for the module is refused
// in one line with exit code 2 and writes nothing; every other command runs as it does beside its
// modules. And the binary looks nowhere but beside its own real file: not beside a link to it, not
// in the current folder, not on the library path.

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
  // bin/mode13, a copy of the built binary, and lib/mode13/, holding `fake` as `module`, or
  // empty.
  fs::path install(const std::string& module = "", const std::string& fake_module = "") const {
    fs::create_directories(dir_ / "bin");
    fs::create_directories(dir_ / "lib/mode13");
    fs::copy_file(fs::canonical(test_support::mode13_binary()), dir_ / "bin/mode13");
    if (!fake_module.empty()) fs::copy_file(fake(fake_module), dir_ / "lib/mode13" / module);
    return dir_ / "bin/mode13";
  }
  CommandResult run(const fs::path& binary, const std::string& arguments) const {
    return run_shell("cd " + dir_.string() + " && " + binary.string() + " " + arguments + " 2>&1");
  }
};

TEST_F(Modules, WhatAModuleCannotServeIsRefusedInOneLineAndWritesNothing) {
  const std::string stamp(modules::build_stamp());
  const std::string video = (dir_ / "lib/mode13/mode13-video.so").string();
  const std::string play = (dir_ / "lib/mode13/mode13-play.so").string();
  const std::string render = "render --key-at 0 --video out.mp4 --trace out.jsonl";
  // With a display or without, play says so and ends: it renders nothing instead.
  const std::string play_command = "play --key-at 0 --snap-at 0 --out shots";
  const std::string no_display = "env -u DISPLAY -u WAYLAND_DISPLAY ";
  const struct {
    std::string command;  // what goes before the binary, and its arguments
    std::string arguments;
    const char* module;
    const char* fake;  // the fake in the module's place, or none
    std::string said;
  } cases[] = {
      {"", render, "mode13-video.so", "",
       "mode13 render: --video needs mode13's video module: " + video + " is not installed"},
      {"", render, "mode13-video.so", "needs_absent",
       "mode13 render: --video needs FFmpeg's libraries: libmode13-absent7 is not installed"},
      {"", render, "mode13-video.so", "another_build",
       "mode13 render: --video cannot use " + video +
           ": it was built with another mode13 (mode13 0.0.0 another build, not " + stamp +
           "); reinstall mode13"},
      {"", play_command, "mode13-play.so", "",
       "mode13 play: the window needs mode13's play module: " + play + " is not installed"},
      {"", play_command, "mode13-play.so", "needs_absent",
       "mode13 play: the window needs SDL's libraries: libmode13-absent7 is not installed"},
      {no_display, play_command, "mode13-play.so", "needs_absent",
       "mode13 play: the window needs SDL's libraries: libmode13-absent7 is not installed"},
      {"", play_command, "mode13-play.so", "another_build",
       "mode13 play: the window cannot use " + play +
           ": it was built with another mode13 (mode13 0.0.0 another build, not " + stamp +
           "); reinstall mode13"},
  };
  for (const auto& c : cases) {
    const std::string name = c.command + c.arguments + " with " + c.module + " " + c.fake;
    const fs::path binary = install(c.module, c.fake);
    const CommandResult r = run_shell("cd " + dir_.string() + " && " + c.command + binary.string() +
                                      " " + c.arguments + " 2>&1");
    EXPECT_EQ(r.code, 2) << name;
    EXPECT_EQ(r.output, c.said + "\n") << name;
    for (const char* output : {"out.mp4", "out.jsonl", "shots", "mode13-builtin"}) {
      EXPECT_FALSE(fs::exists(dir_ / output)) << name << ": " << output;
    }

    // Nothing else needs the module.
    EXPECT_EQ(run(binary, "--version").code, 0) << name;
    const CommandResult rendered = run(binary, "render --key-at 1 --wav out.wav");
    EXPECT_EQ(rendered.code, 0) << name << rendered.output;
    EXPECT_TRUE(fs::is_regular_file(dir_ / "out.wav")) << name;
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
