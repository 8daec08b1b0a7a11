// A machine powered on again by reset runs an image exactly as a machine just made: the same
// trace, the same snapshots and the same WAV file, after another image's run has left behind
// its conventional memory (the tick count, the keyboard buffer, the vectors it set), video
// memory, the DAC, the timer and speaker, a key and an alarm still to come, and a clock near
// the time limit. The runs are the image-run fuzz target's own (fuzz/image_run.h), which keeps
// one machine for all its inputs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "image_input.h"
#include "image_run.h"
#include "support/scratch_folder.h"

namespace {

using Files = std::map<std::string, std::string>;

Files files_of(const std::filesystem::path& folder) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = test_support::slurp(entry.path());
  }
  return files;
}

class MachineReset : public test_support::ScratchFolderTest {};

TEST_F(MachineReset, ARunAfterAnotherIsTheRunOfAFreshMachine) {
  // Each before-run ends at the time limit with its key still to come; the after-run is the
  // built-in intro with its music and scroller, but the start transition's palette fade and the
  // instant picture transition, so that frame passes come within the run: a key at 1.5 s, a
  // snapshot after frame pass 3 and one at 0.25 s, and the cone speaker as f32 samples.
  const fuzz::ImageRunHead after{1 | 4 | 8, 192, 3, 32};
  std::vector<std::uint8_t> image = fuzz::cached_base(fuzz::Base::builtin);
  const image::IntroImage fields(image::IntroImage::Bytes(image.data(), image::image_size),
                                 pc::Machine::image_segment);
  fields.start_transition() = 1;
  fields.picture_transition() = 0;
  const struct {
    fuzz::Base base;
    fuzz::ImageRunHead head;
  } befores[] = {
      {fuzz::Base::test_card, {2, 0xFF, 7, 0xF0}},
      {fuzz::Base::builtin, {1 | 0x10, 0xFF, 100, 0x80}},  // the piezo
  };

  const std::filesystem::path fresh_dir = dir_ / "fresh";
  std::filesystem::create_directories(fresh_dir);
  std::ostringstream fresh_trace;
  run::IntroRun fresh(image);
  fuzz::run_image(image, after, fresh_dir, fresh, fresh_trace);
  const Files fresh_files = files_of(fresh_dir);
  ASSERT_EQ(fresh_files.size(), 3u);  // the WAV file and the two snapshots
  ASSERT_GT(fresh_trace.str().size(), 1000u);

  for (const auto& before : befores) {
    SCOPED_TRACE("after a run of base " + std::to_string(static_cast<int>(before.base)));
    const std::filesystem::path used_dir = dir_ / "used";
    std::filesystem::remove_all(used_dir);
    std::filesystem::create_directories(used_dir);
    run::IntroRun used(image);
    std::ostringstream ignored;
    fuzz::run_image(fuzz::cached_base(before.base), before.head, used_dir, used, ignored);
    std::filesystem::remove_all(used_dir);
    std::filesystem::create_directories(used_dir);
    // Left pending, for the next reset to drop: a key, an alarm and a time limit within the
    // next run's time (the run above ended past them, so they are set on a machine reset).
    used.machine().reset();
    used.machine().schedule_key(pc::timing::from_seconds(0.5));
    used.machine().set_alarm(pc::timing::from_seconds(0.7));
    used.machine().set_time_limit(pc::timing::from_seconds(1.0));

    std::ostringstream used_trace;
    fuzz::run_image(image, after, used_dir, used, used_trace);
    EXPECT_EQ(used.now(), fresh.now());
    const pc::Machine& u = used.machine();
    const pc::Machine& f = fresh.machine();
    EXPECT_EQ(used_trace.str(), fresh_trace.str());
    // The machine itself: every byte of its address space, video memory and the DAC.
    std::uint32_t linear = 0;
    while (linear < 0x100000 && u.memory_byte(linear) == f.memory_byte(linear)) ++linear;
    EXPECT_EQ(linear, 0x100000u) << "memory differs there";
    EXPECT_TRUE(std::ranges::equal(u.vga().video_memory(), f.vga().video_memory()));
    for (int i = 0; i < 256; ++i) {
      const auto index = static_cast<std::uint8_t>(i);
      EXPECT_EQ(u.vga().dac().entry(index), f.vga().dac().entry(index)) << "entry " << i;
    }
    const Files used_files = files_of(used_dir);
    ASSERT_EQ(used_files.size(), fresh_files.size());
    for (const auto& [name, bytes] : fresh_files) {
      ASSERT_TRUE(used_files.contains(name)) << name;
      EXPECT_TRUE(used_files.at(name) == bytes) << name << " differs";
    }
  }
}

}  // namespace
