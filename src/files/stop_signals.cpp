#include "files/stop_signals.h"

#include <csignal>

namespace files {
namespace {

constexpr std::array<int, 3> stop_signals{SIGINT, SIGTERM, SIGHUP};

// The one place a signal handler can tell the run anything: it may only store to a
// sig_atomic_t that lives for the whole process.
volatile std::sig_atomic_t received = 0;

void note_stop_signal(int signal) {
  if (received == 0) received = signal;
}

}  // namespace

StopSignals::StopSignals() {
  struct sigaction action {};
  action.sa_handler = note_stop_signal;
  sigemptyset(&action.sa_mask);
  // Reads and writes go on where the signal found them; the run stops at its next look.
  action.sa_flags = SA_RESTART;
  for (std::size_t k = 0; k < stop_signals.size(); ++k) {
    sigaction(stop_signals[k], &action, &saved_[k]);
  }
}

StopSignals::~StopSignals() {
  for (std::size_t k = 0; k < stop_signals.size(); ++k) {
    sigaction(stop_signals[k], &saved_[k], nullptr);
  }
}

int stop_signal() {
  return received;
}

void stop_if_signalled() {
  if (const int signal = received; signal != 0) throw RunInterrupted{signal};
}

const char* stop_signal_name(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "a signal";
  }
}

}  // namespace files
