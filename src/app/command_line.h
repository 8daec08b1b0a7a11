#pragma once
// The command line as a person types it: the nearest command or option to a misspelt one, and
// what to say when the first word is neither a command nor an image.

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

namespace app {

// A one-line complaint about the first argument, before it is taken as an image to play: a
// misspelt command ("'biuld' is not a command; did you mean build?") or a manifest, which
// is built, not played. Nothing when it is fine to play.
std::optional<std::string> first_word_problem(const std::vector<std::string>& arguments,
                                              const std::vector<std::string>& commands);

// A one-line complaint about the first option `command` does not know among `arguments` (the
// words after the command's name), with the nearest option it does know.
std::optional<std::string> unknown_option_problem(const CLI::App& command,
                                                  const std::vector<std::string>& arguments);

}  // namespace app
