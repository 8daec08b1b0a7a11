// The 1 MiB the program addresses: RAM below A0000h, the VGA window, the video BIOS ROM at
// C0000h..C7FFFh, nothing at C8000h..EFFFFh, the system BIOS ROM from F0000h, and the 8086's
// wrap at 1 MiB.

#include <gtest/gtest.h>

#include "pc/machine.h"

namespace {

using pc::Machine;

struct Cell {
  const char* what;
  hw::FarPtr at;
  std::uint8_t before;  // what a read gives at power-on
  bool keeps_a_write;
};

TEST(MemoryMap, EachRegionAnswersAsItsHardwareDoes) {
  const Cell cells[] = {
      {"RAM", {0x2000, 0x0000}, 0x00, true},
      {"last byte of RAM", {0x9000, 0xFFFF}, 0x00, true},
      {"video BIOS ROM signature", {0xC000, 0x0000}, 0x55, false},
      {"nothing decodes here", {0xC800, 0x0000}, 0xFF, false},
      {"nothing decodes here either", {0xEFFF, 0x000F}, 0xFF, false},
      {"the system BIOS's IRET", {0xF000, 0xFF53}, 0xCF, false},
  };
  for (const Cell& c : cells) {
    Machine m;
    EXPECT_EQ(m.read8(c.at), c.before) << c.what;
    m.write8(c.at, 0x5A);
    EXPECT_EQ(m.read8(c.at), c.keeps_a_write ? 0x5A : c.before) << c.what;
  }
}

TEST(MemoryMap, AddressesWrapAt1MiB) {
  Machine m;
  m.write8({0xFFFF, 0x0010}, 0x77);  // FFFF0h + 10h is 0000:0000
  EXPECT_EQ(m.memory_byte(0x00000), 0x77);
  EXPECT_EQ(m.read8({0x0000, 0x0000}), 0x77);
  // A move's offset wraps within its segment: the byte after 2000:FFFF is 2000:0000.
  const std::uint8_t two[] = {1, 2};
  m.write_block({0x2000, 0xFFFF}, two);
  EXPECT_EQ(m.memory_byte(0x2FFFF), 1);
  EXPECT_EQ(m.memory_byte(0x20000), 2);
  EXPECT_EQ(m.memory_byte(0x30000), 0);
}

TEST(MemoryMap, AMoveAcrossTheEndOfRamReachesTheVgaWindow) {
  Machine m;
  hw::Registers r;
  r.ax = 0x0013;
  m.interrupt(0x10, r);
  const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
  m.write_block({0x9FFF, 0x000D}, bytes);  // 9FFFDh..A0002h
  EXPECT_EQ(m.memory_byte(0x9FFFD), 1);
  EXPECT_EQ(m.memory_byte(0x9FFFF), 3);
  // Chain-4: A0000h..A0002h are planes 0, 1 and 2 at offset 0.
  EXPECT_EQ(m.vga().plane(0)[0], 4);
  EXPECT_EQ(m.vga().plane(1)[0], 5);
  EXPECT_EQ(m.vga().plane(2)[0], 6);
}

}  // namespace
