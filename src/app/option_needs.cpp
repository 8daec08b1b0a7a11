/*
 * Checks a parsed command against a table of options that depend on others, and words the first
 * unmet dependency.
 */
#include "app/option_needs.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace app {

std::optional<std::string> unmet_need(const CLI::App& command, std::span<const OptionNeed> needs) {
  for (const OptionNeed& need : needs) {
    // Counts how often the option was given, so defaults do not count. CLI11 throws for a name the
    // command does not have, so each name in the table must be registered.
    if (command.count(need.option) == 0) continue;
    if (std::ranges::any_of(need.needs,
                            [&](const std::string& o) { return command.count(o) > 0; })) {
      continue;
    }
    return fmt::format("{} needs {}", need.option, fmt::join(need.needs, " or "));
  }
  return std::nullopt;
}

}  // namespace app
