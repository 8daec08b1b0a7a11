// mode13-build: the mode13 build command alone, for the build of mode13 itself, which makes its
// built-in image from assets/demo with it before the player that holds that image exists.

#include <CLI/CLI.hpp>

#include "app/build_command.h"

int main(int argc, char** argv) {
  CLI::App app{"mode13 build - an intro image from a TOML manifest", "mode13-build"};
  app::BuildOptions options;
  app::add_build_arguments(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }
  return app::run_build(options, std::cout, std::cerr);
}
