#include "app/info_command.h"

#include <fmt/format.h>

#include <iostream>
#include <optional>
#include <vector>

#include "app/command_line.h"
#include "app/image_file.h"
#include "app/manifest_build.h"
#include "app/option_needs.h"
#include "authoring/command_times.h"
#include "authoring/image_info.h"
#include "files/output_files.h"
#include "files/stop_signals.h"
#include "render/timeline_run.h"
#include "sound/speaker_response.h"

namespace app {
namespace {

// The timeline's run ends at most this long after its keystroke: an exit transition lasts
// seconds, and one that never ends is cut here.
constexpr double timeline_after_key = 60.0;

const OptionNeed info_needs[] = {
    {"--key-at", {"--timeline"}},
};

std::optional<render::ChartFormat> chart_format(const std::filesystem::path& path) {
  if (path.extension() == ".svg") return render::ChartFormat::svg;
  if (path.extension() == ".png") return render::ChartFormat::png;
  return std::nullopt;
}

}  // namespace

void add_info_command(CLI::App& app, InfoOptions& options, int& exit_code) {
  CLI::App* info = app.add_subcommand(
      "info",
      "Tell what an intro image holds: transitions, cycling ranges, fonts, the song's length, "
      "and the script's commands with the time each first runs in a headless run");
  CLI::Option* image =
      info->add_option("image", options.image,
                       "Intro image file, or a manifest (.toml) to build in memory and tell of");
  info->add_option("--run-for", options.run_for,
                   "Virtual seconds at most of the headless run that times the commands")
      ->capture_default_str()
      ->check(number_from(0.0, 86'400.0, "seconds"));
  CLI::Option* timeline =
      info->add_option("--timeline", options.timeline,
                       "Draw one run as a timeline into this file, .svg or .png: the transitions, "
                       "the script's commands and [END]s, waits, palette cycling and the song on a "
                       "time axis, up to 60 s after the key");
  info->add_option("--key-at", options.key_at,
                   "Virtual time in seconds of the timeline's keystroke, as render's")
      ->capture_default_str()
      ->check(number_from(0.0, 1.0e6, "seconds"));
  info->add_option("--speaker-response", options.speaker_response,
                   "Instead of an image: print a speaker model's magnitude response, 20 Hz to "
                   "20 kHz, as lines of Hz and dB (the table the README's plot is drawn from)")
      ->check(speaker_model_name())
      ->excludes(image)
      ->excludes(timeline);
  info->callback([&options, &exit_code, info, image] {
    if (options.speaker_response) {
      write_speaker_response(speaker_model_named(*options.speaker_response), std::cout);
      exit_code = 0;
      return;
    }
    if (image->count() == 0) throw CLI::RequiredError("image");
    if (const auto problem = unmet_need(*info, info_needs)) {
      std::cerr << "mode13 info: " << *problem << '\n';
      exit_code = 2;
      return;
    }
    exit_code = run_info(options, std::cout, std::cerr);
  });
}

void write_speaker_response(sound::SpeakerModel model, std::ostream& out) {
  out << fmt::format("# {}: magnitude response, G included\n# Hz\tdB\n", sound::model_label(model));
  for (const sound::ResponsePoint& p : sound::response_table(model)) {
    out << fmt::format("{:.1f}\t{:.2f}\n", p.hz, p.db == 0 ? 0.0 : p.db);
  }
}

int run_info(const InfoOptions& options, std::ostream& out, std::ostream& err) {
  // A stop signal before the timeline is renamed into place leaves nothing (files/output_files.h).
  const files::StopSignals stop_signals;
  std::vector<std::uint8_t> bytes;
  std::vector<files::NamedFile> inputs;
  std::string name = options.image.string();
  try {
    if (is_manifest(options.image)) {
      const ManifestBuild build = build_manifest(options.image, "info");
      for (const std::string& line : build.lines) err << line << '\n';
      if (!build.built) return 2;
      bytes = build.built->image;
      inputs = input_files(build);
      name += " (built)";
    } else {
      bytes = read_image_file(options.image);
      inputs.push_back({"the image " + options.image.string(), options.image});
    }
    std::optional<render::ChartFormat> format;
    if (options.timeline) {
      format = chart_format(*options.timeline);
      if (!format) {
        throw InputError(fmt::format("--timeline {}: a timeline is an .svg or a .png file",
                                     options.timeline->string()));
      }
      const files::NamedFile chart{"--timeline " + options.timeline->string(), *options.timeline,
                                   "the timeline"};
      try {
        files::refuse_clashes(inputs, std::span(&chart, 1));
      } catch (const files::OutputClash& e) {
        throw InputError(e.what());
      }
    }

    const std::vector<authoring::ScriptCommand> commands = authoring::first_pass_commands(bytes);
    double run_seconds = 0;
    const std::vector<std::optional<double>> times =
        authoring::first_command_times(bytes, commands.size(), options.run_for, run_seconds);
    std::optional<pc::Nanoseconds> timeline_end;
    if (options.timeline) {
      const pc::Nanoseconds key_at = pc::timing::from_seconds(options.key_at);
      const render::Timeline timeline =
          render::run_timeline(bytes, key_at, pc::timing::from_seconds(timeline_after_key));
      const std::string title =
          fmt::format("{}, key at {} s", name, pc::timing::to_seconds(key_at));
      files::write_file(*options.timeline, render::timeline_chart(timeline, title, *format));
      timeline_end = timeline.end;
    }
    out << name << '\n' << authoring::describe_image(bytes, times, run_seconds);
    if (timeline_end) {
      out << fmt::format("timeline: {} ({:.3f} s of virtual time)\n", options.timeline->string(),
                         pc::timing::to_seconds(*timeline_end));
    }
    return 0;
  } catch (const files::RunInterrupted& e) {
    err << fmt::format("mode13 info: stopped by {}; nothing was written\n",
                       files::stop_signal_name(e.signal));
    return 128 + e.signal;
  } catch (const InputError& e) {
    err << "mode13 info: " << e.what() << '\n';
    return 2;
  } catch (const std::runtime_error& e) {
    err << "mode13 info: " << e.what() << '\n';
    return 2;
  }
}

}  // namespace app
