// The built-in image's scroll text: well formed, and a tour of every command family.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "image/builtin_image.h"
#include "pc/machine.h"
#include "run/intro_run.h"
#include "support/keyed_run.h"

namespace {

struct ScriptEvents : pc::MachineObserver {
  void on_event(pc::Nanoseconds /*time*/, const hw::TraceEvent& event) override {
    if (event.name == "char") chars.push_back(std::get<std::int64_t>(event.items()[0].value));
    if (event.name == "command") {
      commands.emplace_back(std::get<std::string_view>(event.items()[0].value));
    }
  }
  std::vector<std::int64_t> chars;
  std::vector<std::string> commands;
};

TEST(BuiltinScript, RunsCommandsOfEveryFamilyAndShowsNoneAsText) {
  run::IntroRun intro(image::make_builtin_image());
  ScriptEvents events;
  intro.watch_machine(events);
  ASSERT_EQ(test_support::run_with_key_at(intro, 80.0), 0);  // one pass of the text (about 71 s)

  std::set<std::string> families;
  for (const std::string& c : events.commands) {
    ASSERT_GE(c.size(), 4u);
    EXPECT_EQ(c.front(), '[') << c;
    EXPECT_EQ(c.back(), ']') << c;  // every parameter given, none too many
    families.insert(c.substr(1, c[1] == 'M' ? 1 : 2));
  }
  for (const char* expected : {"Cc", "Cd", "M", "Pc", "Pr", "Sb", "Sw", "Tb", "Tc", "Td", "Tf",
                               "Tg", "Ti", "Tl", "Tm", "Tr", "Ts", "Tt", "Tw"}) {
    EXPECT_TRUE(families.contains(expected)) << expected;
  }
  // No bracket reached the screen: every command was read as one.
  EXPECT_GT(events.chars.size(), 500u);
  for (const std::int64_t c : events.chars) {
    EXPECT_NE(c, '[');
    EXPECT_NE(c, ']');
  }
}

}  // namespace
