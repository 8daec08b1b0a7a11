#pragma once
// The web page as scripts/web builds it into out/web, and a fixture for the tests that load it
// in Chromium: they skip, saying how to build it, when it is not there.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/scratch_folder.h"

namespace web_test {

inline const std::filesystem::path page_dir = std::filesystem::path(MODE13_SOURCE_DIR) / "out/web";

class BuiltPageTest : public test_support::ScratchFolderTest {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(page_dir / "index.html") ||
        !std::filesystem::exists(page_dir / "mode13.wasm")) {
      GTEST_SKIP() << "the web page is not built: scripts/web builds it into " << page_dir;
    }
    ScratchFolderTest::SetUp();
  }
};

}  // namespace web_test
