#include "modules/module_loader.h"

#include <dlfcn.h>

#include <cctype>
#include <system_error>

#include "modules/build_stamp.h"

namespace modules {
namespace {

// What dlopen says of a file it cannot find: "NAME: cannot open shared object file: ...".
constexpr std::string_view not_found = ": cannot open shared object file";

std::string needs(const ModuleKind& kind, std::string_view what) {
  return std::string(kind.wanted_by) + " needs " + std::string(what);
}

}  // namespace

std::filesystem::path module_folder() {
  std::error_code error;
  // The binary's own file, whatever link or folder it was started through.
  const std::filesystem::path binary = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    throw ModuleUnavailable("mode13 cannot tell where it is installed: /proc/self/exe: " +
                            error.message());
  }
  return (binary.parent_path() / MODE13_MODULE_FOLDER).lexically_normal();
}

std::string_view build_stamp() {
  return MODE13_BUILD_STAMP;
}

const void* open_module(const ModuleKind& kind, const std::filesystem::path& folder,
                        const char* entry, std::string_view stamp) {
  const std::filesystem::path path = folder / kind.file;
  const std::string missing = needs(kind, kind.name) + ": " + path.string() + " is not installed";
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) throw ModuleUnavailable(missing);

  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* said = dlerror();
    const std::string why = said != nullptr ? said : "unknown failure";
    if (const std::size_t at = why.find(not_found); at != std::string::npos) {
      const std::string name = why.substr(0, at);
      // A library is named by its soname, the module by its path.
      if (name.find('/') == std::string::npos) {
        throw ModuleUnavailable(needs(kind, kind.libraries) + ": " + package_of(name) +
                                " is not installed");
      }
      throw ModuleUnavailable(missing);
    }
    throw ModuleUnavailable(std::string(kind.wanted_by) + " cannot load " + path.string() + ": " +
                            why);
  }

  const auto* its_stamp = static_cast<const char*>(dlsym(handle, "mode13_module_stamp"));
  if (its_stamp == nullptr || std::string_view(its_stamp) != stamp) {
    // Told after the module is closed, its stamp's bytes with it.
    const std::string told = its_stamp != nullptr ? its_stamp : "no stamp";
    dlclose(handle);
    throw ModuleUnavailable(std::string(kind.wanted_by) + " cannot use " + path.string() +
                            ": it was built with another mode13 (" + told + ", not " +
                            std::string(stamp) + "); reinstall mode13");
  }
  const void* address = dlsym(handle, entry);
  if (address == nullptr) {
    dlclose(handle);
    throw ModuleUnavailable(std::string(kind.wanted_by) + " cannot use " + path.string() +
                            ": it has no " + entry);
  }
  return address;
}

std::string package_of(std::string_view soname) {
  const std::size_t at = soname.find(".so.");
  if (at == std::string_view::npos) return std::string(soname);
  std::string package(soname.substr(0, at));
  for (char& c : package) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A name that ends in a digit keeps the version apart from it.
  if (!package.empty() && std::isdigit(static_cast<unsigned char>(package.back())) != 0) {
    package += '-';
  }
  return package + std::string(soname.substr(at + 4));
}

}  // namespace modules
