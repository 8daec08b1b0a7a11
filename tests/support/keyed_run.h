#pragma once
// The intro of a run (run/intro_run.h) with one keystroke, as the tests of the player core run
// it: to its end, giving the program's exit code. A run the machine stops before the program
// ends is a fault of the test, not an end it expects: the machine's MachineStopped goes through.

#include "pc/machine.h"
#include "run/intro_run.h"

namespace test_support {

inline int run_with_key_at(run::IntroRun& run, double key_at) {
  run.press_key_at(pc::timing::from_seconds(key_at));
  const run::RunEnd end = run.run();
  if (end.stopped) throw pc::MachineStopped(*end.stopped);
  return end.exit_code;
}

}  // namespace test_support
