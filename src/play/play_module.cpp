// The play module's entry: play_in_window under the module's own stop signals.

#include "play/play_module.h"

#include <csignal>
#include <optional>

#include "files/stop_signals.h"

namespace play {
namespace {

// The module's handlers while it lives; then the binary's again, and the signal the module's
// noted raised for them.
class ModuleStopSignals {
 public:
  ModuleStopSignals() : signals_(std::in_place) {}
  ~ModuleStopSignals() {
    signals_.reset();
    if (const int signal = files::stop_signal(); signal != 0) std::raise(signal);
  }
  ModuleStopSignals(const ModuleStopSignals&) = delete;
  ModuleStopSignals& operator=(const ModuleStopSignals&) = delete;

 private:
  std::optional<files::StopSignals> signals_;
};

PlayResult play_in_module(const PlaySettings& settings, std::span<const std::uint8_t> image_bytes,
                          const std::vector<std::string>& text_screen, std::ostream& out,
                          std::ostream& err, int (*stop_signal)()) {
  const ModuleStopSignals stop_signals;
  // Stopped before the play began: as if its window had been closed at once.
  if (stop_signal() != 0) return {};
  return play_in_window(settings, image_bytes, text_screen, out, err);
}

}  // namespace
}  // namespace play

extern "C" __attribute__((visibility("default")))
const play::PlayModule mode13_play_module{&play::play_in_module};
