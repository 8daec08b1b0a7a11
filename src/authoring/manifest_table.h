#pragma once
// Reading one table of a TOML manifest by its keys, strictly: every value is checked for its
// type and range, a key the table does not know is an error, and every error names the key,
// the manifest and the line and column of the value.

#include <toml++/toml.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/authoring_error.h"

namespace authoring {

class ManifestTable {
 public:
  // `path` is the table's dotted name in the manifest ("" for the top level, "song",
  // "cycle[2]").
  ManifestTable(const toml::table& table, std::string path, std::string manifest);

  // The dotted name of a key of this table: "song.file".
  std::string key_name(std::string_view key) const;
  Place place(const toml::node& node) const;
  // The place of a key's value, or of the table when the key is absent.
  Place place(std::string_view key) const;
  [[noreturn]] void fail(std::string_view key, const std::string& message) const;
  [[noreturn]] void fail_at(const toml::node& node, std::string_view key,
                            const std::string& message) const;

  const toml::node* node(std::string_view key);
  std::optional<std::int64_t> integer(std::string_view key, std::int64_t min, std::int64_t max);
  std::optional<double> number(std::string_view key, double min, double max);
  std::optional<std::string> string(std::string_view key);
  // A value given either as one of `names` (its index is the value) or as a number.
  std::optional<std::int64_t> name_or_number(std::string_view key,
                                             const std::vector<std::string_view>& names,
                                             std::int64_t min, std::int64_t max);
  // The table given for `key`, or nothing when the key is absent.
  std::optional<ManifestTable> table(std::string_view key);
  const toml::array* array(std::string_view key);
  // An integer value of an array or elsewhere, checked against its range.
  std::int64_t integer_at(const toml::node& node, std::string_view key, std::int64_t min,
                          std::int64_t max) const;

  // Reports the first key of the table that no reader asked for.
  void finish() const;

 private:
  const toml::table& table_;
  std::string path_;
  std::string manifest_;
  std::set<std::string, std::less<>> used_;
};

// The place of a TOML parse error in the manifest.
AuthoringError manifest_syntax_error(const toml::parse_error& error, const std::string& manifest);

}  // namespace authoring
