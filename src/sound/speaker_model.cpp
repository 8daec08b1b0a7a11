/*
 * Holds the speaker models as constant tables and answers lookups by enumerator and by name.
 * Names, versions and labels are read from the definitions array, which is indexed by the
 * enumerator's value, while listing and stepping follow the order of speaker_models.
 */
#include "sound/speaker_model.h"

#include <charconv>
#include <numbers>

namespace sound {
namespace {

constexpr double butterworth_q = std::numbers::sqrt2 / 2;

constexpr SectionSpec cone_v1[] = {
    {SectionKind::high_pass, 450, 1.2},
    {SectionKind::first_order_high_pass, 200},
    {SectionKind::peaking, 3'500, 2, 4},
    {SectionKind::low_pass, 6'000, butterworth_q},
};

constexpr SectionSpec piezo_v1[] = {
    {SectionKind::high_pass, 1'000, butterworth_q},
    {SectionKind::peaking, 3'000, 4, 12},
    {SectionKind::low_pass, 6'000, butterworth_q},
};

constexpr SectionSpec lineout_v1[] = {
    {SectionKind::first_order_high_pass, 14.5},
};

constexpr SectionSpec filtered_v1[] = {
    {SectionKind::high_pass, 120, butterworth_q},
    {SectionKind::low_pass, 4'300, butterworth_q},
};

// By SpeakerModel. A released definition is never edited: a new fit is a new entry.
constexpr ModelDefinition definitions[] = {
    {"raw", 1, {}, 0},
    {"cone", 1, cone_v1, -3.672},
    {"piezo", 1, piezo_v1, -11.724},
    {"lineout", 1, lineout_v1, 0},
    {"filtered", 1, filtered_v1, 0},
};
// Compares only the counts: the entries must be kept in the enumerators' order by hand, or a model
// gets another's sections.
static_assert(std::size(definitions) == speaker_models.size());

}  // namespace

// The reference is to static data, so it stays valid for the whole run.
const ModelDefinition& model_definition(SpeakerModel model) {
  return definitions[static_cast<std::size_t>(model)];
}

std::string_view model_name(SpeakerModel model) {
  return model_definition(model).name;
}

std::string model_label(SpeakerModel model) {
  const ModelDefinition& d = model_definition(model);
  return std::string(d.name) + " v" + std::to_string(d.version);
}

std::optional<SpeakerModel> find_speaker_model(std::string_view name) {
  for (const SpeakerModel model : speaker_models) {
    const ModelDefinition& d = model_definition(model);
    if (name == d.name) return model;
    // NAME-vN: this definition when N is its version.
    if (!name.starts_with(d.name) || !name.substr(d.name.size()).starts_with("-v")) continue;
    const std::string_view digits = name.substr(d.name.size() + 2);
    int version = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), version);
    // The whole rest must be the version as plainly written: "cone-v1" matches, while "cone-v01"
    // fails on its leading zero, "cone-v1x" because parsing stops before the x, and "cone-v"
    // because there is no number to parse.
    if (error == std::errc() && end == digits.data() + digits.size() && !digits.starts_with('0') &&
        version == d.version) {
      return model;
    }
  }
  return std::nullopt;
}

std::string model_choices() {
  std::string choices;
  for (const SpeakerModel model : speaker_models) {
    if (!choices.empty()) choices += '|';
    choices += model_name(model);
  }
  return choices;
}

// Finds the model's place and wraps at the end: filtered is at 4, and (4 + 1) % 5 gives 0, raw.
// The search ends only because speaker_models lists every enumerator.
SpeakerModel next_speaker_model(SpeakerModel model) {
  std::size_t at = 0;
  while (speaker_models[at] != model) ++at;
  return speaker_models[(at + 1) % speaker_models.size()];
}

}  // namespace sound
