#pragma once
// The command line as a person types it: the nearest command or option to a misspelt one, and
// what to say when the first word is neither a command nor an image.

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "sound/speaker_model.h"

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

// The checks of the numeric options, one wording for every option of every command: what the
// value given is not, and what the option takes, its bounds written as an author writes them
// ("--key-at: abc is not a number; it takes seconds from 0 to 1000000"). `unit` names what
// the number counts ("seconds"), or is empty.
CLI::Validator number_from(double least, double most, const std::string& unit = {});
CLI::Validator whole_number_from(long long least, long long most);

// --speaker of play and render: a speaker model's name ("cone"), or the name with the version
// it keeps to ("cone-v1"). The model named.
CLI::Validator speaker_model_name();
sound::SpeakerModel speaker_model_named(const std::string& name);

}  // namespace app
