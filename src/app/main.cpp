// mode13: plays VGA intro images as a period DOS PC with VGA showed and sounded them, and gives
// intro authors the tools around them.

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "app/build_command.h"
#include "app/check_command.h"
#include "app/command_line.h"
#include "app/info_command.h"
#include "app/play_command.h"
#include "app/render_command.h"
#include "app/unpack_command.h"
#include "authoring/nearest_word.h"

namespace {

constexpr const char* version_line = "mode13 " MODE13_VERSION;

// The command named by the parsed arguments (the first word after the default command is put
// in), or the whole program.
const CLI::App* command_named(const CLI::App& app, const std::vector<std::string>& arguments) {
  if (arguments.empty()) return &app;
  for (const CLI::App* command : app.get_subcommands({})) {
    if (command->get_name() == arguments.front()) return command;
  }
  return &app;
}

int run(int argc, char** argv) {
  CLI::App app{"mode13 - VGA intro player and tools", "mode13"};
  app.require_subcommand(1);
  app.set_version_flag("--version", version_line);
  app.footer(
      "With no command mode13 plays: `mode13 [IMAGE]` is `mode13 play [IMAGE]`.\n"
      "mode13 help COMMAND tells about one command.");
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

  std::string help_topic;
  CLI::App* help = app.add_subcommand("help", "Tell about mode13, or about one command");
  help->add_option("command", help_topic, "The command to tell about");
  CLI::App* version = app.add_subcommand("version", "Print mode13's version");
  version->callback([] { std::cout << version_line << '\n'; });

  std::vector<std::string> commands;
  for (const CLI::App* command : app.get_subcommands({})) commands.push_back(command->get_name());
  help->callback([&] {
    if (help_topic.empty()) {
      // App::help would tell about the command being run, help itself.
      std::cout << app.get_formatter()->make_help(&app, "mode13", CLI::AppFormatMode::Normal);
      return;
    }
    for (const CLI::App* command : app.get_subcommands({})) {
      if (command->get_name() == help_topic) {
        std::cout << command->help("mode13");
        return;
      }
    }
    const auto near = authoring::nearest_word(help_topic, commands);
    std::cerr << fmt::format(
        "mode13 help: '{}' is not a command; {}\n", help_topic,
        near ? fmt::format("did you mean {}?", *near) : std::string("mode13 help lists them"));
    exit_code = 2;
  });

  const std::vector<std::string> given(argv + 1, argv + argc);
  if (const auto problem = app::first_word_problem(given, commands)) {
    std::cerr << *problem << '\n';
    return 2;
  }
  const std::vector<std::string> arguments = app::with_default_command(given, commands);
  if (const CLI::App* command = command_named(app, arguments); command != &app) {
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    if (const auto problem = app::unknown_option_problem(*command, rest)) {
      std::cerr << *problem << '\n';
      return 2;
    }
  }
  std::vector<const char*> args{argv[0]};
  for (const std::string& a : arguments) args.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(args.size()), args.data());
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion&) {
    std::cout << version_line << '\n';
    return 0;
  } catch (const CLI::ParseError& e) {
    const CLI::App* command = command_named(app, arguments);
    const std::string name =
        command == &app ? std::string("mode13") : "mode13 " + command->get_name();
    std::cerr << fmt::format("{}: {} (mode13 help {} tells more)\n", name, e.what(),
                             command == &app ? std::string() : command->get_name());
    return 2;
  }
  return exit_code;
}

}  // namespace

int main(int argc, char** argv) {
  // Whatever goes wrong, the user gets one line, not an abort.
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::cerr << "mode13: out of memory\n";
  } catch (const std::exception& e) {
    std::cerr << "mode13: " << e.what() << '\n';
  } catch (...) {
    std::cerr << "mode13: an unexpected failure\n";
  }
  return 1;
}
