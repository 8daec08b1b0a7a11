// mode13: plays VGA intro images as a period DOS PC with VGA showed and sounded them, and gives
// intro authors the tools around them.

#include <CLI/CLI.hpp>

#include <iostream>

#include "app/check_command.h"
#include "app/render_command.h"

int main(int argc, char** argv) {
  CLI::App app{"mode13 - VGA intro player and tools", "mode13"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "mode13 0.1.0");
  int exit_code = 0;
  app::RenderOptions render;
  app::CheckOptions check;
  app::add_render_command(app, render, exit_code);
  app::add_check_command(app, check, exit_code);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }
  return exit_code;
}
