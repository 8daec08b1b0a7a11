#include "pc/dac.h"

#include <gtest/gtest.h>

namespace pc {
namespace {

constexpr std::uint16_t read_index = 0x3C7;
constexpr std::uint16_t write_index = 0x3C8;
constexpr std::uint16_t data = 0x3C9;

void write_triple(Dac& dac, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  dac.out8(data, r);
  dac.out8(data, g);
  dac.out8(data, b);
}

Rgb6 read_triple(Dac& dac) {
  const std::uint8_t r = dac.in8(data);
  const std::uint8_t g = dac.in8(data);
  const std::uint8_t b = dac.in8(data);
  return {r, g, b};
}

TEST(Dac, WriteIndexStepsAfterBlueAndWrapsFrom255To0) {
  Dac dac;
  dac.out8(read_index, 77);  // must not show through the write index port
  dac.out8(write_index, 255);
  write_triple(dac, 1, 2, 3);
  EXPECT_EQ(dac.in8(write_index), 0);
  write_triple(dac, 4, 5, 6);
  EXPECT_EQ(dac.in8(write_index), 1);
  EXPECT_EQ(dac.entry(255), (Rgb6{1, 2, 3}));
  EXPECT_EQ(dac.entry(0), (Rgb6{4, 5, 6}));
  EXPECT_EQ(dac.entry(1), Rgb6{});
}

TEST(Dac, ReadIndexStepsAfterBlueAndWrapsFrom255To0) {
  Dac dac;
  dac.set_entry(254, {7, 8, 9});
  dac.set_entry(255, {10, 11, 12});
  dac.set_entry(0, {13, 14, 15});
  dac.out8(read_index, 254);
  EXPECT_EQ(read_triple(dac), (Rgb6{7, 8, 9}));
  EXPECT_EQ(read_triple(dac), (Rgb6{10, 11, 12}));
  EXPECT_EQ(read_triple(dac), (Rgb6{13, 14, 15}));
}

TEST(Dac, ComponentsKeepTheirLowSixBits) {
  struct Case {
    std::uint8_t written, stored;
  };
  for (const Case c : {Case{0xFF, 63}, Case{0x40, 0}, Case{0x3F, 63}, Case{0x41, 1}, Case{0x80, 0},
                       Case{0x15, 0x15}}) {
    Dac dac;
    dac.out8(write_index, 9);
    write_triple(dac, c.written, c.written, c.written);
    EXPECT_EQ(dac.entry(9), (Rgb6{c.stored, c.stored, c.stored})) << int{c.written};
    dac.out8(read_index, 9);
    EXPECT_EQ(dac.in8(data), c.stored) << int{c.written};
  }
}

TEST(Dac, SetEntryKeepsSixBits) {
  Dac dac;
  dac.set_entry(3, {0xFF, 0x40, 0x7F});
  EXPECT_EQ(dac.entry(3), (Rgb6{63, 0, 63}));
}

TEST(Dac, PartialTripleIsHeldUntilBlue) {
  Dac dac;
  dac.set_entry(20, {1, 1, 1});
  dac.out8(write_index, 20);
  dac.out8(data, 30);
  dac.out8(data, 31);
  EXPECT_EQ(dac.entry(20), (Rgb6{1, 1, 1}));
  EXPECT_EQ(dac.in8(write_index), 20);
  dac.out8(data, 32);
  EXPECT_EQ(dac.entry(20), (Rgb6{30, 31, 32}));
}

TEST(Dac, SettingTheWriteIndexRestartsAtRed) {
  Dac dac;
  dac.out8(write_index, 5);
  dac.out8(data, 40);
  dac.out8(data, 41);
  dac.out8(write_index, 5);
  write_triple(dac, 1, 2, 3);
  EXPECT_EQ(dac.entry(5), (Rgb6{1, 2, 3}));
  EXPECT_EQ(dac.entry(6), Rgb6{});
}

TEST(Dac, SettingTheReadIndexRestartsAtRed) {
  Dac dac;
  dac.set_entry(5, {1, 2, 3});
  dac.out8(read_index, 5);
  EXPECT_EQ(dac.in8(data), 1);
  EXPECT_EQ(dac.in8(data), 2);
  dac.out8(read_index, 5);
  EXPECT_EQ(read_triple(dac), (Rgb6{1, 2, 3}));
}

TEST(Dac, ReadsAndWritesKeepSeparateIndices) {
  Dac dac;
  dac.set_entry(100, {50, 51, 52});
  dac.out8(read_index, 100);
  dac.out8(write_index, 7);
  EXPECT_EQ(dac.in8(data), 50);  // a read before the write sequence
  write_triple(dac, 9, 9, 9);
  EXPECT_EQ(dac.in8(data), 51);
  EXPECT_EQ(dac.in8(data), 52);
  EXPECT_EQ(dac.entry(7), (Rgb6{9, 9, 9}));
  EXPECT_EQ(dac.entry(100), (Rgb6{50, 51, 52}));
}

TEST(Dac, StatePortTellsWhichIndexWasSetLast) {
  Dac dac;
  dac.out8(read_index, 1);
  EXPECT_EQ(dac.in8(read_index), 3);
  dac.out8(write_index, 1);
  EXPECT_EQ(dac.in8(read_index), 0);
}

TEST(Dac, WidenMapsTheSixBitRangeOntoEightBits) {
  EXPECT_EQ(Dac::widen(0), 0);
  EXPECT_EQ(Dac::widen(63), 255);
  EXPECT_EQ(Dac::widen(42), 170);
  EXPECT_EQ(Dac::widen(21), 85);
}

}  // namespace
}  // namespace pc
