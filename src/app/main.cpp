// mode13: plays VGA intro images as a period DOS PC with VGA showed and sounded them, and gives
// intro authors the tools around them.

#include <CLI/CLI.hpp>

#include <iostream>
#include <string>
#include <vector>

#include "app/build_command.h"
#include "app/check_command.h"
#include "app/info_command.h"
#include "app/play_command.h"
#include "app/render_command.h"
#include "app/unpack_command.h"

int main(int argc, char** argv) {
  CLI::App app{"mode13 - VGA intro player and tools", "mode13"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "mode13 0.1.0");
  app.footer("With no command mode13 plays: `mode13 [IMAGE]` is `mode13 play [IMAGE]`.");
  int exit_code = 0;
  app::PlayOptions play;
  app::RenderOptions render;
  app::CheckOptions check;
  app::BuildOptions build;
  app::UnpackOptions unpack;
  app::InfoOptions info;
  app::add_play_command(app, play, exit_code);
  app::add_render_command(app, render, exit_code);
  app::add_check_command(app, check, exit_code);
  app::add_build_command(app, build, exit_code);
  app::add_unpack_command(app, unpack, exit_code);
  app::add_info_command(app, info, exit_code);

  std::vector<std::string> commands;
  for (const CLI::App* command : app.get_subcommands({})) commands.push_back(command->get_name());
  const std::vector<std::string> arguments =
      app::with_default_command(std::vector<std::string>(argv + 1, argv + argc), commands);
  std::vector<const char*> args{argv[0]};
  for (const std::string& a : arguments) args.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(args.size()), args.data());
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }
  return exit_code;
}
