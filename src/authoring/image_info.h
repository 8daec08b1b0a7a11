#pragma once
// mode13 info: what an image holds, told for its author — the transitions, the cycling ranges in
// use, the fonts, the song's length, and the script's commands in the order they run, each with
// the time it first runs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace authoring {

// The commands of the script's first pass, in the order the player carries them out: the text
// of each and its place. The k-th entry is the k-th command event of a run of the image.
struct ScriptCommand {
  std::uint8_t family = 0;  // 'C', 'M', 'P', 'T' or 'S'
  std::uint8_t sub_letter = 0;
  std::vector<std::uint16_t> values;  // its parameters' values
  std::string text;
  std::size_t offset = 0;
  std::size_t line = 0;
  std::size_t column = 0;
};
std::vector<ScriptCommand> first_pass_commands(std::span<const std::uint8_t> image);

// The report; `first_runs[k]` is the virtual time in seconds at which command k first ran, or
// nothing when the run ended before it (`run_seconds` says how long the run was).
std::string describe_image(std::span<const std::uint8_t> image,
                           const std::vector<std::optional<double>>& first_runs,
                           double run_seconds);

}  // namespace authoring
