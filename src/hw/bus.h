#pragma once
// The one seam between the player and a machine: what a real-mode DOS program sees of the
// hardware. The emulated PC implements it; a port to real DOS would implement it with real
// port instructions and far pointers, and nothing above it would change.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

namespace hw {

// A real-mode address: segment, then offset.
struct FarPtr {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;

  // 20-bit physical address (the 8086 wraps at 1 MiB).
  constexpr std::uint32_t linear() const {
    return ((std::uint32_t{segment} << 4) + offset) & 0xFFFFF;
  }
  constexpr FarPtr plus(std::uint16_t bytes) const {
    return {segment, static_cast<std::uint16_t>(offset + bytes)};
  }
  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

// Registers passed to and returned from a software interrupt.
struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, ds = 0, es = 0;
  bool zero = false;
  bool carry = false;

  constexpr std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  constexpr std::uint8_t al() const { return static_cast<std::uint8_t>(ax); }
  constexpr std::uint8_t bh() const { return static_cast<std::uint8_t>(bx >> 8); }
  constexpr void set_ax(std::uint8_t high, std::uint8_t low) {
    ax = static_cast<std::uint16_t>((high << 8) | low);
  }
};

// Kinds of CPU work the player does on its own memory (copies and loops in the image). Their
// cost is charged to the clock through Bus::account, so that time passes for work that touches
// no port and no far memory, as it did on the real CPU.
enum class Work : std::uint8_t {
  byte_move,       // one byte of a block move within conventional memory (rep movsb/movsw)
  byte_loop,       // one pass of a loop over bytes: a load, an add or compare, a store or a pointer
                   // step, the count and the branch (a fade step's arithmetic, a font byte's shift,
                   // one pixel of a column copy besides its video-memory write)
  script_byte,     // one byte of the scroll text read and dispatched by the command reader
  lookup_store,    // one byte looked up in a table and stored (colour map, glyph pixel)
  band_pixel,      // one strip pixel of the band's window tested for transparency
  protected_test,  // one non-zero strip pixel's picture colour tested against the protected ones
  count_
};

// A routine of the running program that the machine may call: an interrupt handler. It runs
// to completion with interrupts disabled.
class InterruptRoutine {
 public:
  virtual void run() = 0;

 protected:
  ~InterruptRoutine() = default;
};

// One event of the run as the program reports it, for the trace. The machine stamps it with the
// virtual time. Values are integers, strings that outlive the call (literals), flags or real
// numbers.
struct TraceEvent {
  using Value = std::variant<std::int64_t, std::string_view, bool, double>;
  struct Field {
    std::string_view key;
    Value value;
  };
  static constexpr std::size_t max_fields = 8;

  explicit constexpr TraceEvent(std::string_view event_name) : name(event_name) {}
  constexpr TraceEvent& add(std::string_view key, std::int64_t value) {
    return push({key, Value{value}});
  }
  constexpr TraceEvent& add(std::string_view key, std::string_view value) {
    return push({key, Value{value}});
  }
  // Only a bool or a floating-point value picks these, so that integers stay integers.
  template <std::same_as<bool> Flag>
  constexpr TraceEvent& add(std::string_view key, Flag value) {
    return push({key, Value{value}});
  }
  template <std::floating_point Real>
  constexpr TraceEvent& add(std::string_view key, Real value) {
    return push({key, Value{static_cast<double>(value)}});
  }
  std::span<const Field> items() const { return {fields.data(), count}; }

  std::string_view name;
  std::array<Field, max_fields> fields{};
  std::size_t count = 0;

 private:
  constexpr TraceEvent& push(Field field) {
    if (count < max_fields) fields[count++] = field;
    return *this;
  }
};

class Bus {
 public:
  static constexpr std::uint16_t dac_read_index_port = 0x3C7;
  static constexpr std::uint16_t dac_write_index_port = 0x3C8;
  static constexpr std::uint16_t dac_data_port = 0x3C9;

  // I/O ports.
  virtual std::uint8_t in8(std::uint16_t port) = 0;
  virtual void out8(std::uint16_t port, std::uint8_t value) = 0;

  // The interrupt flag. A timer tick that falls due while it is clear runs at sti.
  virtual void cli() = 0;
  virtual void sti() = 0;

  // Far memory: video memory, the BIOS data area, ROM, the program's own data.
  virtual std::uint8_t read8(FarPtr address) = 0;
  virtual void write8(FarPtr address, std::uint8_t value) = 0;
  virtual std::uint16_t read16(FarPtr address) = 0;
  virtual void write16(FarPtr address, std::uint16_t value) = 0;

  // Block moves between far memory and the program's own data (rep movs): bytes in address
  // order, the offset wrapping within its segment. A move has the cost and the timeline of as
  // many single accesses: an interrupt may come between two of its bytes.
  virtual void read_block(FarPtr source, std::span<std::uint8_t> destination) = 0;
  virtual void write_block(FarPtr destination, std::span<const std::uint8_t> source) = 0;

  // String I/O on one port (rep outsb / rep insb): the bytes in order, each an access of its
  // own, with the cost and the timeline of as many single in or out instructions.
  virtual void out_block(std::uint16_t port, std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t value : bytes) out8(port, value);
  }
  virtual void in_block(std::uint16_t port, std::span<std::uint8_t> bytes) {
    for (std::uint8_t& value : bytes) value = in8(port);
  }

  // A block move run backwards (rep movs with the direction flag set): the byte of `source` at
  // k to destination + k for k from the last down to 0, the offset wrapping within its
  // segment, each byte a write of its own.
  virtual void write_block_backward(FarPtr destination, std::span<const std::uint8_t> source) {
    for (std::size_t k = source.size(); k-- > 0;) {
      write8(destination.plus(static_cast<std::uint16_t>(k)), source[k]);
    }
  }

  // Byte k of `values` to `segment`:`offsets[k]`, in order, each write after one unit of
  // `work` (the loop that finds its address and loads its byte): a column of pixels, or two
  // interleaved. As many account(work, 1) and write8 calls, with their costs and timeline.
  virtual void write_scattered(std::uint16_t segment, std::span<const std::uint16_t> offsets,
                               std::span<const std::uint8_t> values, Work work) {
    for (std::size_t k = 0; k < offsets.size() && k < values.size(); ++k) {
      account(work, 1);
      write8({segment, offsets[k]}, values[k]);
    }
  }

  // The DAC's transfer units, each with interrupts off around it so that no tick comes between
  // selecting an index and moving its three components (3C7h/3C8h, then three bytes of 3C9h as
  // one string I/O): an entry read, an entry written, and an entry copied to another in one
  // unit. The cost and the timeline of the cli, port accesses and sti they stand for.
  virtual std::array<std::uint8_t, 3> read_dac_entry(std::uint8_t index) {
    std::array<std::uint8_t, 3> colour{};
    cli();
    out8(dac_read_index_port, index);
    in_block(dac_data_port, colour);
    sti();
    return colour;
  }
  virtual void write_dac_entry(std::uint8_t index, const std::array<std::uint8_t, 3>& colour) {
    cli();
    out8(dac_write_index_port, index);
    out_block(dac_data_port, colour);
    sti();
  }
  virtual void copy_dac_entry(std::uint8_t from, std::uint8_t to) {
    std::array<std::uint8_t, 3> colour{};
    cli();
    out8(dac_read_index_port, from);
    in_block(dac_data_port, colour);
    out8(dac_write_index_port, to);
    out_block(dac_data_port, colour);
    sti();
  }

  // A software interrupt (INT n) with its registers. INT 21h AX=4C00h does not return.
  virtual void interrupt(std::uint8_t number, Registers& registers) = 0;

  // Where one of the program's interrupt routines sits, for an interrupt vector.
  virtual FarPtr address_of(InterruptRoutine& routine) = 0;

  // Charges `count` units of the program's own CPU work to the clock, as `count` steps that an
  // interrupt may come between.
  virtual void account(Work kind, std::uint32_t count) = 0;

  // Reports an event of the run to whoever watches it (the trace); costs no time.
  virtual void report(const TraceEvent& event) = 0;

 protected:
  ~Bus() = default;
};

}  // namespace hw
