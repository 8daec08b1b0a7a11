#pragma once
// The emulated PC: memory, VGA, timer and speaker, keyboard, BIOS and DOS behind hw::Bus, on one
// deterministic virtual clock. It emulates hardware and BIOS, not a CPU: the program is C++
// code that calls the bus, and every access moves the clock by its cost (cost_table.h).
//
// The clock is a scheduler of named events fired in time order (scheduler.h): each display
// frame's retrace (reported to the observer, which a front end uses to present frames), each
// alarm a front end sets (reported to the observer too, to take the screen at an exact time),
// each BIOS timer tick (INT 08h: the tick count at 0040:006Ch goes up by one, then the INT 1Ch
// vector runs) and each key press scheduled by a front end (INT 09h: the keystroke enters the
// BIOS buffer). Ticks and
// keys are interrupts: they run between two bus accesses, or two elements of a block move or of
// a charge of CPU work, while the interrupt flag is set and no interrupt routine is running; one
// that falls due under cli runs at sti. Retraces and alarms are not interrupts: they fire
// whatever the interrupt flag, at their own nanosecond, and the observer sees memory and DAC as
// the accesses begun before that nanosecond left them.
//
// Block moves, string I/O, the mode set's memory clear and charges of CPU work are runs of
// elements of one cost each: the elements that begin before the next scheduled event are done in
// one go, the event fires, and the run goes on.
//
// A poll that can only be waiting moves the clock on instead of spinning: a read of 3DAh outside
// retrace ends at the next retrace or interrupt, and a read of the tick count with no tick since
// the previous read ends when the next interrupt falls due.
//
// Memory map (1 MiB, addresses wrap): 00000h..9FFFFh RAM (interrupt vectors, BIOS data area,
// DOS, the program and its image); A0000h..BFFFFh the VGA window; C0000h..C7FFFh video BIOS ROM
// with the 8x14, 8x8 and 8x16 fonts and the 9-dot alternates; F0000h..FFFFFh system BIOS ROM;
// everything else answers nothing (reads 0xFF).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "hw/bus.h"
#include "pc/keystroke.h"
#include "pc/pit_speaker.h"
#include "pc/scheduler.h"
#include "pc/timing.h"
#include "pc/vga.h"

namespace pc {

// Watches a run. Called synchronously from inside bus accesses.
class MachineObserver {
 public:
  virtual ~MachineObserver() = default;
  // A display frame's vertical retrace has begun; video memory and DAC are as the program left
  // them at that moment.
  virtual void on_retrace(std::uint64_t /*frame*/) {}
  // An alarm the front end set (Machine::set_alarm) is due: `at` is the time it was set for;
  // the machine's clock stands at `at`, or later for an alarm set in the past.
  virtual void on_alarm(Nanoseconds /*at*/) {}
  // An event of the run, the program's or the machine's own, at virtual time `time`.
  virtual void on_event(Nanoseconds /*time*/, const hw::TraceEvent& /*event*/) {}
  // An observer that hears the speaker gets every change of the cone's drive (counter 2's
  // output AND port 61h bit 1) through on_speaker, in time order. The machine reports the
  // changes the counter makes by itself when a speaker port is written and on flush_speaker.
  virtual bool hears_speaker() const { return false; }
  virtual void on_speaker(const SpeakerEdge& /*edge*/) {}
};

// Thrown out of the bus when the program ends through INT 21h AH=4Ch; the stack of the program
// unwinds to Machine::run.
struct ProgramEnded {
  std::uint8_t exit_code = 0;
};

// Thrown when a run cannot go on: the virtual time limit is passed, or the program waits for a
// key that no one will press.
class MachineStopped : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Machine final : public hw::Bus {
 public:
  // Where the player's image is loaded, and the segment of its code.
  static constexpr std::uint16_t program_code_segment = 0x0810;
  static constexpr std::uint16_t image_segment = 0x1000;
  // The program's interrupt routines sit 16 bytes apart from program_code_segment:0100h.
  static constexpr std::uint16_t routine_base = 0x0100;
  static constexpr std::uint16_t routine_stride = 16;
  static constexpr hw::FarPtr iret_stub{0xF000, 0xFF53};
  static constexpr std::uint16_t font_8x14_offset = 0x1000;
  static constexpr std::uint16_t font_8x8_offset = 0x2000;
  static constexpr std::uint16_t font_8x16_offset = 0x3000;
  // The 9-dot alternate tables, each right behind the font it amends (at most 512 bytes for the
  // 9x14 table, between the 8x14 and the 8x8 font).
  static constexpr std::uint16_t alternates_9x14_offset = font_8x14_offset + 256 * 14;
  static constexpr std::uint16_t alternates_9x16_offset = font_8x16_offset + 256 * 16;
  static constexpr std::uint16_t video_rom_segment = 0xC000;

  // Powers on: interrupt vectors, BIOS data area, text mode 03h with the text screen (80 x 25
  // bytes, a line each, code page 437; the default is a neutral prompt), interrupts enabled.
  Machine();
  explicit Machine(std::span<const std::string> text_screen);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Powers on again: everything as a machine just made with `text_screen` has it (no observer,
  // no key or alarm pending, no time limit, the clock at 0), in the memory this one already
  // has, so that a host running many short runs does not map and fill a fresh megabyte each.
  void reset(std::span<const std::string> text_screen = {});

  void set_observer(MachineObserver* observer) { observer_ = observer; }
  // Reports to an observer that hears the speaker every change of the cone up to now.
  void flush_speaker();

  // Copies `bytes` into conventional memory at `segment`:0000 and returns that memory.
  std::span<std::uint8_t> load(std::uint16_t segment, std::span<const std::uint8_t> bytes);

  // Runs a program from its entry until it ends through INT 21h AH=4Ch or returns, and gives
  // its exit code (0 when it returned). Interrupts due at the start run first.
  int run(const std::function<void(hw::Bus&)>& entry);

  // A key press at virtual time `at` (at once when `at` has passed).
  void schedule_key(Nanoseconds at, Keystroke key = {});
  // The observer's on_alarm runs when the clock reaches `at`, between two bus accesses, with
  // now() == at. Any number may be pending; they fire in time order, interleaved with retraces,
  // ticks and keys (a retrace at the same nanosecond fires first). An alarm at or before now()
  // fires before set_alarm returns, or, when set from inside an observer call, as soon as the
  // machine's event in progress has been reported.
  void set_alarm(Nanoseconds at);
  // The run stops with MachineStopped once the clock passes `limit`.
  void set_time_limit(Nanoseconds limit);

  Nanoseconds now() const { return now_; }
  std::uint64_t ticks_delivered() const { return scheduler_.ticks_delivered(); }
  Vga& vga() { return vga_; }
  const Vga& vga() const { return vga_; }
  const PitSpeaker& speaker() const { return pit_; }
  bool interrupts_enabled() const { return interrupt_flag_; }
  std::uint8_t memory_byte(std::uint32_t linear) const { return memory_[linear & 0xFFFFF]; }
  std::uint16_t memory_word(std::uint32_t linear) const {
    return static_cast<std::uint16_t>(memory_byte(linear) | (memory_byte(linear + 1) << 8));
  }
  hw::FarPtr vector(std::uint8_t number) const;
  std::size_t keys_buffered() const;
  // How often each program routine has been called as an interrupt routine.
  std::uint64_t routine_calls(const hw::InterruptRoutine& routine) const;

  // hw::Bus
  std::uint8_t in8(std::uint16_t port) override;
  void out8(std::uint16_t port, std::uint8_t value) override;
  void cli() override;
  void sti() override;
  std::uint8_t read8(hw::FarPtr address) override;
  void write8(hw::FarPtr address, std::uint8_t value) override;
  std::uint16_t read16(hw::FarPtr address) override;
  void write16(hw::FarPtr address, std::uint16_t value) override;
  void read_block(hw::FarPtr source, std::span<std::uint8_t> destination) override;
  void write_block(hw::FarPtr destination, std::span<const std::uint8_t> source) override;
  void out_block(std::uint16_t port, std::span<const std::uint8_t> bytes) override;
  void in_block(std::uint16_t port, std::span<std::uint8_t> bytes) override;
  void write_block_backward(hw::FarPtr destination, std::span<const std::uint8_t> source) override;
  void write_scattered(std::uint16_t segment, std::span<const std::uint16_t> offsets,
                       std::span<const std::uint8_t> values, hw::Work work) override;
  std::array<std::uint8_t, 3> read_dac_entry(std::uint8_t index) override;
  void write_dac_entry(std::uint8_t index, const std::array<std::uint8_t, 3>& colour) override;
  void copy_dac_entry(std::uint8_t from, std::uint8_t to) override;
  void interrupt(std::uint8_t number, hw::Registers& registers) override;
  hw::FarPtr address_of(hw::InterruptRoutine& routine) override;
  void account(hw::Work kind, std::uint32_t count) override;
  void report(const hw::TraceEvent& event) override;

 private:
  // Powers on in `memory`, 1 MiB of zeros.
  Machine(std::vector<std::uint8_t> memory, std::span<const std::string> text_screen);

  enum class Region : std::uint8_t { ram, video, rom, open_bus };
  static Region region_of(std::uint32_t linear);
  static std::uint32_t region_end(std::uint32_t linear);
  static std::uint32_t region_start(std::uint32_t linear);
  // A DAC transfer unit costing `cost` in all that ends before the next event, with interrupts
  // deliverable at its start: its cli and sti change nothing but the clock, and no access in it
  // meets an event, so it may be done in one step.
  bool dac_unit_fits(Nanoseconds cost) const {
    const Nanoseconds due = scheduler_.next_due();
    return interrupts_deliverable() && now_ < due && cost < due - now_;
  }
  std::uint8_t load_byte(std::uint32_t linear);
  void store_byte(std::uint32_t linear, std::uint8_t value);
  static Nanoseconds byte_cost(Region region, bool write);
  static Nanoseconds byte_cost(std::uint32_t linear, bool write) {
    return byte_cost(region_of(linear), write);
  }
  std::uint8_t read_byte(std::uint32_t linear);
  // The stretch of a block move of `size` bytes at `start` from byte `done` on that keeps one
  // region and consecutive linear addresses: it ends where the offset wraps within its segment,
  // where the 1 MiB address space wraps, or at the region's end.
  struct Run {
    std::uint32_t linear;
    std::size_t length;
  };
  static Run run_at(hw::FarPtr start, std::size_t done, std::size_t size);
  // Such stretches, read and written.
  void read_run(std::uint32_t linear, std::span<std::uint8_t> destination);
  void write_run(std::uint32_t linear, std::span<const std::uint8_t> source);
  // A read of the tick count's low word with no tick since the previous one can only be a
  // poll: the clock may move on to the next interrupt.
  bool tick_count_polled(std::uint32_t linear);
  // The BIOS's and DOS's own stores into RAM, which cost the program nothing.
  void set_memory_word(std::uint32_t linear, std::uint16_t value);
  std::uint16_t next_buffer_slot(std::uint16_t slot) const;

  // The clock. spend moves it on by an access's cost; only when that reaches the next event
  // does advance_to fire every retrace and alarm up to `target` in time order, then run the
  // interrupts that are due.
  void spend(Nanoseconds cost) {
    const Nanoseconds target = now_ + cost;
    if (target < scheduler_.next_due()) {
      now_ = target;
      return;
    }
    advance_to(target);
  }
  // What fell due while the clock stood (a key scheduled for a time already past, an
  // interrupt the flag let through) happens before the next access begins.
  void catch_up() {
    if (scheduler_.next_due() <= now_) advance_to(now_);
  }
  void advance_to(Nanoseconds target);
  void fire_observer_events(Nanoseconds target);
  void deliver_interrupts();
  bool interrupts_deliverable() const { return interrupt_flag_ && !in_interrupt_; }
  // The scheduler's next due, found again by everything that moves it.
  void refresh_next_event() { scheduler_.refresh(interrupts_deliverable()); }
  // The same after a change of the interrupt flag alone.
  void select_next_event() { scheduler_.select(interrupts_deliverable()); }
  // Port accesses with an event due before they end, or other than the DAC's; out of line, so
  // that the DAC's path stays a few instructions.
  [[gnu::noinline]] std::uint8_t in8_general(std::uint16_t port);
  [[gnu::noinline]] void out8_general(std::uint16_t port, std::uint8_t value);
  // The same for a byte write and a charge of CPU work.
  [[gnu::noinline]] void write8_general(std::uint32_t linear, std::uint8_t value);
  [[gnu::noinline]] void account_general(Nanoseconds each, std::uint32_t count);
  // `count` elements costing `each`, done by perform(first, end) in runs that end where the
  // next event falls: the elements that begin before it are done, then it fires.
  template <typename Perform>
  void run_elements(std::size_t count, Nanoseconds each, Perform&& perform);

  // Power-on state and the BIOS and DOS services (bios_*.cpp, dos_services.cpp).
  void power_on(std::span<const std::string> text_screen);
  void write_text_screen(std::span<const std::string> lines);
  void video_mode_set_bda(std::uint8_t mode);
  void video_service(hw::Registers& r);
  void keyboard_service(hw::Registers& r);
  void dos_service(hw::Registers& r);
  void timer_tick();
  void keyboard_interrupt(Keystroke key);
  bool buffer_keystroke(Keystroke key);
  void run_vector(std::uint8_t number);
  void set_vector(std::uint8_t number, hw::FarPtr address);
  void speaker_write(std::uint16_t port, std::uint8_t value);
  void report_speaker_until(PitSpeaker::Clock clock);
  void speaker_changed();
  void emit(const hw::TraceEvent& event);

  std::vector<std::uint8_t> memory_;
  Vga vga_;
  PitSpeaker pit_;
  MachineObserver* observer_ = nullptr;

  Nanoseconds now_ = 0;
  Scheduler scheduler_{now_};
  bool interrupt_flag_ = true;
  bool in_interrupt_ = false;
  // Reads of the tick count since the last tick: a second one can only be waiting.
  bool tick_count_read_since_tick_ = false;
  bool firing_observer_events_ = false;

  std::vector<hw::InterruptRoutine*> routines_;
  std::vector<std::uint64_t> routine_calls_;
  SpeakerState last_speaker_{};
  // The cone's changes are reported up to this counter clock; its drive there.
  PitSpeaker::Clock speaker_reported_ = 0;
  bool cone_high_ = false;
};

template <typename Perform>
void Machine::run_elements(std::size_t count, Nanoseconds each, Perform&& perform) {
  if (each == 0) {
    perform(std::size_t{0}, count);
    return;
  }
  std::size_t done = 0;
  while (done < count) {
    catch_up();
    const Nanoseconds room = scheduler_.next_due() - now_;
    const Nanoseconds rest = each * (count - done);
    if (rest < room) {
      // All of them end before the next event.
      perform(done, count);
      now_ += rest;
      return;
    }
    // The elements that begin before the next event: ceil(room / each).
    const Nanoseconds fit = (room - 1) / each + 1;
    const std::size_t n = fit < count - done ? static_cast<std::size_t>(fit) : count - done;
    perform(done, done + n);
    done += n;
    spend(each * n);
  }
}

}  // namespace pc
