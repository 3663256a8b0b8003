#pragma once
// The palette's one matching rule and the ranking of its five kinds of candidates.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "palette/command_palette.h"

namespace drav::app {

struct PaletteEntry;

struct FuzzyMatch {
  std::int32_t score = 0;
  std::vector<std::size_t> positions;  // byte offsets in the candidate, one per query character
};

// Greedy leftmost subsequence match; the query is trimmed and ASCII-folded, the candidate is not.
std::optional<FuzzyMatch> fuzzy_match(std::string_view candidate, std::string_view query);


// Files, conversations, Drive objects and prompts each keep this many of their best.
inline constexpr std::size_t kPaletteKindKeep = 6;
// The code of the entry the palette never lists.
inline constexpr std::uint8_t kPermissionsCommandCode = 16;

std::optional<std::pair<std::size_t, std::int32_t>> match_palette_command(const PaletteEntry& entry, std::size_t index,
                                                                           const PaletteState& state);
std::vector<PaletteHit> rank_palette_items(const PaletteState& state);
// The same hits, from the cache when the trimmed query, the filter and the lists are unchanged;
// a query extending the cached one matches only the files that matched before.
const std::vector<PaletteHit>& palette_hits(PaletteState& state);
using PaletteAction = PaletteOutcome;
PaletteAction resolve_palette_hit(const PaletteState& state, PaletteHit hit);

struct PaletteChip {
  std::string_view label, category, mark;
};
// The category chips shown while nothing is typed, in their order.
std::span<const PaletteChip> palette_chips();
// A click on the active chip clears the filter; on another, sets it.
void click_palette_chip(PaletteState& state, std::string_view category);

// "N of M" once something (not only spaces) is typed; M counts every candidate the palette holds.
std::optional<std::string> palette_count_text(const PaletteState& state, std::size_t hits);

// Up and Down stop at the ends; the selection then stays inside the list.
std::size_t palette_key_step(std::size_t selected, std::size_t hits, bool up, bool down);

}  // namespace drav::app
