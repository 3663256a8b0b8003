/*
 * Builds the model menus from the static model table and automatic modes, and turns saved texts
 * back into choices. reasoning_levels_for makes the ordered entries, and model_menu_entries keeps
 * a listed and a full copy for the life of the process. Menu rows are filtered from the listed
 * copy, while lookups search the full one, so a model no longer offered can still be resolved. A
 * choice holds only an index and a view into these tables; an index outside its table panics.
 */
#include "agent/state/model_catalogue.h"

#include <algorithm>
#include <numeric>

#include "drav/core/panic.h"
#include "drav/core/unicode.h"

namespace drav::agent {

namespace {

constexpr std::string_view kRetired[] = {"gpt-5-codex", "gpt-5.1-codex", "gpt-5.2-codex", "gpt-5.1-codex-max",
                                         "gpt-5.1-codex-mini"};

constexpr std::string_view kDashScope[] = {
    "qwen3.8-27b-dashscope", "qwen3.6-27b-dashscope", "qwen3-coder-plus", "qwen3-coder-flash",
    "qwen3-coder-next", "qwen3-coder-480b-a35b-instruct", "qwq-plus", "qwen-plus", "qwen-turbo", "qwen-flash",
    "qwen-coder-plus", "qwen3-max", "qwen3.5-plus", "qwen3.5-flash", "qwen3.6-flash", "qwen3.7-flash",
    "qwen3-8b", "qwen3-14b", "qwen3-32b", "qwen3-30b-a3b", "qwen3-30b-a3b-instruct-2507",
    "qwen3-30b-a3b-thinking-2507", "qwen3-235b-a22b", "qwen3-235b-a22b-instruct-2507",
    "qwen3-235b-a22b-thinking-2507", "qwen3-next-80b-a3b-instruct", "qwen3-next-80b-a3b-thinking",
    "qwen3.5-122b-a10b", "qwen3.5-27b", "qwen3.5-35b-a3b", "qwen3.5-397b-a17b", "qwen3.6-35b-a3b",
    "qwen3.8-2.4t-a95b"};

template <std::size_t N>
bool one_of(std::string_view id, const std::string_view (&ids)[N]) {
  // Compares whole ids, so a variant with a suffix needs its own entry in the table.
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// A choice names one of the tables' entries; anything else means the caller built it wrongly.
[[noreturn]] void bad_choice(const char* what) { panic(std::string("model choice out of range: ") + what); }

}  // namespace

// Both spans refer to constant arrays that live as long as the program, which is why a level taken
// from them can be kept in a ModelChoice as a view.
std::span<const std::string_view> reasoning_levels(const ModelSpec& catalogue_row) {
  if (catalogue_row.id.size() >= 7 && catalogue_row.id.starts_with("gpt-5.6")) return EXTENDED_REASONING_LEVELS;
  return STANDARD_REASONING_LEVELS;
}

std::string_view reasoning_level_label(std::string_view level) {
  if (level == "low") return "low reasoning";
  if (level == "medium") return "medium reasoning";
  if (level == "none") return "no reasoning";
  if (level == "high") return "high";
  return "xhigh";
}

std::string auto_mode_label(std::size_t index) {
  if (index >= AUTO_MODES.size()) bad_choice("automatic mode");
  return "auto (" + core::to_lower(AUTO_MODES[index].label) + ")";
}

// The first match wins: a row of provider group 10 is hidden even if its id is also in one of the
// two lists.
std::uint8_t model_listing(const ModelSpec& catalogue_row) {
  if (catalogue_row.provider_group == 10) return kListingHidden;
  if (one_of(catalogue_row.id, kRetired)) return kListingRetired;
  if (one_of(catalogue_row.id, kDashScope)) return kListingDashScope;
  return kListingListed;
}

bool offered_in_spawn_picker(const ModelSpec& catalogue_row) { return model_listing(catalogue_row) == kListingListed; }

// Scans the rows whatever their listing class; if an id occurred twice, the first row would win.
std::optional<std::size_t> model_choice_index(std::string_view id) {
  for (std::size_t i = 0; i < MODEL_SPECS.size(); ++i)
    if (MODEL_SPECS[i].id == id) return i;
  return std::nullopt;
}

bool model_reads_documents(std::string_view model) {
  if (model == "auto") return true;
  const auto i = model_choice_index(model);
  // An unknown id gives false, and the test of i keeps the empty optional from being dereferenced.
  return i && MODEL_SPECS[*i].documents;
}

ModelChoice ModelChoice::automatic(std::size_t index) {
  if (index >= AUTO_MODES.size()) bad_choice("automatic mode");
  return ModelChoice{Auto, static_cast<std::uint8_t>(index), std::nullopt};
}

ModelChoice ModelChoice::row(std::size_t index, std::optional<std::string_view> level) {
  if (index >= MODEL_SPECS.size()) bad_choice("catalogue row");
  // The index is stored in one byte, which limits the table to 256 rows. The level is kept as a
  // view and not checked against the row, so it must come from one of the constant level lists.
  return ModelChoice{Catalogue, static_cast<std::uint8_t>(index), level};
}

const ModelSpec& ModelChoice::catalogue_row() const {
  // The tag is checked as well as the range, because a small index such as 2 can be valid in both
  // tables.
  if (tag != Catalogue || index >= MODEL_SPECS.size()) bad_choice("catalogue row");
  return MODEL_SPECS[index];
}

const AutoMode& ModelChoice::mode() const {
  if (tag != Auto || index >= AUTO_MODES.size()) bad_choice("automatic mode");
  return AUTO_MODES[index];
}

bool ModelChoice::matches(std::string_view model, std::string_view auto_mode,
                          std::optional<std::string_view> want_level) const {
  // An automatic choice ignores the wanted level; only the mode id counts.
  if (tag == Auto) return model == "auto" && auto_mode == mode().id;
  if (model != catalogue_row().id) return false;
  // No wanted level matches only a choice without one. The menu entries of a reasoning row all
  // carry a level, so asking for such a model without a level matches none of them.
  if (!want_level) return !level.has_value();
  return level && *level == *want_level;
}

std::string ModelChoice::model_id() const {
  if (tag == Auto) return "auto:" + std::string(mode().id);
  std::string id(catalogue_row().id);
  if (level) {
    id += ':';
    id += *level;
  }
  return id;
}

std::optional<ModelChoice> find_model_choice(std::string_view model, std::string_view auto_mode,
                                             std::optional<std::string_view> level) {
  for (const auto& e : model_menu_entries(false))
    if (e.choice.matches(model, auto_mode, level)) return e.choice;
  return std::nullopt;
}

std::vector<ModelMenuEntry> reasoning_levels_for(bool listed_only) {
  std::vector<ModelMenuEntry> out;
  out.reserve(4 + MODEL_SPECS.size() * 2);
  for (std::size_t i = 0; i < AUTO_MODES.size(); ++i) out.push_back({ModelChoice::automatic(i), auto_mode_label(i)});
  // Sorts indices instead of rows, so each choice keeps its place in the table: if row 5 sorts
  // first, its choice still holds index 5. Rows with equal labels come in no guaranteed order.
  std::array<std::size_t, kModelSpecCount> order;
  std::iota(order.begin(), order.end(), std::size_t{0});
  // string_view compares byte by byte, a prefix first.
  std::sort(order.begin(), order.end(), [](std::size_t a, std::size_t b) { return MODEL_SPECS[a].label < MODEL_SPECS[b].label; });
  for (const std::size_t i : order) {
    const ModelSpec& catalogue_row = MODEL_SPECS[i];
    if (listed_only && model_listing(catalogue_row) != kListingListed) continue;
    if (!catalogue_row.reasoning) {
      out.push_back({ModelChoice::row(i), std::string(catalogue_row.label)});
      continue;
    }
    // A reasoning row has no entry without a level. A label X gives "X (low reasoning)" through "X
    // (xhigh)": four entries, or five where the extended list applies.
    for (const std::string_view level : reasoning_levels(catalogue_row)) {
      std::string label(catalogue_row.label);
      label += " (";
      label += reasoning_level_label(level);
      label += ')';
      out.push_back({ModelChoice::row(i, level), std::move(label)});
    }
  }
  return out;
}

const std::vector<ModelMenuEntry>& model_menu_entries(bool listed_only) {
  // The first call builds both lists, whichever is asked for. They never change afterwards, so
  // references to their entries stay valid.
  static const std::vector<ModelMenuEntry> listed = reasoning_levels_for(true);
  static const std::vector<ModelMenuEntry> all = reasoning_levels_for(false);
  return listed_only ? listed : all;
}

// Compares with the full text of each entry, so "auto:genius" is found but plain "auto" is not,
// and a reasoning model needs its level, as in "o3:high".
std::optional<ModelChoice> model_choice_by_id(std::string_view id) {
  for (const auto& e : model_menu_entries(false))
    if (e.choice.model_id() == id) return e.choice;
  return std::nullopt;
}

namespace {

// The entry labels lower-cased once, beside the listed entries.
const std::vector<std::string>& lowered_listed_labels() {
  // Label i belongs to listed entry i; the menu search relies on both lists having the same order
  // and length.
  static const std::vector<std::string> labels = [] {
    std::vector<std::string> out;
    for (const auto& e : model_menu_entries(true)) out.push_back(core::to_lower(e.label));
    return out;
  }();
  return labels;
}

}  // namespace

std::vector<ModelMenuRow> build_model_menu_rows(std::string_view search, std::string_view model,
                                                std::string_view auto_mode, std::optional<std::string_view> level) {
  // A search of spaces alone becomes empty and so keeps all rows. "HIGH " becomes "high", which
  // finds the xhigh entries too, since the match may start anywhere in the label.
  const std::string needle = core::to_lower(core::trim(search));
  const auto& entries = model_menu_entries(true);
  const auto& lowered = lowered_listed_labels();
  std::vector<ModelMenuRow> rows;
  rows.reserve(needle.empty() ? entries.size() : 32);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!needle.empty() && lowered[i].find(needle) == std::string::npos) continue;
    ModelMenuRow row;
    // Copies only the entry part of the row; the mark and the current flag are set next.
    static_cast<ModelMenuEntry&>(row) = entries[i];
    // The tag is tested first because catalogue_row() panics on an automatic choice.
    row.mark = entries[i].choice.tag == ModelChoice::Auto ? 255 : entries[i].choice.catalogue_row().provider_mark;
    row.current = entries[i].choice.matches(model, auto_mode, level);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace drav::agent
