#include "authoring/image_names.h"

namespace authoring {

const std::vector<std::string_view>& start_transition_names() {
  static const std::vector<std::string_view> names{
      "start_none", "start_palette_fade", "start_font_shift_right", "start_font_shift_left"};
  return names;
}

const std::vector<std::string_view>& picture_transition_names() {
  static const std::vector<std::string_view> names{
      "wipe_instant",         "wipe_rows_up",     "wipe_rows_down",    "wipe_columns_left",
      "wipe_columns_right",   "wipe_rows_inward", "wipe_rows_outward", "wipe_columns_inward",
      "wipe_columns_outward", "fade_in_picture",  "fade_out_animated"};
  return names;
}

const std::vector<std::string_view>& cycle_mode_names() {
  static const std::vector<std::string_view> names{"up", "down", "off"};
  return names;
}

const std::vector<std::string_view>& bounce_mode_names() {
  static const std::vector<std::string_view> names{"down", "up", "", "", "stopped"};
  return names;
}

std::string_view name_of(const std::vector<std::string_view>& names, unsigned value) {
  return value < names.size() ? names[value] : std::string_view{};
}

}  // namespace authoring
