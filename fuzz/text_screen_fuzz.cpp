// The text-screen file on any bytes: read as mode13 render and play read it, shown as the
// screen the intro starts from, then the start transition the input picks runs on it and the
// screen is taken as the display shows it, before, at a moment the input gives and after.
// Input: a byte whose low two bits pick the start transition and whose high six bits the
// moment (n / 64 s), then the file.

#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "app/image_file.h"
#include "image_input.h"
#include "intro/program_sequence.h"
#include "pc/machine.h"
#include "run/screen_capture.h"
#include "scratch_folder.h"

namespace {

class Camera final : public pc::MachineObserver {
 public:
  explicit Camera(const pc::Machine& machine) : machine_(machine) {}
  void on_alarm(pc::Nanoseconds) override {
    if (run::capture_screen(machine_).width != 720) std::abort();
  }

 private:
  const pc::Machine& machine_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::filesystem::path file = fuzz::scratch_folder() / "screen.txt";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    if (!out) std::abort();
  }
  const std::vector<std::string> lines = app::read_text_screen(file);
  if (lines.size() > 25) std::abort();
  for (const std::string& line : lines) {
    if (line.size() > 80) std::abort();
  }
  pc::Machine machine(lines);
  if (run::capture_screen(machine).width != 720) std::abort();
  std::vector<std::uint8_t> bytes = fuzz::cached_base(fuzz::Base::fresh);
  bytes[0x61A2] = static_cast<std::uint8_t>(data[0] & 3);  // start_transition
  const auto memory = machine.load(pc::Machine::image_segment, bytes);
  const image::IntroImage image(image::IntroImage::Bytes(memory.data(), image::image_size),
                                pc::Machine::image_segment);
  Camera camera(machine);
  machine.set_observer(&camera);
  machine.set_alarm(pc::timing::from_seconds((data[0] >> 2) / 64.0));
  machine.run([&](hw::Bus& bus) {
    intro::run_transition("start", intro::StartTransitionTable, image.start_transition(), image,
                          bus);
  });
  if (run::capture_screen(machine).width != 720) std::abort();
  return 0;
}
