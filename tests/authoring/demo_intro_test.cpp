// The built-in demo intro: built from assets/demo, sound to check, unpacked and built back to the
// same bytes, and showing every family of commands.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "authoring/build_image.h"
#include "authoring/check_rules.h"
#include "authoring/image_info.h"
#include "authoring/unpack_image.h"
#include "image/builtin_image.h"
#include "image/intro_image.h"

namespace {

using authoring::Bytes;

const std::filesystem::path demo_dir = std::filesystem::path(MODE13_SOURCE_DIR) / "assets/demo";

Bytes built(const std::string& manifest_name, const Bytes& manifest,
            const authoring::Sources& sources) {
  return authoring::build_image(
             manifest_name,
             std::string_view(reinterpret_cast<const char*>(manifest.data()), manifest.size()),
             sources)
      .image;
}

TEST(DemoIntro, TheBuiltInImageIsItsSourcesBuilt) {
  std::ifstream in(demo_dir / "intro.toml", std::ios::binary);
  const Bytes manifest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(manifest.empty());
  EXPECT_TRUE(built("intro.toml", manifest, authoring::FolderSources(demo_dir)) ==
              image::make_builtin_image());
}

TEST(DemoIntro, ChecksSound) {
  EXPECT_TRUE(authoring::check_image(image::make_builtin_image()).empty());
}

TEST(DemoIntro, UnpacksToSourcesThatBuildTheSameBytes) {
  const Bytes demo = image::make_builtin_image();
  const authoring::FileSet files = authoring::unpack_image(demo);
  EXPECT_FALSE(files.contains("other-bytes.bin"));  // the sources hold all of it
  EXPECT_TRUE(files.contains("song.mml"));
  EXPECT_TRUE(built(authoring::unpacked_manifest_name, files.at(authoring::unpacked_manifest_name),
                    authoring::MemorySources(files)) == demo);
}

TEST(DemoIntro, ShowsEveryFamilyOfCommands) {
  const Bytes demo = image::make_builtin_image();
  std::set<std::string> seen;
  std::set<unsigned> fonts;
  std::set<unsigned> patterns;
  std::set<unsigned> speeds;
  std::set<unsigned> music;
  for (const authoring::ScriptCommand& c : authoring::first_pass_commands(demo)) {
    const std::string name =
        c.family == 'M' ? "M"
                        : std::string{static_cast<char>(c.family), static_cast<char>(c.sub_letter)};
    seen.insert(name);
    if (name == "Tf") fonts.insert(c.values[0]);
    if (name == "Ti" || name == "Tg") patterns.insert(c.values[0]);
    if (name == "Ts") speeds.insert(c.values[0]);
    if (name == "M") music.insert(c.values[0]);
  }
  for (const char* command : {"Cc", "Cd", "M",  "Pc", "Pr", "Tf", "Td", "Ts", "Tc", "Ti",
                              "Tg", "Tw", "Tl", "Tr", "Tt", "Tb", "Tm", "Tv", "Sb", "Sw"}) {
    EXPECT_TRUE(seen.contains(command)) << command;
  }
  EXPECT_EQ(fonts, (std::set<unsigned>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_GE(patterns.size(), 3u);
  EXPECT_GE(speeds.size(), 3u);
  EXPECT_EQ(music, (std::set<unsigned>{0, 1, 2}));
  // Fonts 3 to 7 are custom, the transitions are not the plain ones, and the song plays.
  const image::IntroImage image(
      image::IntroImage::Bytes(const_cast<std::uint8_t*>(demo.data()), image::image_size), 0);
  for (std::size_t n = 3; n < 8; ++n) EXPECT_EQ(image.system_font_selectors()[n], 0) << n;
  EXPECT_NE(image.start_transition(), 0);
  EXPECT_NE(image.picture_transition(), 0);
  EXPECT_NE(image.exit_transition(), 0);
  EXPECT_GT(image.song_event_count(), 0);
  EXPECT_EQ(image.music_switch(), 1);
}

}  // namespace
