#pragma once
// The word among the known ones that a misspelt one most likely meant: a command or an option
// of the command line, a key of a manifest's table.

#include <optional>
#include <string>
#include <vector>

namespace authoring {

// The number of single-character insertions, deletions and substitutions that turn a into b.
std::size_t edit_distance(const std::string& a, const std::string& b);

// The candidate nearest to `word`, when it is near enough to be what was meant.
std::optional<std::string> nearest_word(const std::string& word,
                                        const std::vector<std::string>& candidates);

}  // namespace authoring
