#pragma once
// Model choices over the built-in catalogue: the automatic routing modes, the reasoning levels,
// which rows the pickers offer, and the entry lists the model menus choose from.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "agent/state/model_table.h"

namespace drav::agent {

struct AutoMode {
  std::string_view id;
  std::string_view label;
  float intelligence;
  float speed;
  float cost;
};

inline constexpr std::array<AutoMode, 4> AUTO_MODES = {{
    {"responsive", "Balanced", 0.7f, 0.8f, 0.5f},
    {"cost-efficient", "Cost-efficient", 0.45f, 0.75f, 0.25f},
    {"genius", "Genius", 0.95f, 0.45f, 0.95f},
    {"open-weights", "Open-weights", 0.75f, 0.7f, 0.35f},
}};

inline constexpr std::array<std::string_view, 4> STANDARD_REASONING_LEVELS = {"low", "medium", "high", "xhigh"};
inline constexpr std::array<std::string_view, 5> EXTENDED_REASONING_LEVELS = {"none", "low", "medium", "high",
                                                                              "xhigh"};

// The levels a reasoning row offers: the extended list for the gpt-5.6 rows.
std::span<const std::string_view> reasoning_levels(const ModelSpec& catalogue_row);
// "low reasoning", "medium reasoning", "no reasoning", "high", and "xhigh" for any other level.
std::string_view reasoning_level_label(std::string_view level);

// "auto (balanced)" …; an index above 3 is a bug.
std::string auto_mode_label(std::size_t index);

// Listing classes of a catalogue row for the pickers.
inline constexpr std::uint8_t kListingHidden = 0;
inline constexpr std::uint8_t kListingDashScope = 1;
inline constexpr std::uint8_t kListingRetired = 2;
inline constexpr std::uint8_t kListingListed = 255;
std::uint8_t model_listing(const ModelSpec& catalogue_row);
bool offered_in_spawn_picker(const ModelSpec& catalogue_row);

// The row index of a model id, compared exactly.
std::optional<std::size_t> model_choice_index(std::string_view id);
// Whether the model reads PDF documents; "auto" does.
bool model_reads_documents(std::string_view model);

// One thing the user can choose: an automatic mode or a catalogue row, optionally at a
// reasoning level. Built only from the tables; the level text points into a level list.
struct ModelChoice {
  enum Tag : std::uint8_t { Auto = 0, Catalogue = 1 };
  Tag tag = Auto;
  std::uint8_t index = 0;
  std::optional<std::string_view> level = {};

  static ModelChoice automatic(std::size_t index);
  static ModelChoice row(std::size_t index, std::optional<std::string_view> level = std::nullopt);

  // The row of a catalogue choice, the mode of an automatic one; a wrong tag or an index
  // outside its table is a bug.
  const ModelSpec& catalogue_row() const;
  const AutoMode& mode() const;
  bool matches(std::string_view model, std::string_view auto_mode, std::optional<std::string_view> level) const;
  // "o3", "o3:high", "auto:genius".
  std::string model_id() const;
  bool operator==(const ModelChoice&) const = default;
};

struct ModelMenuEntry {
  ModelChoice choice;
  std::string label;
  bool operator==(const ModelMenuEntry&) const = default;
};

struct ModelMenuRow : ModelMenuEntry {
  bool current = false;
  std::uint8_t mark = 255;  // the provider badge; 255 for an automatic mode
};

// The choice whose model_id() is the text; none for a text no entry gives.
std::optional<ModelChoice> model_choice_by_id(std::string_view id);

// The entries in menu order: the four automatic modes, then the rows sorted by label, one
// entry per level for reasoning rows.
std::vector<ModelMenuEntry> reasoning_levels_for(bool listed_only);
// The same lists, built once for the process.
const std::vector<ModelMenuEntry>& model_menu_entries(bool listed_only);

// The first choice of the unfiltered menu that the model texts name; none when none does.
std::optional<ModelChoice> find_model_choice(std::string_view model, std::string_view auto_mode,
                                             std::optional<std::string_view> level);

// The model menu's rows for a search text, marked with the conversation's present choice.
std::vector<ModelMenuRow> build_model_menu_rows(std::string_view search, std::string_view model,
                                                std::string_view auto_mode, std::optional<std::string_view> level);

}  // namespace drav::agent
