// The module loader against modules made for it (fake_module.cpp): one of this build, one of
// another build, one with no stamp, one that needs a library that is not installed, a file that
// is no shared object and a module that is not there. Each refusal is one line that names what
// is missing, and only a module of this build gives its entry.

#include "modules/module_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr modules::ModuleKind kind{
    .file = "fake.so",
    .name = "mode13's fake module",
    .wanted_by = "--fake",
    .libraries = "the fake libraries",
};

fs::path fake(const std::string& variant) {
  return fs::path(MODE13_FAKE_MODULES) / variant;
}

std::string refusal(const fs::path& folder, const char* entry = "mode13_test_entry") {
  try {
    modules::open_module(kind, folder, entry);
  } catch (const modules::ModuleUnavailable& e) {
    return e.what();
  }
  return "opened";
}

TEST(ModuleLoader, GivesTheEntryOfAModuleOfThisBuild) {
  const void* entry = modules::open_module(kind, fake("this_build"), "mode13_test_entry");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(*static_cast<const int*>(entry), 42);
}

TEST(ModuleLoader, RefusesEveryModuleItCannotUseInOneLine) {
  const std::string stamp(modules::build_stamp());
  const fs::path scratch = test_support::make_scratch_folder("module-loader");
  std::ofstream(scratch / "fake.so") << "not a shared object\n";
  const struct {
    fs::path folder;
    const char* entry;
    std::string said;
  } cases[] = {
      {fake("none"), "mode13_test_entry",
       "--fake needs mode13's fake module: " + (fake("none") / "fake.so").string() +
           " is not installed"},
      {fake("needs_absent"), "mode13_test_entry",
       "--fake needs the fake libraries: libmode13-absent7 is not installed"},
      {fake("another_build"), "mode13_test_entry",
       "--fake cannot use " + (fake("another_build") / "fake.so").string() +
           ": it was built with another mode13 (mode13 0.0.0 another build, not " + stamp +
           "); reinstall mode13"},
      {fake("no_stamp"), "mode13_test_entry",
       "--fake cannot use " + (fake("no_stamp") / "fake.so").string() +
           ": it was built with another mode13 (no stamp, not " + stamp + "); reinstall mode13"},
      {fake("this_build"), "mode13_no_such_entry",
       "--fake cannot use " + (fake("this_build") / "fake.so").string() +
           ": it has no mode13_no_such_entry"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refusal(c.folder, c.entry), c.said) << c.folder;
  }
  const std::string not_elf = refusal(scratch);
  EXPECT_EQ(not_elf.rfind("--fake cannot load " + (scratch / "fake.so").string() + ": ", 0), 0u)
      << not_elf;
  EXPECT_EQ(not_elf.find('\n'), std::string::npos) << not_elf;
  fs::remove_all(scratch);
}

TEST(ModuleLoader, NamesTheDebianPackageOfALibrary) {
  const struct {
    const char* soname;
    const char* package;
  } cases[] = {
      {"libavformat.so.59", "libavformat59"},
      {"libswscale.so.6", "libswscale6"},
      {"libSDL2-2.0.so.0", "libsdl2-2.0-0"},
      {"libx264.so.164", "libx264-164"},
      {"libxcb-shm.so.0", "libxcb-shm0"},
      {"libjxl.so.0.7", "libjxl0.7"},
      {"libmode13-absent.so.7", "libmode13-absent7"},
      {"ld-linux.so", "ld-linux.so"},
  };
  for (const auto& c : cases) EXPECT_EQ(modules::package_of(c.soname), c.package) << c.soname;
}

}  // namespace
