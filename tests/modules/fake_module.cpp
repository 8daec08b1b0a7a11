// A module for the loader's tests, built several times over: with this build's stamp, with
// another build's, with none, and linked with a library that is not installed (FAKE_STAMP,
// FAKE_NEEDS_ABSENT). Its entry is a number the tests read back.

#ifdef FAKE_THIS_BUILD
#include "modules/build_stamp.h"
#define FAKE_STAMP MODE13_BUILD_STAMP
#endif

#ifdef FAKE_STAMP
extern "C" __attribute__((visibility("default"))) const char mode13_module_stamp[] = FAKE_STAMP;
#endif

extern "C" __attribute__((visibility("default"))) const int mode13_test_entry = 42;

#ifdef FAKE_NEEDS_ABSENT
int absent_library_value();
extern "C" __attribute__((visibility("default"))) int mode13_test_call() {
  return absent_library_value();
}
#endif
