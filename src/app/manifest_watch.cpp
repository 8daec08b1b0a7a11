/*
 * Rebuilds a manifest's image after its files have been saved, for a caller that either polls
 * between other work or blocks in wait. A change seen by the file watch only marks the time in
 * settle_; the rebuild comes when that says the saves are due. Each rebuild prints its lines, then
 * renews the set of watched files from what it read, so a file newly named in the manifest is
 * followed from then on. Times passed to poll must come from the same clock as monotonic_ns,
 * because wait mixes the two.
 */
#include "app/manifest_watch.h"

#include <poll.h>
#include <time.h>

#include <algorithm>

#include "files/stop_signals.h"

namespace app {

std::int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Widened to 64 bits before multiplying; 2 s and 500 ns give 2'000'000'500.
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

ManifestWatch::ManifestWatch(std::filesystem::path manifest, const ManifestBuild& first,
                             std::vector<files::NamedFile> outputs, std::string command,
                             std::ostream& err)
    : manifest_(std::move(manifest)),
      outputs_(std::move(outputs)),
      command_(std::move(command)),
      err_(err) {
  watch(first);
}

void ManifestWatch::watch(const ManifestBuild& build) {
  // What a failed build did not get as far as reading cannot mend it: only what it read can.
  std::vector<std::filesystem::path> files;
  for (const auto& [path, kind] : build.files) files.push_back(path);
  // Kept from the last build that succeeded; a failed one leaves the earlier list in place.
  if (build.built) good_inputs_ = input_files(build);
  watch_.watch(files);
}

// Returns the image with a count of 0, or no image with the number of lines printed about the
// failure.
play::ImageFeed::Build ManifestWatch::rebuild() {
  ManifestBuild build = build_manifest(manifest_, command_);
  if (build.built) {
    try {
      files::refuse_clashes(input_files(build), outputs_);
    } catch (const files::OutputClash& e) {
      // A clash turns a good build into a failed one: its notes give way to this single error.
      // build.files stays, so the sources are still watched and a save that removes the clash is
      // noticed.
      build.lines = {"mode13 " + command_ + ": " + e.what()};
      build.built.reset();
    }
  }
  for (const std::string& line : build.lines) err_ << line << '\n';
  watch(build);
  if (!build.built) {
    err_ << std::flush;
    return {std::nullopt, build.lines.size()};
  }
  if (const auto note = check_note(build.built->image, manifest_.string())) err_ << *note << '\n';
  err_ << std::flush;
  return {std::move(build.built->image), 0};
}

std::optional<play::ImageFeed::Build> ManifestWatch::poll(std::int64_t host_ns) {
  // The change is recorded before asking what is due, so this call already decides with the newest
  // save in view.
  if (watch_.take_changes()) settle_.changed(host_ns);
  if (!settle_.take_due(host_ns)) return std::nullopt;
  return rebuild();
}

play::ImageFeed::Build ManifestWatch::wait() {
  for (;;) {
    // Checked on each turn; as no sleep is meant to last over about 100 ms, a stop signal is
    // noticed soon even when no file changes.
    files::stop_if_signalled();
    const std::int64_t now = monotonic_ns();
    // Until the saves so far settle, or a while to look for a stop signal.
    std::int64_t wait_ns = 100'000'000;
    // A due time 30 ms ahead shortens the sleep to 30 ms, one 250 ms ahead leaves it at 100 ms,
    // and one already past gives 0.
    if (const auto due = settle_.due_at())
      wait_ns = std::clamp<std::int64_t>(*due - now, 0, wait_ns);
    // The sleep is rounded up to whole milliseconds: 1 ns left becomes 1 ms. Rounded down it would
    // be 0, and the loop would spin until the due time.
    pollfd watched{watch_.descriptor(), POLLIN, 0};
    ::poll(&watched, 1, static_cast<int>((wait_ns + 999'999) / 1'000'000));
    if (std::optional<Build> build = poll(monotonic_ns())) return std::move(*build);
  }
}

}  // namespace app
