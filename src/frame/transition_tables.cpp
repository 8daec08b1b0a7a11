#include "effects/transitions.h"
#include "frame/program_sequence.h"
#include "frame/stand_ins.h"

namespace frame {

const std::array<TableEntry, 4> StartTransitionTable{{
    {"start_none", effects::start_none},
    {"start_palette_fade (stand-in)", stand_in_start_transition},
    {"start_font_shift_right (stand-in)", stand_in_start_transition},
    {"start_font_shift_left (stand-in)", stand_in_start_transition},
}};

const std::array<TableEntry, 11> PictureTransitionTable{{
    {"wipe_instant", effects::wipe_instant},
    {"wipe_rows_up (stand-in)", stand_in_picture_transition},
    {"wipe_rows_down (stand-in)", stand_in_picture_transition},
    {"wipe_columns_left (stand-in)", stand_in_picture_transition},
    {"wipe_columns_right (stand-in)", stand_in_picture_transition},
    {"wipe_rows_inward (stand-in)", stand_in_picture_transition},
    {"wipe_rows_outward (stand-in)", stand_in_picture_transition},
    {"wipe_columns_inward (stand-in)", stand_in_picture_transition},
    {"wipe_columns_outward (stand-in)", stand_in_picture_transition},
    {"fade_in_picture (stand-in)", stand_in_picture_transition},
    {"fade_out_animated (stand-in)", stand_in_fade_out_animated},
}};

void run_transition(std::string_view table_name, std::span<const TableEntry> table,
                    std::uint8_t index, const IntroImage& image, hw::Bus& bus) {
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

}  // namespace frame
