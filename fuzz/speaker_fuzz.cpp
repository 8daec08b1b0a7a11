// Drives counter 2 and port 61h with any sequence of writes, reads and pauses, and hears the
// speaker through the synthesis and a speaker model (data[0] modulo the models' count), stepping
// to the next model at each operation 0xFF: the cone's changes come in time order, and every
// sample is finite and within full scale.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pc/machine.h"
#include "sound/speaker_synth.h"

namespace {

class Ear final : public pc::MachineObserver {
 public:
  explicit Ear(sound::SpeakerModel model) : synth(model, sound::speaker_models) {}
  bool hears_speaker() const override { return true; }
  void on_speaker(const pc::SpeakerEdge& edge) override {
    const bool later =
        edge.time > last.time || (edge.time == last.time && edge.early <= last.early);
    if (!later) std::abort();
    last = edge;
    synth.push(edge);
  }
  sound::SpeakerSynth synth;
  pc::SpeakerEdge last{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Ear ear(sound::speaker_models[data[0] % sound::speaker_models.size()]);
  pc::Machine machine;
  machine.set_observer(&ear);
  std::vector<float> out(4'096);
  const auto check = [&](std::size_t got) {
    for (std::size_t i = 0; i < got; ++i) {
      if (!std::isfinite(out[i]) || std::abs(out[i]) > 1.0f) std::abort();
    }
  };
  constexpr std::uint16_t ports[] = {0x42, 0x43, 0x61};
  for (std::size_t i = 1; i + 2 < size; i += 3) {
    const std::uint8_t op = data[i];
    const std::uint8_t value = data[i + 1];
    if (op == 0xFF) {
      ear.synth.switch_model(sound::next_speaker_model(ear.synth.model()),
                             sound::SpeakerSynth::samples_in(machine.now()));
    } else if (op % 4 == 3) {
      machine.in8(ports[value % 3]);
    } else {
      machine.out8(ports[op % 4], value);
    }
    // A pause of up to 6.5 ms, in 25 ns units.
    machine.account(hw::Work::byte_move, static_cast<std::uint32_t>(data[i + 2]) * 1'000);
    machine.flush_speaker();
    check(ear.synth.render(machine.now(), out));
  }
  machine.account(hw::Work::byte_move, 4'000'000);
  machine.flush_speaker();
  for (std::size_t got; (got = ear.synth.render_to_end(machine.now(), out)) > 0;) check(got);
  return 0;
}
