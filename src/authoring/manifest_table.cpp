#include "authoring/manifest_table.h"

#include <fmt/format.h>

#include <cmath>

#include "authoring/nearest_word.h"

namespace authoring {
namespace {

std::string_view type_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a number with a fraction";
    case toml::node_type::boolean:
      return "true or false";
    default:
      return "a date or time";
  }
}

}  // namespace

ManifestTable::ManifestTable(const toml::table& table, std::string path, std::string manifest)
    : table_(table), path_(std::move(path)), manifest_(std::move(manifest)) {}

std::string ManifestTable::key_name(std::string_view key) const {
  if (path_.empty()) return std::string(key);
  if (key.empty()) return path_;
  return fmt::format("{}.{}", path_, key);
}

Place ManifestTable::place(const toml::node& node) const {
  const toml::source_region& source = node.source();
  return {manifest_, source.begin.line, source.begin.column, {}};
}

Place ManifestTable::place(std::string_view key) const {
  if (const toml::node* n = table_.get(key)) return place(*n);
  return place(static_cast<const toml::node&>(table_));
}

void ManifestTable::fail(std::string_view key, const std::string& message) const {
  throw AuthoringError(place(key), fmt::format("{}: {}", key_name(key), message));
}

void ManifestTable::fail_at(const toml::node& node, std::string_view key,
                            const std::string& message) const {
  throw AuthoringError(place(node), fmt::format("{}: {}", key_name(key), message));
}

const toml::node* ManifestTable::node(std::string_view key) {
  used_.emplace(key);
  return table_.get(key);
}

std::int64_t ManifestTable::integer_at(const toml::node& node, std::string_view key,
                                       std::int64_t min, std::int64_t max) const {
  const auto value = node.value_exact<std::int64_t>();
  if (!value) {
    fail_at(node, key,
            fmt::format("must be an integer from {} to {}, not {}", min, max, type_name(node)));
  }
  if (*value < min || *value > max) {
    fail_at(node, key, fmt::format("{} is out of range; it must be {} to {}", *value, min, max));
  }
  return *value;
}

std::optional<std::int64_t> ManifestTable::integer(std::string_view key, std::int64_t min,
                                                   std::int64_t max) {
  const toml::node* n = node(key);
  if (n == nullptr) return std::nullopt;
  return integer_at(*n, key, min, max);
}

std::optional<double> ManifestTable::number(std::string_view key, double min, double max) {
  const toml::node* n = node(key);
  if (n == nullptr) return std::nullopt;
  std::optional<double> value;
  if (const auto i = n->value_exact<std::int64_t>()) value = static_cast<double>(*i);
  if (const auto f = n->value_exact<double>()) value = *f;
  if (!value) fail(key, fmt::format("must be a number, not {}", type_name(*n)));
  if (!(std::isfinite(*value) && *value >= min && *value <= max)) {
    fail(key, fmt::format("{} is out of range; it must be {} to {}", *value, min, max));
  }
  return value;
}

std::optional<std::string> ManifestTable::string(std::string_view key) {
  const toml::node* n = node(key);
  if (n == nullptr) return std::nullopt;
  const auto value = n->value_exact<std::string>();
  if (!value) fail(key, fmt::format("must be a string, not {}", type_name(*n)));
  return *value;
}

std::optional<std::int64_t> ManifestTable::name_or_number(
    std::string_view key, const std::vector<std::string_view>& names, std::int64_t min,
    std::int64_t max) {
  const toml::node* n = node(key);
  if (n == nullptr) return std::nullopt;
  if (const auto text = n->value_exact<std::string>()) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == *text) return static_cast<std::int64_t>(i);
    }
    std::string known;
    for (const std::string_view name : names) {
      if (name.empty()) continue;
      known += known.empty() ? "" : ", ";
      known += name;
    }
    fail(key,
         fmt::format("\"{}\" is not one of {} (or a number {} to {})", *text, known, min, max));
  }
  if (!n->is_integer()) {
    fail(key, fmt::format("must be a name or a number, not {}", type_name(*n)));
  }
  return integer_at(*n, key, min, max);
}

std::optional<ManifestTable> ManifestTable::table(std::string_view key) {
  const toml::node* n = node(key);
  if (n == nullptr) return std::nullopt;
  const toml::table* t = n->as_table();
  if (t == nullptr) fail(key, fmt::format("must be a table, not {}", type_name(*n)));
  return ManifestTable(*t, key_name(key), manifest_);
}

const toml::array* ManifestTable::array(std::string_view key) {
  const toml::node* n = node(key);
  if (n == nullptr) return nullptr;
  const toml::array* a = n->as_array();
  if (a == nullptr) fail(key, fmt::format("must be an array, not {}", type_name(*n)));
  return a;
}

void ManifestTable::finish() const {
  for (const auto& [key, value] : table_) {
    if (used_.contains(key.str())) continue;
    // Every key the table knows has been asked for by now.
    const std::vector<std::string> known(used_.begin(), used_.end());
    const std::optional<std::string> near = nearest_word(std::string(key.str()), known);
    throw AuthoringError(place(value),
                         fmt::format("{}: no such key{}{}", key_name(key.str()),
                                     path_.empty() ? "" : fmt::format(" in [{}]", path_),
                                     near ? fmt::format("; did you mean {}?", *near) : ""));
  }
}

AuthoringError manifest_syntax_error(const toml::parse_error& error, const std::string& manifest) {
  const toml::source_region& source = error.source();
  return AuthoringError({manifest, source.begin.line, source.begin.column, {}},
                        fmt::format("not valid TOML: {}", error.description()));
}

}  // namespace authoring
