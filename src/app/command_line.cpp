#include "app/command_line.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "authoring/nearest_word.h"

namespace app {

std::optional<std::string> first_word_problem(const std::vector<std::string>& arguments,
                                              const std::vector<std::string>& commands) {
  if (arguments.empty()) return std::nullopt;
  const std::string& first = arguments.front();
  if (first.empty() || first.front() == '-' ||
      std::ranges::find(commands, first) != commands.end()) {
    return std::nullopt;
  }
  const std::filesystem::path path(first);
  std::error_code error;
  const bool exists = std::filesystem::exists(path, error);
  if (exists || first.find_first_of("./") != std::string::npos) return std::nullopt;
  if (const auto near = authoring::nearest_word(first, commands)) {
    return fmt::format("mode13: '{}' is not a command; did you mean {}?", first, *near);
  }
  return std::nullopt;
}

std::optional<std::string> unknown_option_problem(const CLI::App& command,
                                                  const std::vector<std::string>& arguments) {
  std::vector<std::string> known{"--help"};
  for (const CLI::Option* option : command.get_options()) {
    for (const std::string& name : option->get_lnames()) known.push_back("--" + name);
    for (const std::string& name : option->get_snames()) known.push_back("-" + name);
  }
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    if (argument.size() < 2 || argument.front() != '-') continue;
    // A negative number is a value, not an option.
    if (std::isdigit(static_cast<unsigned char>(argument[1])) != 0 || argument[1] == '.') {
      continue;
    }
    const std::string name = argument.substr(0, argument.find('='));
    if (name.size() == 2 && argument.size() > 2 && name[1] != '-') continue;  // -ovalue
    if (std::ranges::find(known, name) != known.end()) continue;
    std::string line = fmt::format("mode13 {}: {} is not an option of {}", command.get_name(), name,
                                   command.get_name());
    if (const auto near = authoring::nearest_word(name, known)) {
      line += fmt::format("; did you mean {}?", *near);
    } else {
      line += fmt::format("; mode13 help {} lists them", command.get_name());
    }
    return line;
  }
  return std::nullopt;
}

namespace {

// A number as the option's text gives it, the whole text: decimal, with a fraction or an
// exponent; no infinity, no NaN.
std::optional<double> number_in(const std::string& text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc{} || at != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

CLI::Validator number_from(double least, double most, const std::string& unit) {
  const std::string takes =
      fmt::format("it takes {} from {} to {}", unit.empty() ? "a number" : unit, least, most);
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        const std::optional<double> value = number_in(text);
        if (!value) return fmt::format("{} is not a number; {}", text, takes);
        if (*value < least || *value > most)
          return fmt::format("{} is out of range; {}", text, takes);
        return {};
      },
      fmt::format("FLOAT in [{} - {}]", least, most));
}

CLI::Validator whole_number_from(long long least, long long most) {
  const std::string takes = fmt::format("it takes a whole number from {} to {}", least, most);
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        long long value = 0;
        const char* end = text.data() + text.size();
        const auto [at, error] = std::from_chars(text.data(), end, value);
        if (error == std::errc{} && at == end) {
          if (value < least || value > most)
            return fmt::format("{} is out of range; {}", text, takes);
          return {};
        }
        // A number all the same, with a fraction, or too big for any whole number here.
        if (const std::optional<double> number = number_in(text)) {
          if (*number < static_cast<double>(least) || *number > static_cast<double>(most)) {
            return fmt::format("{} is out of range; {}", text, takes);
          }
          return fmt::format("{} is not a whole number; {}", text, takes);
        }
        return fmt::format("{} is not a number; {}", text, takes);
      },
      fmt::format("INT in [{} - {}]", least, most));
}

namespace {

// {raw,cone,piezo,lineout,filtered}, as CLI11 lists an option's choices (and the completion
// reads them).
std::string speaker_choices() {
  std::string choices = sound::model_choices();
  std::replace(choices.begin(), choices.end(), '|', ',');
  return "{" + choices + "}";
}

}  // namespace

CLI::Validator speaker_model_name() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        if (sound::find_speaker_model(text)) return {};
        return fmt::format("{} not in {}", text, speaker_choices());
      },
      speaker_choices());
}

sound::SpeakerModel speaker_model_named(const std::string& name) {
  return sound::find_speaker_model(name).value_or(sound::default_speaker_model);
}

}  // namespace app
