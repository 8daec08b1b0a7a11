// `mode13` with no command plays: the arguments get "play" in front unless they name a command.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/play_command.h"

namespace {

using Args = std::vector<std::string>;

TEST(DefaultCommand, PlayUnlessACommandOrTopLevelHelpIsNamed) {
  const Args commands{"play", "render", "check"};
  const struct {
    Args given;
    Args parsed;
  } cases[] = {
      {{}, {"play"}},
      {{"intro.bin"}, {"play", "intro.bin"}},
      {{"--fullscreen", "intro.bin"}, {"play", "--fullscreen", "intro.bin"}},
      {{"play", "intro.bin"}, {"play", "intro.bin"}},
      {{"render", "--out", "d"}, {"render", "--out", "d"}},
      {{"check", "x.bin"}, {"check", "x.bin"}},
      {{"--help"}, {"--help"}},
      {{"-h"}, {"-h"}},
      {{"--version"}, {"--version"}},
      // A file named like a command is still the command; ./render plays the file.
      {{"./render"}, {"play", "./render"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(app::with_default_command(c.given, commands), c.parsed)
        << (c.given.empty() ? "(nothing)" : c.given.front());
  }
}

}  // namespace
