#include "authoring/authoring_error.h"

#include <fmt/format.h>

namespace authoring {

std::string describe(const Place& place) {
  if (place.line > 0) return fmt::format("{}:{}:{}", place.file, place.line, place.column);
  if (!place.detail.empty()) return fmt::format("{}: {}", place.file, place.detail);
  return place.file;
}

AuthoringError::AuthoringError(Place place, const std::string& message)
    : std::runtime_error(fmt::format("{}: {}", describe(place), message)),
      place_(std::move(place)),
      message_(message) {}

AuthoringError from_manifest_key(const AuthoringError& error, const std::string& key,
                                 const Place& key_place) {
  return AuthoringError(error.place(), fmt::format("{} (manifest key {}, {})", error.message(), key,
                                                   describe(key_place)));
}

}  // namespace authoring
