// The timeline recorder, fed events as a run reports them, over an image that the test changes
// between events as the run's commands would.

#include "render/timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fresh_image.h"

namespace {

using pc::Nanoseconds;

// Event times are nanosecond counts, so 501 * ms stands for 501,000,000.
constexpr Nanoseconds ms = 1'000'000;

struct Step {
  Nanoseconds at;
  std::string name;
  std::string text;  // a command's text
};

// Only a command carries its text. A "frame" or "note" step becomes a bare event, so the recorder
// has to place it by name and time alone.
hw::TraceEvent event_of(const Step& step) {
  hw::TraceEvent event(step.name);
  if (step.name == "command") event.add("text", step.text);
  return event;
}

class TimelineRecorderTest : public ::testing::Test {
 protected:
  // Each call makes a new view over the same bytes_, so a write through one temporary is seen by
  // the view a recorder already holds. Resizing bytes_ while a recorder lives would break that
  // link.
  image::IntroImage image() { return {image::IntroImage::Bytes(bytes_.data(), bytes_.size()), 0}; }

  std::vector<std::uint8_t> bytes_ = test_support::fresh_image();
};

// A wait ends when its command is reported and begins at the frame pass or command before it. Its
// label comes from the parameter, in hundredths of a second, and not from the measured span:
// "[Sw,3x9]" reads as 3 and gives "wait 0.03 s" although the span lasts 1 ms.
TEST_F(TimelineRecorderTest, AWaitRunsFromTheStepBeforeItsCommandAndABlankFromOffToOn) {
  struct Span {
    Nanoseconds begin;
    Nanoseconds end;
    std::string label;
    // Lets EXPECT_EQ compare whole vectors, so a missing, extra or misordered span fails too.
    bool operator==(const Span&) const = default;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    Nanoseconds end;
    std::vector<Span> waits;
  };
  // In the blanking case the span opens at 10 ms, the 256 at 20 ms neither closes it nor opens a
  // second, the 1 at 30 ms closes it, and the 1 at 40 ms finds nothing open.
  const std::vector<Case> cases = {
      {"after a frame pass",
       {{1 * ms, "frame", {}}, {501 * ms, "command", "[Sw,50]"}},
       600 * ms,
       {{1 * ms, 501 * ms, "wait 0.50 s"}}},
      {"after a command of the same pass",
       {{1 * ms, "frame", {}}, {2 * ms, "command", "[Tf,1]"}, {72 * ms, "command", "[Sw,7]"}},
       600 * ms,
       {{2 * ms, 72 * ms, "wait 0.07 s"}}},
      {"a note's tick in the wait is no step",
       {{1 * ms, "frame", {}}, {30 * ms, "note", {}}, {1201 * ms, "command", "[Sw,120]"}},
       2000 * ms,
       {{1 * ms, 1201 * ms, "wait 1.20 s"}}},
      {"a parameter's leading digits, and none for a letter",
       {{5 * ms, "frame", {}}, {6 * ms, "command", "[Sw,3x9]"}, {7 * ms, "command", "[Sw,]"}},
       10 * ms,
       {{5 * ms, 6 * ms, "wait 0.03 s"}, {6 * ms, 7 * ms, "wait 0.00 s"}}},
      {"blanked from 0 to the next non-zero, 256 being 0",
       {{10 * ms, "command", "[Sb,0]"},
        {20 * ms, "command", "[Sb,256]"},
        {30 * ms, "command", "[Sb,1]"},
        {40 * ms, "command", "[Sb,1]"}},
       50 * ms,
       {{10 * ms, 30 * ms, "screen off"}}},
      {"still blank at the end",
       {{10 * ms, "command", "[Sb,0]"}},
       50 * ms,
       {{10 * ms, 50 * ms, "screen off"}}},
  };
  for (const Case& c : cases) {
    // A new recorder for each case keeps an open blank or an earlier step from leaking into the
    // next.
    render::TimelineRecorder recorder(image());
    for (const Step& step : c.steps) recorder.on_event(step.at, event_of(step));
    const render::Timeline timeline = recorder.finish(c.end);
    std::vector<Span> waits;
    for (const auto& w : timeline.waits) waits.push_back({w.begin, w.end, w.label});
    EXPECT_EQ(waits, c.waits) << c.what;
    // Commands that make no wait are kept as well: the second case has two commands and one wait.
    EXPECT_EQ(timeline.commands.size(), static_cast<std::size_t>(std::ranges::count(
                                            c.steps, std::string("command"), &Step::name)))
        << c.what;
  }
}

TEST_F(TimelineRecorderTest, TransitionsPairByTableAndOneUnfinishedEndsWithTheRun) {
  render::TimelineRecorder recorder(image());
  // The index is 1 in each event, so it cannot tell one transition from another.
  const auto transition = [](const char* table, const char* entry, const char* phase) {
    return hw::TraceEvent("transition")
        .add("table", table)
        .add("index", 1)
        .add("entry", entry)
        .add("phase", phase);
  };
  recorder.on_event(0, transition("start", "start_palette_fade", "begin"));
  recorder.on_event(10 * ms, transition("start", "start_palette_fade", "end"));
  recorder.on_event(11 * ms, transition("picture", "wipe_rows_up", "begin"));
  recorder.on_event(20 * ms, transition("picture", "wipe_rows_up", "end"));
  // No "end" event follows, so the finish time of 40 ms has to close this span.
  recorder.on_event(30 * ms, transition("exit", "fade_out_animated", "begin"));
  const render::Timeline timeline = recorder.finish(40 * ms, "time limit");
  // Asserted, since the loop below would otherwise read past a shorter list.
  ASSERT_EQ(timeline.transitions.size(), 3u);
  const struct {
    Nanoseconds begin, end;
    const char* label;
  } expected[] = {{0, 10 * ms, "start: start_palette_fade"},
                  {11 * ms, 20 * ms, "picture: wipe_rows_up"},
                  {30 * ms, 40 * ms, "exit: fade_out_animated"}};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(timeline.transitions[k].begin, expected[k].begin) << k;
    EXPECT_EQ(timeline.transitions[k].end, expected[k].end) << k;
    EXPECT_EQ(timeline.transitions[k].label, expected[k].label) << k;
  }
  EXPECT_EQ(timeline.end_label, "time limit");
}

// Whichever comes first ends a note. The first has five ticks but is cut at 100 ms by the next
// note; the last has one tick and ends after it, long before the music event at 5000 ms.
TEST_F(TimelineRecorderTest, ANoteLastsUntilTheNextSongEventOrItsLength) {
  // Set before the recorder is made: four music marks are expected from three music events, and
  // the first is the state the image starts in.
  image().music_switch() = 0;
  render::TimelineRecorder recorder(image());
  const auto note = [](std::int64_t index, std::int64_t hz, std::int64_t ticks) {
    return hw::TraceEvent("note").add("index", index).add("hz", hz).add("ticks", ticks);
  };
  recorder.on_event(0, note(0, 440, 5));
  recorder.on_event(100 * ms, note(1, 880, 5));
  recorder.on_event(200 * ms, hw::TraceEvent("rest").add("index", 2).add("ticks", 2));
  recorder.on_event(210 * ms, hw::TraceEvent("music").add("value", 0));
  recorder.on_event(1000 * ms, hw::TraceEvent("music").add("value", 2));
  recorder.on_event(1001 * ms, note(0, 440, 1));
  recorder.on_event(5000 * ms, hw::TraceEvent("music").add("value", 7));
  const render::Timeline timeline = recorder.finish(9000 * ms);
  ASSERT_EQ(timeline.notes.size(), 4u);
  EXPECT_EQ(timeline.notes[0].end, 100 * ms);
  EXPECT_EQ(timeline.notes[1].end, 200 * ms);
  // A rest is kept in the same list as the notes and is cut short by the same rule.
  EXPECT_TRUE(timeline.notes[2].rest);
  EXPECT_EQ(timeline.notes[2].end, 210 * ms);  // the music stopped
  EXPECT_EQ(timeline.notes[3].end, 1001 * ms + pc::timing::tick_due(1));
  EXPECT_EQ(timeline.notes[1].hz, 880);
  std::vector<std::string> music;
  for (const auto& mark : timeline.music) music.push_back(mark.label);
  EXPECT_EQ(music, (std::vector<std::string>{"music off", "music off", "restart", "music on"}));
}

// Spans come from the image's cycling fields, reread at each command, and not from the command's
// text: "[Cd,0,2]" names only range 0, yet range 3 opens at 5 ms because its fields were changed
// before that event.
TEST_F(TimelineRecorderTest, CyclingFollowsTheImageAsEachCommandLeavesIt) {
  image().cycle_mode()[0] = 1;  // down from the start
  image().cycle_first()[0] = 32;
  image().cycle_last()[0] = 47;
  render::TimelineRecorder recorder(image());
  image().cycle_mode()[0] = 2;  // a frame pass sees the change, but only a command makes it
  recorder.on_event(1 * ms, hw::TraceEvent("frame"));
  // These writes must come before the event at 5 ms, which then ends range 0, now in mode 2, and
  // opens range 3.
  image().cycle_mode()[3] = 0;
  image().cycle_delay()[3] = 4;
  recorder.on_event(5 * ms, hw::TraceEvent("command").add("text", "[Cd,0,2]"));
  recorder.on_event(6 * ms, hw::TraceEvent("command").add("text", "[Tf,1]"));  // no change
  // A changed delay alone closes the span at 7 ms and opens another for the same range. The delay
  // is signed: 253 as a signed byte is 253 - 256 = -3.
  image().cycle_delay()[3] = -3;
  recorder.on_event(7 * ms, hw::TraceEvent("command").add("text", "[Cs,3,253]"));
  const render::Timeline timeline = recorder.finish(9 * ms);
  ASSERT_EQ(timeline.cycling.size(), 3u);
  const struct {
    Nanoseconds begin, end;
    int range, mode, delay;
  } expected[] = {{0, 5 * ms, 0, 1, 21}, {5 * ms, 7 * ms, 3, 0, 4}, {7 * ms, 9 * ms, 3, 0, -3}};
  for (std::size_t k = 0; k < 3; ++k) {
    const render::CyclingSpan& span = timeline.cycling[k];
    EXPECT_EQ(span.begin, expected[k].begin) << k;
    EXPECT_EQ(span.end, expected[k].end) << k;
    EXPECT_EQ(span.range, expected[k].range) << k;
    EXPECT_EQ(span.mode, expected[k].mode) << k;
    EXPECT_EQ(span.delay, expected[k].delay) << k;
  }
}

TEST_F(TimelineRecorderTest, TheEndMarkerIsTheCharacterThatRestartsTheText) {
  render::TimelineRecorder recorder(image());
  // The position is set before each event because the recorder looks at the image while handling
  // it. All three characters have code 32, so only the position 0xFFFF marks the first and third
  // as ends.
  image().script_pos() = 0xFFFF;
  recorder.on_event(1 * ms, hw::TraceEvent("char").add("code", 32));
  image().script_pos() = 5;
  recorder.on_event(2 * ms, hw::TraceEvent("char").add("code", 32));
  image().script_pos() = 0xFFFF;
  recorder.on_event(3 * ms, hw::TraceEvent("char").add("code", 32));
  const render::Timeline timeline = recorder.finish(4 * ms);
  EXPECT_EQ(timeline.script_ends, (std::vector<Nanoseconds>{1 * ms, 3 * ms}));
}

}  // namespace
