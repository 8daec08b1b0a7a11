// The VGA's count of changes: every access that can change what the display shows moves it,
// through the bus's single accesses and its block paths alike, and nothing else does; so that a
// front end may skip an unchanged display without comparing it.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace {

using pc::Machine;

void set_mode(hw::Bus& bus, std::uint8_t mode) {
  hw::Registers r;
  r.set_ax(0x00, mode);
  bus.interrupt(0x10, r);
}

TEST(VgaChanges, EveryWriteTheDisplayShowsCountsAndNothingElse) {
  struct Case {
    std::string what;
    std::function<void(Machine&)> access;
    bool changes;
  };
  const std::array<std::uint8_t, 6> two_colours{1, 2, 3, 4, 5, 6};
  std::array<std::uint8_t, 6> read_back{};
  const std::vector<std::uint8_t> bytes(640, 7);
  const std::vector<std::uint8_t> palette(768, 9);
  std::vector<std::uint8_t> read_bytes(640);
  const std::vector<Case> cases = {
      {"a byte into the window",
       [](Machine& m) {
         m.write8({0xA000, 100}, 9);
       },
       true},
      {"a word into the window",
       [](Machine& m) {
         m.write16({0xA000, 100}, 9);
       },
       true},
      {"a block into the window",
       [&](Machine& m) {
         m.write_block({0xA000, 0}, bytes);
       },
       true},
      {"a block written backward",
       [&](Machine& m) {
         m.write_block_backward({0xA000, 0}, bytes);
       },
       true},
      {"pixels scattered over the window",
       [](Machine& m) {
         const std::array<std::uint16_t, 2> at{5, 700};
         const std::array<std::uint8_t, 2> values{1, 2};
         m.write_scattered(0xA000, at, values, hw::Work::byte_move);
       },
       true},
      {"a byte outside the window (B800 in mode 13h)",
       [](Machine& m) {
         m.write8({0xB800, 0}, 9);
       },
       false},
      {"a byte into RAM",
       [](Machine& m) {
         m.write8({0x2000, 0}, 9);
       },
       false},
      {"a read of the window",
       [](Machine& m) {
         (void)m.read8({0xA000, 100});
       },
       false},
      {"a block read of the window",
       [&](Machine& m) {
         m.read_block({0xA000, 0}, read_bytes);
       },
       false},
      {"a sequencer register",
       [](Machine& m) {
         m.out8(0x3C4, 1);
         m.out8(0x3C5, 0x21);
       },
       true},
      {"a sequencer index alone", [](Machine& m) { m.out8(0x3C4, 1); }, false},
      {"a graphics register",
       [](Machine& m) {
         m.out8(0x3CE, 5);
         m.out8(0x3CF, 0x40);
       },
       true},
      {"a CRTC register (the cursor)",
       [](Machine& m) {
         m.out8(0x3D4, 0x0F);
         m.out8(0x3D5, 3);
       },
       true},
      {"an attribute register",
       [](Machine& m) {
         (void)m.in8(0x3DA);
         m.out8(0x3C0, 0x31);
         m.out8(0x3C0, 4);
       },
       true},
      {"the input status read", [](Machine& m) { (void)m.in8(0x3DA); }, false},
      {"the miscellaneous output", [](Machine& m) { m.out8(0x3C2, 0x63); }, true},
      {"a DAC entry through its ports",
       [](Machine& m) {
         m.out8(0x3C8, 40);
         for (const int c : {10, 20, 30}) m.out8(0x3C9, static_cast<std::uint8_t>(c));
       },
       true},
      {"a DAC entry's red and green, its blue not yet",
       [](Machine& m) {
         m.out8(0x3C8, 40);
         m.out8(0x3C9, 10);
         m.out8(0x3C9, 20);
       },
       false},
      {"two DAC entries as a string output",
       [&](Machine& m) {
         m.out8(0x3C8, 250);
         m.out_block(0x3C9, two_colours);
       },
       true},
      {"the whole palette as a string output",
       [&](Machine& m) {
         m.out8(0x3C8, 0);
         m.out_block(0x3C9, palette);
       },
       true},
      {"a DAC entry by the bus's transfer unit",
       [](Machine& m) {
         m.write_dac_entry(3, {1, 2, 3});
       },
       true},
      {"a DAC entry copied", [](Machine& m) { m.copy_dac_entry(3, 4); }, true},
      {"a DAC entry read", [](Machine& m) { (void)m.read_dac_entry(3); }, false},
      {"DAC entries read as a string input",
       [&](Machine& m) {
         m.out8(0x3C7, 0);
         m.in_block(0x3C9, read_back);
       },
       false},
      {"a DAC write index alone", [](Machine& m) { m.out8(0x3C8, 77); }, false},
      {"a mode set", [](Machine& m) { set_mode(m, 0x13); }, true},
      {"a tick of the BIOS", [](Machine& m) { m.account(hw::Work::byte_move, 1'000'000); }, false},
  };
  for (const Case& c : cases) {
    Machine machine;
    machine.run([](hw::Bus& bus) { set_mode(bus, 0x13); });
    const std::uint64_t before = machine.vga().changes();
    machine.run([&](hw::Bus&) { c.access(machine); });
    EXPECT_EQ(machine.vga().changes() != before, c.changes) << c.what;
  }
}

TEST(VgaChanges, TheDacsWriteIndexStillStepsAndReadsBackAfterEveryKindOfStore) {
  // The DAC keeps its write index by the entries it has stored: set, stepped by each store,
  // read back at 3C8h, wrapped after 255, whichever way the entries went.
  Machine machine;
  machine.out8(0x3C8, 254);
  machine.write_dac_entry(200, {1, 1, 1});  // sets an index of its own, then stores
  EXPECT_EQ(machine.in8(0x3C8), 201);
  machine.out8(0x3C8, 254);
  const std::array<std::uint8_t, 9> three{1, 2, 3, 4, 5, 6, 7, 8, 9};
  machine.out_block(0x3C9, three);
  EXPECT_EQ(machine.in8(0x3C8), 1);  // 254, 255, 0 stored
  EXPECT_EQ(machine.vga().dac().entry(0).red, 7);
  std::vector<std::uint8_t> palette(3 * 300, 5);  // the run path: more than 256 entries
  machine.out8(0x3C8, 10);
  machine.out_block(0x3C9, palette);
  EXPECT_EQ(machine.in8(0x3C8), static_cast<std::uint8_t>(10 + 300));
}

}  // namespace
