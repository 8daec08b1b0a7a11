// The web page in a browser: headless Chromium loads the built page (out/web, scripts/web) from
// a loopback server in its test mode and writes what the display showed at given moments; each
// must be the picture and palette mode13 render --snap-at writes for the same image and moment,
// on the text screen and in mode 13h alike, and a moment the run never reaches is reported as
// render reports it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "formats/png.h"
#include "image/test_card_image.h"
#include "support/loopback_server.h"
#include "support/mode13_command.h"
#include "web/base64.h"

namespace {

namespace fs = std::filesystem;

using test_support::CommandResult;

const fs::path page_dir = fs::path(MODE13_SOURCE_DIR) / "out" / "web";

// The text of <pre id="mode13-snapshots"> in the page's DOM as Chromium dumps it.
std::string snapshots_of(const std::string& dom) {
  const std::string open = "<pre id=\"mode13-snapshots\">";
  const std::size_t start = dom.find(open);
  if (start == std::string::npos) return {};
  const std::size_t end = dom.find("</pre>", start);
  return dom.substr(start + open.size(), end - start - open.size());
}

class WebPage : public test_support::ScratchFolderTest {
 protected:
  void SetUp() override {
    if (!fs::exists(page_dir / "index.html") || !fs::exists(page_dir / "mode13.wasm")) {
      GTEST_SKIP() << "the web page is not built: scripts/web builds it into " << page_dir;
    }
    ScratchFolderTest::SetUp();
  }

  // The page at `query` in headless Chromium, its DOM once the page has settled.
  std::string load(test_support::LoopbackServer& server, const std::string& query) {
    const char* chromium = std::getenv("MODE13_CHROMIUM");
    const test_support::BrowserTemporaryFolder temporary;
    std::string command = "TMPDIR=" + temporary.path().string() + " timeout 120 " +
                          (chromium ? chromium : "/usr/bin/chromium");
    // Chromium's sandbox does not run as root; elsewhere it stays on.
    if (geteuid() == 0) command += " --no-sandbox";
    command +=
        " --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
        " --disable-component-update --disable-sync --mute-audio --user-data-dir=" +
        (dir_ / "profile").string() + " --virtual-time-budget=60000 --dump-dom '" +
        server.url("index.html?" + query) + "' 2>" + (dir_ / "chromium.log").string();
    return test_support::run_shell(command).output;
  }
};

TEST_F(WebPage, TestModeShowsWhatRenderShowsAtEachMoment) {
  // The test card with the start transition that slides the text screen's characters right: at
  // 0.25 s it is mid-way on the text screen; at 2 s the picture is being wiped in, in mode 13h;
  // at 5 s the exit transition the keystroke at 3 s set off is fading it out. The run ends
  // at about 6.5 s, long before 900 s.
  std::vector<std::uint8_t> bytes = image::make_test_card_image();
  bytes[0x61A2] = 2;
  write("fixture/intro.bin", bytes);
  const CommandResult render = test_support::mode13(
      "render " + (dir_ / "fixture/intro.bin").string() +
      " --key-at 3 --snap-at 0.25,2,5,900 --out " + (dir_ / "render").string());
  ASSERT_EQ(render.code, 1) << render.output;  // 900 s is never reached

  test_support::LoopbackServer server({page_dir, dir_ / "fixture"});
  const std::string dom = load(server, "test&image=intro.bin&key-at=3&snap-at=0.25,2,5,900");
  const std::vector<std::string> lines = test_support::lines_of(snapshots_of(dom));
  ASSERT_EQ(lines.size(), 5u) << dom.substr(0, 2000) << test_support::slurp(dir_ / "chromium.log");

  const struct {
    const char* stem;
    int width;
    int height;
  } moments[] = {
      {"at-000250000us", 720, 400}, {"at-002000000us", 320, 200}, {"at-005000000us", 320, 200}};
  for (std::size_t i = 0; i < std::size(moments); ++i) {
    std::istringstream line(lines[i]);
    std::string stem, pixels, palette;
    int width = 0, height = 0;
    line >> stem >> width >> height >> pixels >> palette;
    EXPECT_EQ(stem, moments[i].stem);
    EXPECT_EQ(width, moments[i].width) << stem;
    EXPECT_EQ(height, moments[i].height) << stem;
    const view::IndexedImage png =
        formats::read_indexed_png(dir_ / "render" / (std::string(moments[i].stem) + ".png"));
    EXPECT_EQ(png.width, width);
    EXPECT_EQ(png.height, height);
    EXPECT_TRUE(web_test::from_base64(pixels) == png.pixels) << stem << ": the indices differ";
    const std::vector<std::uint8_t> rgb = web_test::from_base64(palette);
    ASSERT_EQ(rgb.size(), 768u) << stem;
    EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), png.palette.front().begin()))
        << stem << ": the palette differs";
  }
  // The moment never reached, in render's words.
  const std::string render_says = "mode13 render: ";
  const std::size_t said = render.output.find(render_says + "the run ended at");
  ASSERT_NE(said, std::string::npos) << render.output;
  const std::string message = render.output.substr(
      said + render_says.size(), render.output.find('\n', said) - said - render_says.size());
  EXPECT_EQ(lines[3], "error " + message);
  EXPECT_EQ(lines[4], "done");
  // The page came from the server, its module and the image beside it.
  const std::vector<std::string> asked = server.requests();
  for (const char* file : {"mode13.js", "mode13.wasm", "intro.bin"}) {
    EXPECT_NE(std::find(asked.begin(), asked.end(), file), asked.end()) << file;
  }
}

// The test mode's digest of a WAV file's samples: 64-bit FNV-1a over the bytes of its data chunk
// (f32, little-endian), and how many samples.
std::string sound_line(const fs::path& wav) {
  const std::string b = test_support::slurp(wav);
  const auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
      v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(k)]);
    return v;
  };
  for (std::size_t at = 12; at + 8 <= b.size();) {
    const std::uint32_t size = u32(at + 4);
    if (b.compare(at, 4, "data") == 0) {
      std::uint64_t h = 14'695'981'039'346'656'037u;
      for (std::size_t i = at + 8; i < at + 8 + size; ++i) {
        h = (h ^ static_cast<unsigned char>(b[i])) * 1'099'511'628'211u;
      }
      char text[64];
      std::snprintf(text, sizeof text, "sound %u %016llx", size / 4,
                    static_cast<unsigned long long>(h));
      return text;
    }
    at += 8 + size + (size & 1);
  }
  return "no data chunk";
}

TEST_F(WebPage, TestModeSoundsWhatRenderWritesThroughEachSpeaker) {
  // The built-in intro to a key at 2 s, through a model, and through steps to the next model at
  // the retraces from given moments: the page's samples, compiled to WebAssembly, are render's
  // to the bit. Not the older filtered band, which works its coefficients out with the host's
  // sine and cosine as it always has, and so differs in the last bits where the page's maths
  // library and the program's differ.
  test_support::LoopbackServer server({page_dir});
  const struct {
    const char* speaker;
    const char* steps;
  } cases[] = {
      {"cone", ""}, {"cone", "1,1.5"}, {"piezo-v1", "1"}, {"lineout", ""}, {"raw", "0.5,1.5"}};
  for (const auto& c : cases) {
    const std::string speaker = c.speaker;
    const std::string steps = c.steps;
    const std::string step_options = steps.empty() ? "" : " --speaker-step-at " + steps;
    const CommandResult render =
        test_support::mode13("render --key-at 2 --wav-format f32 --speaker " + speaker +
                             step_options + " --wav " + (dir_ / "render.wav").string());
    ASSERT_EQ(render.code, 0) << render.output;
    const std::string query =
        "test&key-at=2&speaker=" + speaker + (steps.empty() ? "" : "&speaker-step-at=" + steps);
    const std::vector<std::string> lines =
        test_support::lines_of(snapshots_of(load(server, query)));
    ASSERT_EQ(lines.size(), 2u) << query << ": " << test_support::slurp(dir_ / "chromium.log");
    EXPECT_EQ(lines[0], sound_line(dir_ / "render.wav")) << query;
    EXPECT_EQ(lines[1], "done");
  }
  // A model the page does not know is said, with the ones it knows.
  const std::vector<std::string> lines =
      test_support::lines_of(snapshots_of(load(server, "test&speaker=loud")));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0],
            "error speaker: \"loud\" is not a speaker model (raw, cone, piezo, lineout, filtered)");
}

}  // namespace
