#pragma once
// The host code that needs large libraries (FFmpeg's for the video, SDL's for the window) is
// built into shared modules that mode13 opens only when a command asks for what they do, so
// that every other command starts without loading those libraries at all. A module is looked
// for in one place: lib/mode13/ beside the bin/ folder of the running binary, found from the
// binary's real path (/proc/self/exe), the same in a build tree, an installed prefix and the
// Debian package; never in the current folder or on a search path the environment can set.
// It is taken only when its stamp is the binary's own (build_stamp.h), since the two share C++
// types that another build of mode13 may lay out otherwise. An opened module stays loaded until
// the process ends: its threads and the libraries' own may outlive any one object of it.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace modules {

// A module, as its messages name it.
struct ModuleKind {
  std::string_view file;       // its file name in the folder, e.g. "mode13-video.so"
  std::string_view name;       // e.g. "mode13's video module"
  std::string_view wanted_by;  // what needs it, e.g. "--video"
  std::string_view libraries;  // what it brings, e.g. "FFmpeg's libraries"
};

// The module cannot be had; what() is one line for the user, e.g. "--video needs FFmpeg's
// libraries: libavformat59 is not installed".
class ModuleUnavailable : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The folder this binary's modules are installed in: BIN/../lib/mode13, BIN the folder of the
// binary's real path.
std::filesystem::path module_folder();

// This build's stamp, which its modules carry as the symbol mode13_module_stamp.
std::string_view build_stamp();

// Opens `kind.file` in `folder`, refuses it unless its mode13_module_stamp is `stamp`, and gives
// the address of its symbol `entry`. Throws ModuleUnavailable.
const void* open_module(const ModuleKind& kind, const std::filesystem::path& folder,
                        const char* entry, std::string_view stamp = build_stamp());

// The module's entry, an object of type Entry, from this binary's own module folder.
template <typename Entry>
const Entry& module_entry(const ModuleKind& kind, const char* entry) {
  return *static_cast<const Entry*>(open_module(kind, module_folder(), entry));
}

// The Debian package a shared library of that soname comes in, by Debian's rule for naming them:
// libavformat.so.59 is in libavformat59, libSDL2-2.0.so.0 in libsdl2-2.0-0.
std::string package_of(std::string_view soname);

}  // namespace modules
