#pragma once
// The names a manifest and the reports use for the values of the image's settings: the
// entries of the two transition tables, the cycling modes and the bounce modes.

#include <string_view>
#include <vector>

namespace authoring {

// Index = the setting's value; an empty name is a value with no name of its own.
const std::vector<std::string_view>& start_transition_names();
const std::vector<std::string_view>& picture_transition_names();
const std::vector<std::string_view>& cycle_mode_names();   // 0 up, 1 down, 2 off
const std::vector<std::string_view>& bounce_mode_names();  // 0 down, 1 up, 4 stopped

// The name of `value` in `names`, or empty.
std::string_view name_of(const std::vector<std::string_view>& names, unsigned value);

}  // namespace authoring
