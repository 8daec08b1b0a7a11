#pragma once
// Writing output files so that a failure leaves nothing behind: each file is written under a
// temporary name in its own folder and renamed into place only when all of them are written.
// A stop signal (stop_signals.h, while the command has them set) that comes before the renames
// ends the command with media::RunInterrupted, and nothing is written.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace app {

// Writes every file of `files` (names relative to `folder`, which is created if missing).
// Throws std::runtime_error naming the file that could not be written; then none of them is,
// and a folder it created is gone again.
void write_files(const std::filesystem::path& folder,
                 const std::map<std::string, std::vector<std::uint8_t>>& files);

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

}  // namespace app
