#pragma once
// The signals that ask a command to stop: SIGINT (Ctrl+C), SIGTERM and SIGHUP (the terminal
// gone). While a StopSignals lives they only note that they came; the run looks at every
// retrace and before it puts its outputs in place, and stops there by throwing RunInterrupted,
// whose unwinding removes the temporary files and folders the run made. A signal that killed
// the process at once would leave them behind.

#include <signal.h>

#include <array>

namespace files {

class StopSignals {
 public:
  // Sets the handlers, keeping the ones they replace.
  StopSignals();
  // Puts back the handlers there were before.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  std::array<struct sigaction, 3> saved_{};  // SIGINT, SIGTERM, SIGHUP
};

// The stop signal that came, 0 while none has.
int stop_signal();

// Thrown out of a run at the first look after a stop signal came.
struct RunInterrupted {
  int signal = 0;
};

// Throws RunInterrupted when a stop signal has come.
void stop_if_signalled();

// "SIGINT", "SIGTERM", "SIGHUP", for messages.
const char* stop_signal_name(int signal);

}  // namespace files
