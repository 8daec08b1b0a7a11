#pragma once
// When each command of an image's script first runs: a headless run of the image (run/intro_run.h)
// that notes the time of each command event and ends soon after the last one wanted.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace authoring {

// The virtual time in seconds at which each of the first `commands` command events of a
// headless run of `image` happens (nothing for those the run does not reach in `run_for`
// seconds); the run ends soon after the last one. `run_seconds` is set to how far it ran, at
// most `run_for`.
std::vector<std::optional<double>> first_command_times(const std::vector<std::uint8_t>& image,
                                                       std::size_t commands, double run_for,
                                                       double& run_seconds);

}  // namespace authoring
