#pragma once
// Options that mean something only beside another (--video-size without --video shapes no
// video): a command given one without what it needs refuses it in one line, instead of leaving
// it unheard.

#include <CLI/CLI.hpp>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace app {

struct OptionNeed {
  std::string option;              // "--video-size"
  std::vector<std::string> needs;  // any one of these will do
};

// "--video-size needs --video" for the first of `needs` that the parsed `command` leaves unmet;
// nothing when every option given has what it needs.
std::optional<std::string> unmet_need(const CLI::App& command, std::span<const OptionNeed> needs);

}  // namespace app
