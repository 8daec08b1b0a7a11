// Compiled into every module (and only there): the stamp its loader checks against the
// binary's own before it takes anything else from the module.

#include "modules/build_stamp.h"

extern "C" __attribute__((visibility("default"))) const char mode13_module_stamp[] =
    MODE13_BUILD_STAMP;
