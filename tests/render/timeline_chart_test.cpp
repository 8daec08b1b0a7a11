// The timeline chart of a run (mode13 info --timeline) held against the trace of the same run
// (mode13 render --trace, the same image and key): every command, transition, note, rest, music
// switch, [END] and keystroke the trace tells is drawn where the chart's own axis puts its
// moment; the SVG is well-formed XML (libxml2), no label covers another, the PNG is the same
// chart, and Chromium draws the SVG.

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/mode13_command.h"
#include "support/scratch_folder.h"
#include "support/svg_chart.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test_support::SvgChart;
using test_support::SvgGroup;

const fs::path fixture = fs::path(MODE13_SOURCE_DIR) / "tests/render/timeline_fixture/intro.toml";
const fs::path demo = fs::path(MODE13_SOURCE_DIR) / "assets/demo/intro.toml";

// One run of a manifest's image with a keystroke at `key_at`, as the user has it: its trace
// from mode13 render, and its timeline from mode13 info, as SVG and as PNG.
struct ChartedRun {
  ChartedRun(const fs::path& dir, const fs::path& manifest, double key_at) {
    const std::string key = fmt::format(" --key-at {}", key_at);
    const test_support::CommandResult built =
        test_support::mode13("build " + manifest.string() + " -o " + (dir / "intro.bin").string());
    EXPECT_EQ(built.code, 0) << built.output;
    const test_support::CommandResult rendered =
        test_support::mode13("render " + (dir / "intro.bin").string() + key + " --trace " +
                             (dir / "trace.jsonl").string());
    EXPECT_EQ(rendered.code, 0) << rendered.output;
    for (const char* chart : {"timeline.svg", "timeline.png"}) {
      const test_support::CommandResult drawn = test_support::mode13(
          "info " + manifest.string() + key + " --timeline " + (dir / chart).string());
      EXPECT_EQ(drawn.code, 0) << drawn.output;
      EXPECT_NE(drawn.output.find(std::string("timeline: ") + (dir / chart).string()),
                std::string::npos)
          << drawn.output;
    }
    svg = test_support::slurp(dir / "timeline.svg");
    std::istringstream lines(test_support::slurp(dir / "trace.jsonl"));
    for (std::string line; std::getline(lines, line);) trace.push_back(json::parse(line));
  }

  std::vector<json> events(const std::string& name) const {
    std::vector<json> found;
    for (const json& e : trace) {
      if (e.at("ev") == name) found.push_back(e);
    }
    return found;
  }

  std::vector<json> trace;
  std::string svg;
};

double seconds_of(const json& event) {
  return event.at("t").get<double>() / 1e6;
}

// The x of a group's first shape (its mark), and of that shape's right edge.
double mark_x(const SvgGroup& g) {
  return g.shapes.front().x;
}
double mark_right(const SvgGroup& g) {
  return g.shapes.front().x + g.shapes.front().width;
}

// Takes from `groups` the first that `fits` and whose mark is within a pixel of `x`; false when
// there is none.
bool take(std::vector<const SvgGroup*>& groups, double x,
          const std::function<bool(const SvgGroup&)>& fits) {
  const auto found = std::ranges::find_if(groups, [&](const SvgGroup* g) {
    return !g->shapes.empty() && std::abs(mark_x(*g) - x) <= 1.0 && fits(*g);
  });
  if (found == groups.end()) return false;
  groups.erase(found);
  return true;
}

class TimelineChart : public test_support::ScratchFolderTest {};

TEST_F(TimelineChart, EveryEventOfTheTraceIsDrawnAtItsTime) {
  const ChartedRun run(dir_, fixture, 9.0);
  const SvgChart chart = test_support::read_svg_chart(run.svg);
  EXPECT_EQ(chart.view_box, fmt::format("0 0 {} {}", chart.width, chart.height));

  std::vector<const SvgGroup*> commands = chart.of_kind("command");
  const std::vector<json> traced_commands = run.events("command");
  ASSERT_GE(traced_commands.size(), 30u);  // the script runs three times and more before the key
  for (const json& e : traced_commands) {
    const std::string text = e.at("text");
    EXPECT_TRUE(take(commands, chart.x_of(seconds_of(e)),
                     [&](const SvgGroup& g) { return g.title.starts_with(text + " at "); }))
        << text << " at " << seconds_of(e) << " s";
  }
  EXPECT_TRUE(commands.empty()) << commands.size() << " commands drawn that the trace has not";

  // Each transition from its begin to its end.
  std::vector<const SvgGroup*> transitions = chart.of_kind("transition");
  std::vector<std::string> tables;
  for (const json& begin : run.events("transition")) {
    if (begin.at("phase") != "begin") continue;
    const std::string label =
        begin.at("table").get<std::string>() + ": " + begin.at("entry").get<std::string>();
    tables.push_back(begin.at("table"));
    double end_s = -1;
    for (const json& end : run.events("transition")) {
      if (end.at("phase") == "end" && end.at("table") == begin.at("table")) end_s = seconds_of(end);
    }
    ASSERT_GE(end_s, 0) << label;
    EXPECT_TRUE(take(transitions, chart.x_of(seconds_of(begin)), [&](const SvgGroup& g) {
      return g.title.starts_with(label + ",") && std::abs(mark_right(g) - chart.x_of(end_s)) <= 1.0;
    })) << label;
  }
  EXPECT_EQ(tables, (std::vector<std::string>{"start", "picture", "exit"}));
  EXPECT_TRUE(transitions.empty());

  // Each note at its time and its pitch: a higher note higher up, the same note level.
  std::vector<const SvgGroup*> notes = chart.of_kind("note");
  std::vector<std::pair<std::int64_t, double>> pitches;  // hz, y
  const std::vector<json> traced_notes = run.events("note");
  ASSERT_GE(traced_notes.size(), 30u);
  for (const json& e : traced_notes) {
    const std::int64_t hz = e.at("hz");
    const SvgGroup* drawn = nullptr;
    EXPECT_TRUE(take(notes, chart.x_of(seconds_of(e)),
                     [&](const SvgGroup& g) {
                       if (g.title.find(fmt::format(" {} Hz,", hz)) == std::string::npos)
                         return false;
                       drawn = &g;
                       return true;
                     }))
        << hz << " Hz at " << seconds_of(e) << " s";
    if (drawn != nullptr) pitches.emplace_back(hz, drawn->shapes.front().y);
  }
  EXPECT_TRUE(notes.empty());
  std::ranges::sort(pitches);
  for (std::size_t k = 1; k < pitches.size(); ++k) {
    if (pitches[k].first == pitches[k - 1].first) {
      EXPECT_EQ(pitches[k].second, pitches[k - 1].second) << pitches[k].first << " Hz";
    } else if (pitches[k].first > pitches[k - 1].first * 103 / 100) {  // a semitone up
      EXPECT_LT(pitches[k].second, pitches[k - 1].second) << pitches[k].first << " Hz";
    }
  }

  std::vector<const SvgGroup*> rests = chart.of_kind("rest");
  for (const json& e : run.events("rest")) {
    EXPECT_TRUE(take(rests, chart.x_of(seconds_of(e)), [](const SvgGroup&) { return true; }))
        << "rest at " << seconds_of(e) << " s";
  }
  EXPECT_TRUE(rests.empty());

  // The music switch: what the image starts with, then each M command's.
  std::vector<const SvgGroup*> music = chart.of_kind("music");
  EXPECT_TRUE(take(music, chart.x_of(0),
                   [](const SvgGroup& g) { return g.title.starts_with("music on at"); }));
  for (const json& e : run.events("music")) {
    const int value = e.at("value");
    const std::string label = value == 0 ? "music off" : value == 2 ? "restart" : "music on";
    EXPECT_TRUE(take(music, chart.x_of(seconds_of(e)),
                     [&](const SvgGroup& g) { return g.title.starts_with(label + " at"); }))
        << label << " at " << seconds_of(e) << " s";
  }
  EXPECT_TRUE(music.empty());

  // The script has no space of its own: each space the scroller takes is the [END] restarting it.
  std::vector<const SvgGroup*> ends = chart.of_kind("script_end");
  std::size_t wraps = 0;
  for (const json& e : run.events("char")) {
    if (e.at("code") != 32) continue;
    ++wraps;
    EXPECT_TRUE(take(ends, chart.x_of(seconds_of(e)), [](const SvgGroup&) { return true; }))
        << "[END] at " << seconds_of(e) << " s";
  }
  EXPECT_GE(wraps, 3u);
  EXPECT_TRUE(ends.empty());

  std::vector<const SvgGroup*> keys = chart.of_kind("key");
  for (const json& e : run.events("key_press")) {
    EXPECT_TRUE(take(keys, chart.x_of(seconds_of(e)), [](const SvgGroup&) { return true; }));
  }
  EXPECT_TRUE(keys.empty());
  ASSERT_EQ(chart.of_kind("end").size(), 1u);
  EXPECT_NEAR(mark_x(*chart.of_kind("end").front()), chart.x_of(seconds_of(run.trace.back())), 1.0);
}

TEST_F(TimelineChart, CyclingAndWaitsSpanWhatTheCommandsSet) {
  const ChartedRun run(dir_, fixture, 9.0);
  const SvgChart chart = test_support::read_svg_chart(run.svg);
  std::vector<double> switched_on_1, switched_off_0, waits_50;
  for (const json& e : run.events("command")) {
    const std::string text = e.at("text");
    if (text.starts_with("[Cc,1,")) switched_on_1.push_back(seconds_of(e));
    if (text == "[Cd,0,2]") switched_off_0.push_back(seconds_of(e));
    if (text == "[Sw,50]") waits_50.push_back(seconds_of(e));
  }
  ASSERT_FALSE(switched_on_1.empty());
  ASSERT_FALSE(switched_off_0.empty());
  std::vector<const SvgGroup*> range_0, range_1;
  for (const SvgGroup* g : chart.of_kind("cycling")) {
    if (g->title.starts_with("range 0: 32-47 up, delay 2,")) range_0.push_back(g);
    if (g->title.starts_with("range 1: 48-63 down, delay 3,")) range_1.push_back(g);
  }
  // Range 0 turns from the start until the first [Cd,0,2]; no command turns it on again.
  ASSERT_EQ(range_0.size(), 1u);
  EXPECT_NEAR(mark_x(*range_0.front()), chart.x_of(0), 1.0);
  EXPECT_NEAR(mark_right(*range_0.front()), chart.x_of(switched_off_0.front()), 1.0);
  // Range 1 from the first [Cc,1,...] until [Cl,1,60] changes it, and so on each pass.
  ASSERT_FALSE(range_1.empty());
  EXPECT_NEAR(mark_x(*range_1.front()), chart.x_of(switched_on_1.front()), 1.0);

  // A wait of 50 hundredths ends at its command and waits for 10 changes of the BIOS tick count:
  // more than 9 ticks, at most 10 and the frame pass it began in.
  std::vector<const SvgGroup*> waits;
  for (const SvgGroup* g : chart.of_kind("wait")) {
    if (g->title.starts_with("wait 0.50 s,")) waits.push_back(g);
  }
  ASSERT_EQ(waits.size(), waits_50.size());
  for (std::size_t k = 0; k < waits.size(); ++k) {
    EXPECT_NEAR(mark_right(*waits[k]), chart.x_of(waits_50[k]), 1.0) << k;
    const double seconds = waits[k]->shapes.front().width / chart.scale;
    const double tick = 65536.0 / 1193182.0;  // the BIOS tick: the PIT's counter 0 run down
    EXPECT_GT(seconds, 9 * tick) << k;
    EXPECT_LT(seconds, 10 * tick + 2 / 70.086) << k;
  }
  EXPECT_EQ(chart.of_kind("screen_off").size(), waits_50.size());
}

// Every label's cell box, from its text element: left, top, right, bottom.
std::vector<std::array<double, 4>> label_boxes(const SvgChart& chart) {
  std::vector<std::array<double, 4>> boxes;
  for (const SvgGroup& g : chart.groups) {
    for (const auto& s : g.shapes) {
      if (s.element != "text") continue;
      EXPECT_DOUBLE_EQ(s.width, 8.0 * static_cast<double>(s.text.size())) << s.text;
      boxes.push_back({s.x, s.y - 11, s.x + s.width, s.y - 11 + 14});
    }
  }
  return boxes;
}

TEST_F(TimelineChart, NoLabelCoversAnother) {
  for (const auto& [name, manifest, key_at] :
       {std::tuple{"fixture", fixture, 9.0}, std::tuple{"built-in image", demo, 120.0}}) {
    const ChartedRun run(dir_, manifest, key_at);
    const SvgChart chart = test_support::read_svg_chart(run.svg);
    const auto boxes = label_boxes(chart);
    ASSERT_GT(boxes.size(), 40u) << name;
    std::size_t overlaps = 0;
    for (std::size_t a = 0; a < boxes.size(); ++a) {
      for (std::size_t b = a + 1; b < boxes.size(); ++b) {
        const bool apart = boxes[a][2] <= boxes[b][0] || boxes[b][2] <= boxes[a][0] ||
                           boxes[a][3] <= boxes[b][1] || boxes[b][3] <= boxes[a][1];
        if (!apart && ++overlaps <= 5) {
          ADD_FAILURE() << name << ": a label at " << boxes[a][0] << "," << boxes[a][1]
                        << " covers one at " << boxes[b][0] << "," << boxes[b][1];
        }
      }
      EXPECT_LE(boxes[a][2], chart.width) << name;
      EXPECT_LE(boxes[a][3], chart.height) << name;
    }
    EXPECT_EQ(overlaps, 0u) << name;
    // A two-minute intro is one chart at 20 pixels a second.
    if (key_at > 100) {
      EXPECT_NEAR(chart.scale, 20.0, 1e-9) << name;
    }
  }
}

// A PNG read into 8-bit RGB whatever its kind.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  std::array<std::uint8_t, 3> at(int x, int y) const {
    const std::size_t k = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(x));
    return {rgb[k], rgb[k + 1], rgb[k + 2]};
  }
};

Picture read_png(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture picture;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  image.format = PNG_FORMAT_RGB;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return {};
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  return picture;
}

std::array<std::uint8_t, 3> colour_of(const std::string& hex) {
  const auto value = std::stoul(hex.substr(1), nullptr, 16);
  return {static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value)};
}

TEST_F(TimelineChart, ThePngIsTheSameChartDrawnInPixels) {
  const ChartedRun run(dir_, fixture, 9.0);
  const SvgChart chart = test_support::read_svg_chart(run.svg);
  const Picture png = read_png(dir_ / "timeline.png");
  ASSERT_EQ(png.width, chart.width);
  ASSERT_EQ(png.height, chart.height);
  // Each box of a note, a transition, a cycling range and a wait is in the PNG where the SVG
  // has it, in its colour.
  std::size_t boxes = 0;
  for (const SvgGroup& g : chart.groups) {
    if (g.kind != "note" && g.kind != "transition" && g.kind != "cycling" && g.kind != "wait") {
      continue;
    }
    const auto& box = g.shapes.front();
    const int x = static_cast<int>(std::lround(box.x));
    const int y = static_cast<int>(std::lround(box.y + box.height / 2));
    EXPECT_EQ(png.at(x, y), colour_of(box.colour)) << g.kind << ": " << g.title;
    ++boxes;
  }
  EXPECT_GT(boxes, 50u);
  // And each label's first character has pixels of the label's colour in its cell.
  for (const SvgGroup* g : chart.of_kind("command")) {
    const auto& label = g->shapes.back();
    ASSERT_EQ(label.element, "text");
    std::size_t inked = 0;
    for (int dy = 0; dy < 14; ++dy) {
      for (int dx = 0; dx < 8; ++dx) {
        inked +=
            png.at(static_cast<int>(std::lround(label.x)) + dx,
                   static_cast<int>(std::lround(label.y - 11)) + dy) == colour_of(label.colour);
      }
    }
    EXPECT_GE(inked, 8u) << label.text;  // "[" is a bracket of a dozen pixels
  }
}

TEST_F(TimelineChart, ChromiumDrawsTheSvg) {
  const ChartedRun run(dir_, fixture, 9.0);
  const SvgChart chart = test_support::read_svg_chart(run.svg);
  const fs::path svg = dir_ / "timeline.svg";
  const test_support::BrowserTemporaryFolder temporary;
  const char* chromium = std::getenv("MODE13_CHROMIUM");
  std::string command = "TMPDIR=" + temporary.path().string() + " timeout 120 " +
                        (chromium != nullptr ? chromium : "/usr/bin/chromium");
  if (geteuid() == 0) command += " --no-sandbox";  // Chromium's sandbox does not run as root
  command += fmt::format(
      " --headless --disable-gpu --no-first-run --disable-background-networking "
      "--disable-component-update --disable-sync --hide-scrollbars --user-data-dir={} "
      "--window-size={},{} --screenshot={} file://{} 2>{}",
      (dir_ / "profile").string(), chart.width, chart.height, (dir_ / "shot.png").string(),
      svg.string(), (dir_ / "chromium.log").string());
  test_support::run_shell(command);
  const Picture shot = read_png(dir_ / "shot.png");
  ASSERT_EQ(shot.width, chart.width) << test_support::slurp(dir_ / "chromium.log");
  ASSERT_EQ(shot.height, chart.height);
  // Not blank: a good part of it is drawn, the notes' colour among it where the notes are.
  std::size_t drawn = 0;
  for (std::size_t k = 0; k + 2 < shot.rgb.size(); k += 3) {
    drawn += shot.rgb[k] != 255 || shot.rgb[k + 1] != 255 || shot.rgb[k + 2] != 255;
  }
  EXPECT_GT(drawn, shot.rgb.size() / 3 / 10);
  std::size_t notes_seen = 0;
  const auto notes = chart.of_kind("note");
  for (const SvgGroup* g : notes) {
    const auto& box = g->shapes.front();
    const auto pixel =
        shot.at(static_cast<int>(box.x + box.width / 2), static_cast<int>(box.y + box.height / 2));
    const auto want = colour_of(box.colour);
    bool near = true;
    for (int c = 0; c < 3; ++c) near = near && std::abs(pixel[c] - want[c]) <= 8;
    notes_seen += near;
  }
  EXPECT_GE(notes_seen, notes.size() * 9 / 10);
}

}  // namespace
