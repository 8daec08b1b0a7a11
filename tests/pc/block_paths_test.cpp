// The block operations against the single accesses they stand for: the same random sequences of
// register settings, block moves (forward and backward), scattered pixel writes, string I/O, the
// DAC's transfer units and CPU work run on two machines, one through the block calls, the other
// with every block taken apart into its single accesses. Both must keep
// the same clock, report the same events at the same times, show the same memory and DAC at
// every retrace and alarm, and end with the same memory, DAC and latches.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"

namespace {

using pc::Machine;
using pc::Nanoseconds;

std::size_t digest(const Machine& m) {
  const auto memory = m.vga().video_memory();
  std::string dac;
  for (int i = 0; i < 256; ++i) {
    const pc::Rgb6 c = m.vga().dac().entry(static_cast<std::uint8_t>(i));
    for (const std::uint8_t component : {c.red, c.green, c.blue}) {
      dac.push_back(static_cast<char>(component));
    }
  }
  const std::string_view bytes(reinterpret_cast<const char*>(memory.data()), memory.size());
  return std::hash<std::string_view>{}(bytes) ^ (std::hash<std::string>{}(dac) << 1);
}

class Log final : public pc::MachineObserver {
 public:
  explicit Log(Machine& machine) : m(machine) { m.set_observer(this); }
  void on_retrace(std::uint64_t frame) override {
    lines.push_back("retrace " + std::to_string(frame) + " at " + std::to_string(m.now()) +
                    " shows " + std::to_string(digest(m)));
  }
  void on_alarm(Nanoseconds at) override {
    lines.push_back("alarm " + std::to_string(at) + " shows " + std::to_string(digest(m)));
  }
  void on_event(Nanoseconds time, const hw::TraceEvent& event) override {
    std::string line = std::to_string(time) + " " + std::string(event.name);
    for (const auto& field : event.items()) {
      if (const auto* n = std::get_if<std::int64_t>(&field.value)) {
        line += ' ';
        line += std::to_string(*n);
      }
    }
    lines.push_back(line);
  }
  Machine& m;
  std::vector<std::string> lines;
};

// The tick routine touches video memory, the latches, the DAC and the speaker, so that an
// interrupt taken at another element would leave other traces.
class TickRoutine final : public hw::InterruptRoutine {
 public:
  explicit TickRoutine(Machine& machine) : m(machine) {}
  void run() override {
    const hw::FarPtr at{0xA000, static_cast<std::uint16_t>(count * 97)};
    const std::uint8_t seen = m.read8(at);
    m.write8(at.plus(1), static_cast<std::uint8_t>(seen + 1));
    m.out8(0x3C8, static_cast<std::uint8_t>(count));
    m.out8(0x3C9, seen);
    m.out8(0x61, static_cast<std::uint8_t>(count % 2 == 0 ? 0x03 : 0x00));
    m.report(hw::TraceEvent("tick").add("seen", seen));
    ++count;
  }
  Machine& m;
  int count = 0;
};

// How a block reaches the machine.
enum class Path { block, single };

struct Player {
  Machine m;
  Log log{m};
  TickRoutine routine{m};
  std::vector<std::uint8_t> read_back;

  void write_block(Path path, hw::FarPtr to, std::span<const std::uint8_t> bytes) {
    if (path == Path::block) return m.write_block(to, bytes);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      m.write8(to.plus(static_cast<std::uint16_t>(i)), bytes[i]);
    }
  }
  void read_block(Path path, hw::FarPtr from, std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    if (path == Path::block) {
      m.read_block(from, bytes);
    } else {
      for (std::size_t i = 0; i < n; ++i)
        bytes[i] = m.read8(from.plus(static_cast<std::uint16_t>(i)));
    }
    read_back.insert(read_back.end(), bytes.begin(), bytes.end());
  }
  void out_block(Path path, std::uint16_t port, std::span<const std::uint8_t> bytes) {
    if (path == Path::block) return m.out_block(port, bytes);
    for (const std::uint8_t b : bytes) m.out8(port, b);
  }
  void in_block(Path path, std::uint16_t port, std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    if (path == Path::block) {
      m.in_block(port, bytes);
    } else {
      for (auto& b : bytes) b = m.in8(port);
    }
    read_back.insert(read_back.end(), bytes.begin(), bytes.end());
  }
  // The single path: the bus's own definition of each operation, its accesses one by one.
  void write_block_backward(Path path, hw::FarPtr to, std::span<const std::uint8_t> bytes) {
    if (path == Path::block) return m.write_block_backward(to, bytes);
    m.hw::Bus::write_block_backward(to, bytes);
  }
  void write_scattered(Path path, std::uint16_t segment, std::span<const std::uint16_t> offsets,
                       std::span<const std::uint8_t> values, hw::Work work) {
    if (path == Path::block) return m.write_scattered(segment, offsets, values, work);
    m.hw::Bus::write_scattered(segment, offsets, values, work);
  }
  void dac_unit(Path path, int kind, std::uint8_t a, std::uint8_t b) {
    const std::array<std::uint8_t, 3> colour{a, b, static_cast<std::uint8_t>(a ^ b)};
    std::array<std::uint8_t, 3> seen{};
    switch (kind) {
      case 0:
        seen = path == Path::block ? m.read_dac_entry(a) : m.hw::Bus::read_dac_entry(a);
        read_back.insert(read_back.end(), seen.begin(), seen.end());
        return;
      case 1:
        return path == Path::block ? m.write_dac_entry(a, colour)
                                   : m.hw::Bus::write_dac_entry(a, colour);
      default:
        return path == Path::block ? m.copy_dac_entry(a, b) : m.hw::Bus::copy_dac_entry(a, b);
    }
  }
  void account(Path path, std::uint32_t units) {
    if (path == Path::block) return m.account(hw::Work::byte_move, units);
    for (std::uint32_t i = 0; i < units; ++i) m.account(hw::Work::byte_move, 1);
  }
};

struct RegisterWrite {
  std::uint16_t index_port;
  std::uint8_t index, value;
};

// Register settings that pick every memory path: the two BIOS modes' own, unchained and
// sequential, the font-plane access, odd/even, the other write and read modes, set/reset,
// rotation, logical operations, a bit mask, partial map masks and the four memory maps.
const std::vector<std::vector<RegisterWrite>> settings = {
    {{0x3C4, 2, 0x0F}, {0x3C4, 4, 0x0E}, {0x3CE, 5, 0x40}, {0x3CE, 6, 0x05}},  // 13h
    {{0x3C4, 4, 0x06}, {0x3C4, 2, 0x0F}},                                      // unchained
    {{0x3C4, 4, 0x06}, {0x3C4, 2, 0x05}},
    {{0x3C4, 2, 0x04}, {0x3C4, 4, 0x07}, {0x3CE, 5, 0x00}, {0x3CE, 6, 0x04}, {0x3CE, 4, 0x02}},
    {{0x3C4, 2, 0x03}, {0x3C4, 4, 0x03}, {0x3CE, 5, 0x10}, {0x3CE, 6, 0x0E}, {0x3CE, 4, 0x00}},
    {{0x3C4, 2, 0x0B}},
    {{0x3CE, 5, 0x41}},  // write mode 1: the latches
    {{0x3CE, 5, 0x42}},
    {{0x3CE, 5, 0x43}},
    {{0x3CE, 5, 0x48}, {0x3CE, 2, 0x05}, {0x3CE, 7, 0x0F}},  // read mode 1
    {{0x3CE, 5, 0x40}},
    {{0x3CE, 1, 0x05}, {0x3CE, 0, 0x0C}},  // set/reset
    {{0x3CE, 1, 0x00}},
    {{0x3CE, 3, 0x03}},  // rotate
    {{0x3CE, 3, 0x10}},  // and
    {{0x3CE, 3, 0x18}},  // xor
    {{0x3CE, 3, 0x00}},
    {{0x3CE, 8, 0x3C}},
    {{0x3CE, 8, 0xFF}},
    {{0x3CE, 6, 0x01}},  // A0000..BFFFF
    {{0x3CE, 6, 0x09}},  // B0000..B7FFF
    {{0x3CE, 6, 0x0D}},  // B8000..BFFFF
    {{0x3CE, 6, 0x05}},  // A0000..AFFFF
    {{0x3CE, 4, 0x01}},
    {{0x3CE, 4, 0x03}},
};

// Far addresses where blocks land: the screen, the other windows, across the RAM/video edge,
// conventional memory (with the tick count), ROM, open bus, the 1 MiB wrap, and a segment's
// wrap inside conventional memory.
const std::vector<hw::FarPtr> places = {
    {0xA000, 0x0000}, {0xA000, 0xF000}, {0xA000, 0xFFF0}, {0xB000, 0x7F00}, {0xB800, 0x0000},
    {0xB800, 0x7FF0}, {0x9FF0, 0x00E0}, {0x2000, 0x0000}, {0x0040, 0x0060}, {0xC000, 0x0FF0},
    {0xC7F0, 0x0F00}, {0xFFFF, 0x0000}, {0xAFFF, 0x0000}, {0xA800, 0x8000}, {0x1800, 0xFFC0},
};

void play(Player& p, Path path, std::uint32_t seed) {
  std::mt19937 random(seed);
  const auto pick = [&](std::size_t n) {
    return static_cast<std::size_t>(std::uniform_int_distribution<std::size_t>(0, n - 1)(random));
  };
  const auto byte = [&] { return static_cast<std::uint8_t>(random()); };
  hw::Registers r;
  r.ax = 0x0013;
  p.m.interrupt(0x10, r);
  // Installed again after each step: a move across the 1 MiB wrap lands on the vectors.
  const auto install = [&] {
    hw::Registers v;
    v.ax = 0x251C;
    const hw::FarPtr routine = p.m.address_of(p.routine);
    v.ds = routine.segment;
    v.dx = routine.offset;
    p.m.interrupt(0x21, v);
  };
  install();
  for (int k = 0; k < 6; ++k) {
    const auto at = static_cast<Nanoseconds>(random() % 400'000'000);
    p.m.schedule_key(at);
    p.m.set_alarm(static_cast<Nanoseconds>(random() % 400'000'000));
  }
  std::vector<std::uint8_t> bytes;
  for (int step = 0; step < 300; ++step) {
    const std::size_t length = pick(4) == 0 ? pick(20) : pick(9'000);
    bytes.resize(length);
    for (auto& b : bytes) b = byte();
    switch (pick(12)) {
      case 0:
        for (const RegisterWrite& w : settings[pick(settings.size())]) {
          p.m.out8(w.index_port, w.index);
          p.m.out8(static_cast<std::uint16_t>(w.index_port + 1), w.value);
        }
        break;
      case 1:
      case 2: {
        const hw::FarPtr at =
            places[pick(places.size())].plus(static_cast<std::uint16_t>(pick(64)));
        p.write_block(path, at, bytes);
        break;
      }
      case 3:
        p.read_block(path, places[pick(places.size())].plus(static_cast<std::uint16_t>(pick(64))),
                     length);
        break;
      case 4:
        p.m.out8(pick(2) == 0 ? 0x3C8 : 0x3C7, byte());
        if (pick(3) == 0) p.m.out8(0x3C9, byte());  // leave a triple half written
        break;
      case 5:
        p.out_block(path, pick(5) == 0 ? 0x3C0 : 0x3C9, std::span(bytes).first(length % 800));
        break;
      case 6:
        p.in_block(path, pick(5) == 0 ? 0x3DA : 0x3C9, length % 800);
        break;
      case 7:
        p.account(path, static_cast<std::uint32_t>(pick(40'000)));
        break;
      case 9: {
        const hw::FarPtr at =
            places[pick(places.size())].plus(static_cast<std::uint16_t>(pick(64)));
        p.write_block_backward(path, at, bytes);
        break;
      }
      case 10: {
        // Pixels anywhere in a segment, a column's worth or a pair's, each after its loop's
        // work of any kind.
        const std::uint16_t segment = places[pick(places.size())].segment;
        const std::size_t n = pick(2) == 0 ? 200 : pick(401);
        std::vector<std::uint16_t> offsets(n);
        for (auto& offset : offsets) offset = static_cast<std::uint16_t>(random());
        bytes.resize(std::max(bytes.size(), n));
        const auto work = static_cast<hw::Work>(pick(static_cast<std::size_t>(hw::Work::count_)));
        p.write_scattered(path, segment, offsets, std::span(bytes).first(n), work);
        break;
      }
      case 11: {
        // Runs of transfer units long enough to meet retraces, ticks and keys; some inside a
        // cli of the caller's, where a tick due already waits for the unit's own sti.
        const bool outer_cli = pick(4) == 0;
        if (outer_cli) p.m.cli();
        const std::size_t units = pick(600);
        for (std::size_t u = 0; u < units; ++u)
          p.dac_unit(path, static_cast<int>(pick(3)), byte(), byte());
        if (outer_cli) p.m.sti();
        break;
      }
      default:
        // Under cli a tick that falls due inside the move runs at sti.
        p.m.cli();
        p.write_block(path, places[pick(places.size())], bytes);
        p.m.sti();
        break;
    }
    install();
    p.log.lines.push_back("step " + std::to_string(step) + " ends at " + std::to_string(p.m.now()));
  }
  // The latches as the last read left them, into memory through write mode 1.
  p.m.out8(0x3C4, 4);
  p.m.out8(0x3C5, 0x06);
  p.m.out8(0x3C4, 2);
  p.m.out8(0x3C5, 0x0F);
  p.m.out8(0x3CE, 5);
  p.m.out8(0x3CF, 0x41);
  p.m.out8(0x3CE, 6);
  p.m.out8(0x3CF, 0x05);
  p.m.write8({0xA000, 0xFFFF}, 0);
}

// Sixteen random programs, in four shards that the test runner runs side by side.
class RandomPrograms : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(RandomPrograms, BlocksKeepTheClockEventsAndMemoryOfTheirSingleAccesses) {
  const std::uint32_t first = 4 * GetParam() + 1;
  for (std::uint32_t seed = first; seed < first + 4; ++seed) {
    Player block;
    Player single;
    play(block, Path::block, seed);
    play(single, Path::single, seed);
    ASSERT_EQ(block.m.now(), single.m.now()) << "seed " << seed;
    ASSERT_EQ(block.log.lines.size(), single.log.lines.size()) << "seed " << seed;
    for (std::size_t i = 0; i < block.log.lines.size(); ++i) {
      ASSERT_EQ(block.log.lines[i], single.log.lines[i]) << "seed " << seed << " line " << i;
    }
    EXPECT_EQ(block.read_back, single.read_back) << "seed " << seed;
    EXPECT_EQ(digest(block.m), digest(single.m)) << "seed " << seed;
    EXPECT_GT(block.routine.count, 2) << "seed " << seed;
    // Conventional memory, byte for byte: where the two first differ, or its end.
    std::uint32_t linear = 0;
    while (linear < 0xA0000 && block.m.memory_byte(linear) == single.m.memory_byte(linear)) {
      ++linear;
    }
    EXPECT_EQ(linear, 0xA0000u) << "seed " << seed << ": conventional memory differs there";
  }
}

INSTANTIATE_TEST_SUITE_P(BlockPaths, RandomPrograms, ::testing::Range(0u, 4u));

}  // namespace

TEST(BlockPaths, AMoveOntoItsOwnSourceCopiesForwardAsRepMovsbDoes) {
  // The program's own data lies in conventional memory too: a move whose destination starts
  // inside its source reads bytes it has just written.
  const std::vector<std::uint8_t> counting{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::vector<std::uint8_t> forward{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 13, 14, 15, 16};
  {
    Machine m;
    const std::span<std::uint8_t> data = m.load(0x3000, counting);
    m.write_block({0x3000, 4}, data.first(8));
    EXPECT_TRUE(std::ranges::equal(data, forward));
  }
  {
    Machine m;
    const std::span<std::uint8_t> data = m.load(0x3000, counting);
    m.read_block({0x3000, 0}, data.subspan(4, 8));
    EXPECT_TRUE(std::ranges::equal(data, forward));
  }
}
