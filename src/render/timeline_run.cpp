/*
 * Plays an image headless into a timeline recorder, then, as a separate step, turns a finished
 * timeline into the bytes of a chart.
 */
#include "render/timeline_run.h"

#include "formats/drawing_png.h"
#include "formats/svg_writer.h"
#include "pc/rom_fonts.h"
#include "render/headless_pacing.h"
#include "render/timeline_layout.h"
#include "render/timeline_sink.h"
#include "run/intro_run.h"

namespace render {

Timeline run_timeline(std::span<const std::uint8_t> bytes, pc::Nanoseconds key_at,
                      pc::Nanoseconds after_key) {
  run::IntroRun run(bytes);
  // The recorder works over the run's own image, so the run is made first and outlives it.
  TimelineSink timeline(run.image());
  run.add_sink(timeline);
  // As fast as the host allows, stopping at a retrace when a stop signal comes.
  HeadlessPacing pacing(false, nullptr, key_at);
  run.set_pacing(pacing);
  run.press_key_at(key_at);
  // A key at 5 s with 10 s after it stops the run at 15 s at the latest.
  run.set_time_limit(key_at + after_key);
  run.run();
  // The same sum as the limit set above, since finish compares the end with it.
  return timeline.finish(key_at + after_key);
}

std::vector<std::uint8_t> timeline_chart(const Timeline& timeline, const std::string& title,
                                         ChartFormat format) {
  const formats::Drawing drawing = draw_timeline(timeline, title);
  if (format == ChartFormat::png) return formats::drawing_png(drawing, pc::rom_font_8x14);
  const std::string svg = formats::drawing_svg(drawing);
  return {svg.begin(), svg.end()};
}

}  // namespace render
