// The web page with sound, played in real time in a Chromium window on the tests' X server:
// the emulated clock keeps to the wall clock. The page's ?stats lines, logged once a second,
// give the emulated clock at the newest retrace run ("virtual") and performance.now() ("wall"),
// both in seconds, and the samples the worklet has sounded ("played"). This test is about
// real-time pacing, so it runs on the wall clock: for seven seconds, as short as holds 2 %.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_server.h"
#include "support/x_server.h"
#include "web/built_page.h"
#include "web/devtools_browser.h"

namespace {

using nlohmann::json;

// The ?stats lines in the browser's log: [...:CONSOLE(n)] "mode13 stats {...}", source: ...
std::vector<json> stats_lines(const std::string& log) {
  std::vector<json> lines;
  const std::string open = "\"mode13 stats ";
  for (const std::string& line : test_support::lines_of(log)) {
    const std::size_t start = line.find(open);
    const std::size_t end = line.rfind("\", source:");
    if (start == std::string::npos || end == std::string::npos || end < start) continue;
    lines.push_back(json::parse(line.substr(start + open.size(), end - start - open.size())));
  }
  return lines;
}

// The least-squares slope of `y` over `x`.
double slope(const std::vector<double>& x, const std::vector<double>& y) {
  const double n = static_cast<double>(x.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    sx += x[i];
    sy += y[i];
    sxx += x[i] * x[i];
    sxy += x[i] * y[i];
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

using PagePacing = web_test::BuiltPageTest;

TEST_F(PagePacing, WithSoundTheEmulatedClockKeepsToTheWallClock) {
  const test_support::XServer& x = test_support::XServer::get();
  if (!x.available()) GTEST_SKIP() << x.why_not();
  test_support::LoopbackServer server({web_test::page_dir});
  const std::filesystem::path log = dir_ / "chromium.log";
  std::vector<json> lines;
  {
    web_test::DevToolsBrowser browser(dir_ / "profile", log,
                                      {x.display(), "1000,860", "no-user-gesture-required"});
    browser.open(server.url("index.html?stats"));
    ASSERT_TRUE(browser.wait_until("window.mode13Stats && window.mode13Stats.wall >= 8"))
        << test_support::slurp(log);
    // The line the page has logged reaches the log a moment later.
    for (int i = 0; i < 100 && lines.size() < 8; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      lines = stats_lines(test_support::slurp(log));
    }
  }
  ASSERT_GE(lines.size(), 8u) << test_support::slurp(log);
  // The first line, a second in, holds the lead the run takes over the sound at its start.
  std::vector<double> wall, emulated, heard;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    wall.push_back(lines[i].at("wall").get<double>());
    emulated.push_back(lines[i].at("virtual").get<double>());
    heard.push_back(lines[i].at("played").get<double>() / 48'000);
  }
  const std::string seen = json(lines).dump();
  EXPECT_EQ(lines.back().at("rate"), 48'000) << "the worklet never ran: " << seen;
  // The audio clock ran and the run's samples sounded on it.
  EXPECT_GT(slope(wall, heard), 0.95) << seen;
  EXPECT_NEAR(slope(wall, emulated), 1.0, 0.02) << seen;
}

}  // namespace
