#include "effects/transitions.h"
#include "intro/program_sequence.h"

namespace intro {
namespace {

// Entry 10 runs the frame pass between its steps; the effects below the sequence are handed it.
void fade_out_animated(const image::IntroImage& image, hw::Bus& bus) {
  effects::fade_out_animated(image, bus, frame_pass);
}

}  // namespace

const std::array<TableEntry, 4> StartTransitionTable{{
    {"start_none", effects::start_none},
    {"start_palette_fade", effects::start_palette_fade},
    {"start_font_shift_right", effects::start_font_shift_right},
    {"start_font_shift_left", effects::start_font_shift_left},
}};

const std::array<TableEntry, 11> PictureTransitionTable{{
    {"wipe_instant", effects::wipe_instant},
    {"wipe_rows_up", effects::wipe_rows_up},
    {"wipe_rows_down", effects::wipe_rows_down},
    {"wipe_columns_left", effects::wipe_columns_left},
    {"wipe_columns_right", effects::wipe_columns_right},
    {"wipe_rows_inward", effects::wipe_rows_inward},
    {"wipe_rows_outward", effects::wipe_rows_outward},
    {"wipe_columns_inward", effects::wipe_columns_inward},
    {"wipe_columns_outward", effects::wipe_columns_outward},
    {"fade_in_picture", effects::fade_in_picture},
    {"fade_out_animated", fade_out_animated},
}};

void run_transition(std::string_view table_name, std::span<const TableEntry> table,
                    std::uint8_t index, const image::IntroImage& image, hw::Bus& bus) {
  const TableEntry& entry = index < table.size() ? table[index] : table[0];
  const auto report = [&](std::string_view phase) {
    bus.report(hw::TraceEvent("transition")
                   .add("table", table_name)
                   .add("index", index)
                   .add("entry", entry.name)
                   .add("phase", phase));
  };
  report("begin");
  entry.run(image, bus);
  report("end");
}

}  // namespace intro
