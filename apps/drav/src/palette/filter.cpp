/*
 * Scores candidates against the typed query and turns the winners into hits, which name a kind and
 * an index rather than holding text. An empty query or a set category ranks registry commands
 * alone; any other query ranks commands, conversations, Drive objects, files and prompts together.
 * palette_hits is the caching way in and rank_palette_items the uncached one, and both go through
 * rank_short or rank_full. A hit's index means something only against the lists it was ranked
 * from, so resolve_palette_hit needs the same state contents.
 */
#include "palette/filter.h"

#include <algorithm>
#include <array>

#include "app/chrome/window_commands.h"
#include "drav/core/unicode.h"
#include "settings/data_dirs.h"

namespace drav::app {
namespace fs = std::filesystem;
namespace {

// Folds ASCII letters only, so an accented capital matches just itself.
constexpr char32_t fold(char32_t c) { return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c; }

constexpr bool word_break(char32_t c) { return c == U' ' || c == U'-' || c == U'/' || c == U'_'; }


// A hit with its sort keys. The tie value orders kinds at equal score: commands 0, conversations
// 1, Drive objects and prompts 2, files 3.
struct Scored {
  std::int32_t score;
  std::uint8_t tie;
  PaletteHit hit;
};

// Strict on purpose: equal scores compare as neither better, which lets upper_bound and
// stable_sort keep arrival order.
bool better(const Scored& a, const Scored& b) { return a.score > b.score; }

// The query as matched: trimmed, ASCII-folded code points.
std::u32string folded_query(std::string_view query) {
  std::u32string q;
  for (const auto c : core::code_points(core::trim(query))) q.push_back(fold(c.value));
  return q;
}

// The match of a folded, non-empty query; positions are recorded only when asked for. ASCII
// runs are read byte by byte (a byte is a character there); the rest is decoded.
std::optional<std::int32_t> score_folded(std::string_view candidate, std::u32string_view q,
                                         std::vector<std::size_t>* positions) {
  // The step below reads q[qi] unchecked, so an empty query has to leave here.
  if (q.empty()) return 0;
  std::int32_t score = 0;
  std::size_t qi = 0;
  std::size_t index = 0;  // character index in the candidate
  std::size_t last = 0;   // character index of the previous match
  bool any = false;
  char32_t before = 0;    // the previous candidate character as written
  // Feeds one candidate character to the match and returns true once the query is used up. It must
  // not be called again after that, as qi would then be past the end; both loops break on it. For
  // "New tab" and "nt", N at the start earns 1 + 16 and t after the space 1 + 10, 28 in all.
  const auto step = [&](char32_t value, std::size_t offset) {
    if (fold(value) == q[qi]) {
      std::int32_t add = 1;
      if (index == 0) {
        add += 16;
      } else {
        if (word_break(before)) add += 10;
        // Without the flag, a first match at index 1 would pass for a neighbour of the initial
        // last = 0. This bonus adds to the word-break one.
        if (any && last + 1 == index) add += 8;
      }
      score += add;
      if (positions) positions->push_back(offset);
      last = index;
      any = true;
      ++qi;
    }
    before = value;
    ++index;
    return qi == q.size();
  };
  std::size_t i = 0;
  bool done = false;
  for (; i < candidate.size() && static_cast<unsigned char>(candidate[i]) < 0x80; ++i)
    if ((done = step(static_cast<unsigned char>(candidate[i]), i))) break;
  // Decoding starts at the first non-ASCII byte, so offsets are shifted by i to stay relative to
  // the whole candidate, while the character index simply runs on.
  if (!done && i < candidate.size())
    for (const auto c : core::code_points(candidate.substr(i)))
      if (step(c.value, c.offset + i)) break;
  if (qi < q.size()) return std::nullopt;
  // Long candidates lose a point per 12 full bytes: 30 bytes cost 2. A weak match in a long path
  // can go below zero and still counts, since only nullopt means no match.
  return score - static_cast<std::int32_t>(candidate.size() / 12);
}

// Keeps the best few in score order; equal scores keep the order they came in.
void keep_best(std::vector<Scored>& best, const Scored& hit) {
  // A full list turns away a hit that merely equals its worst, so the earlier item stays.
  if (best.size() == kPaletteKindKeep && hit.score <= best.back().score) return;
  best.insert(std::upper_bound(best.begin(), best.end(), hit, better), hit);
  if (best.size() > kPaletteKindKeep) best.pop_back();
}

// Matches every item of one list and appends its best few, in score order.
template <class List, class Text>
void append_best(std::vector<Scored>& out, const List& list, std::u32string_view query, PaletteHitKind kind,
                 std::uint8_t tie, Text text) {
  // Each list gets its own short list, so a long one can't crowd out the others.
  std::vector<Scored> best;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (auto m = score_folded(text(list[i]), query, nullptr)) keep_best(best, {*m, tie, {kind, i}});
  out.insert(out.end(), best.begin(), best.end());
}

}  // namespace

// An empty query matches everything with score 0 and no positions. Otherwise the positions are
// byte offsets, also behind multi-byte characters.
std::optional<FuzzyMatch> fuzzy_match(std::string_view candidate, std::string_view query) {
  const std::u32string q = folded_query(query);
  FuzzyMatch out;
  if (q.empty()) return out;
  out.positions.reserve(q.size());
  const auto score = score_folded(candidate, q, &out.positions);
  if (!score) return std::nullopt;
  out.score = *score;
  return out;
}

// The index is handed back untouched beside the score. The category is tested before the query, so
// a category with nothing typed lists only its suggested entries.
std::optional<std::pair<std::size_t, std::int32_t>> match_palette_command(const PaletteEntry& entry, std::size_t index,
                                                                           const PaletteState& s) {
  if (entry.command == kPermissionsCommandCode) return std::nullopt;
  if (s.category && entry.category != *s.category) return std::nullopt;
  if (core::trim(s.query).empty()) {
    if (!entry.suggested) return std::nullopt;
    return std::pair{index, std::int32_t{0}};
  }
  auto m = fuzzy_match(entry.name, s.query);
  if (!m) return std::nullopt;
  return std::pair{index, m->score};
}

namespace {

// The ranking of the full path; `files_of` limits the files looked at (none: all), and every
// file that matches is noted in `file_matches`.
std::vector<Scored> rank_full(const PaletteState& s, std::string_view query, const std::vector<std::size_t>* files_of,
                              std::vector<std::size_t>& file_matches) {
  const std::u32string q = folded_query(query);
  const auto registry = palette_registry();
  std::vector<Scored> all;
  for (std::size_t i = 0; i < registry.size(); ++i) {
    // Names are scored directly here, not through match_palette_command, so the exclusion has to
    // be repeated.
    if (registry[i].command == kPermissionsCommandCode) continue;
    // Commands bypass keep_best: every matching one is listed.
    if (auto m = score_folded(registry[i].name, q, nullptr)) all.push_back({*m, 0, {PaletteHitKind::Command, i}});
  }
  append_best(all, s.conversations, q, PaletteHitKind::Conversation, 1,
              [](const pane::ConversationListEntry& c) -> std::string_view { return c.title; });
  append_best(all, s.drive_objects, q, PaletteHitKind::DriveObject, 2,
              [](const agent::DriveObject& d) -> std::string_view { return d.name; });
  std::vector<Scored> files;
  file_matches.clear();
  // Indices ascend either way, so equal scores keep list order.
  auto match_file = [&](std::size_t i) {
    if (auto m = score_folded(s.files[i], q, nullptr)) {
      keep_best(files, {*m, 3, {PaletteHitKind::File, i}});
      // Noted even when keep_best drops the file, because a longer query may rank it among the
      // best later.
      file_matches.push_back(i);
    }
  };
  if (files_of)
    for (const std::size_t i : *files_of) match_file(i);
  else
    for (std::size_t i = 0; i < s.files.size(); ++i) match_file(i);
  all.insert(all.end(), files.begin(), files.end());
  append_best(all, s.prompts, q, PaletteHitKind::Prompt, 2,
              [](const PalettePrompt& p) -> std::string_view { return p.title; });
  // Stability matters within a tie value: Drive objects were appended before prompts and stay
  // ahead of them at equal score, while files, though appended earlier, fall behind prompts.
  std::stable_sort(all.begin(), all.end(), [](const Scored& a, const Scored& b) {
    return a.score != b.score ? a.score > b.score : a.tie < b.tie;
  });
  return all;
}

std::vector<PaletteHit> hits_of(const std::vector<Scored>& all) {
  std::vector<PaletteHit> out;
  out.reserve(all.size());
  for (const auto& h : all) out.push_back(h.hit);
  return out;
}

std::vector<Scored> rank_short(const PaletteState& s) {
  const auto registry = palette_registry();
  std::vector<Scored> all;
  for (std::size_t i = 0; i < registry.size(); ++i)
    if (auto m = match_palette_command(registry[i], i, s)) all.push_back({m->second, 0, {PaletteHitKind::Command, i}});
  // Equal scores keep table order, so an empty query keeps the suggested order as listed.
  std::stable_sort(all.begin(), all.end(), better);
  return all;
}

}  // namespace

std::vector<PaletteHit> rank_palette_items(const PaletteState& s) {
  const std::string_view q = core::trim(s.query);
  if (q.empty() || s.category) return hits_of(rank_short(s));
  std::vector<std::size_t> file_matches;
  return hits_of(rank_full(s, q, nullptr, file_matches));
}

// The returned reference points into the state's cache, and the next call that misses the cache
// overwrites what it refers to.
const std::vector<PaletteHit>& palette_hits(PaletteState& s) {
  const std::string_view q = core::trim(s.query);
  PaletteHitCache& c = s.cache;
  // List contents are not compared, so a changed list is noticed only through a new generation.
  if (c.valid && c.generation == s.generation && c.category == s.category && c.query == q) return c.hits;
  // Whatever matches "rea" also matches "re", so going from "re" to "rea" needs only the files
  // noted for "re". Going back to "r" scans all files again. A cached empty query or category
  // won't do as a start, since that branch leaves file_matches empty.
  const bool narrower = c.valid && c.generation == s.generation && !c.category && !s.category && !c.query.empty() &&
                        q.starts_with(c.query);
  if (q.empty() || s.category) {
    c.hits = hits_of(rank_short(s));
    c.file_matches.clear();
  } else {
    // A separate vector is needed: rank_full clears its output first, which would wipe the cached
    // list it may be reading from.
    std::vector<std::size_t> matches;
    c.hits = hits_of(rank_full(s, q, narrower ? &c.file_matches : nullptr, matches));
    c.file_matches = std::move(matches);
  }
  c.valid = true;
  c.query = std::string(q);
  c.category = s.category;
  c.generation = s.generation;
  return c.hits;
}

// Turns a hit into the outcome that carries out the choice, copying what it needs out of the
// state. For the four lists, at() throws on an index past the end.
PaletteAction resolve_palette_hit(const PaletteState& s, PaletteHit hit) {
  switch (hit.kind) {
    case PaletteHitKind::Command: return PaletteCommandPick{palette_registry()[hit.index].command};
    case PaletteHitKind::Conversation: {
      const auto& c = s.conversations.at(hit.index);
      // An entry without a file gets one from its id: "abc" becomes abc.json in the account's
      // conversation folder.
      fs::path file = c.file.empty() ? settings::account_conversations_dir() / (c.id + ".json") : c.file;
      return PaletteConversationPick{c.id, std::move(file)};
    }
    case PaletteHitKind::DriveObject: {
      const agent::DriveObject& d = s.drive_objects.at(hit.index);
      return PaletteDrivePick{d.path, d.kind};
    }
    case PaletteHitKind::File: return PaletteFilePick{s.files.at(hit.index)};
    case PaletteHitKind::Prompt: return PaletteSlashPick{s.prompts.at(hit.index).name};
  }
  return {};
}

// The array is static, so the span stays valid after the call.
std::span<const PaletteChip> palette_chips() {
  static constexpr std::array<PaletteChip, 5> chips{{{"panes", "pane", ">_"},
                                                     {"sessions", "session", "\u25A3"},
                                                     {"tools", "tools", "\u2699"},
                                                     {"agent", "agent", "\u2726"},
                                                     {"workflows", "workflow", "$_"}}};
  return chips;
}

// An unset category compares unequal to any name, so a first click sets it. The cache needs no
// reset, as the category is part of its key.
void click_palette_chip(PaletteState& s, std::string_view category) {
  if (s.category == category)
    s.category.reset();
  else
    s.category = std::string(category);
}

// With 24 registry entries, 10 conversations, 100 files and nothing else, 5 hits read "5 of 133".
// A set category does not lower the total.
std::optional<std::string> palette_count_text(const PaletteState& s, std::size_t hits) {
  if (core::trim(s.query).empty()) return std::nullopt;
  // The registry less the entry never listed.
  const std::size_t total = palette_registry().size() - 1 + s.conversations.size() + s.drive_objects.size() +
                            s.files.size() + s.prompts.size();
  return std::to_string(hits) + " of " + std::to_string(total);
}

std::size_t palette_key_step(std::size_t selected, std::size_t hits, bool up, bool down) {
  if (up && selected > 0) --selected;
  // Written as selected + 1 < hits so that no hits can't wrap around, as hits - 1 would.
  if (down && selected + 1 < hits) ++selected;
  // Also pulls the selection back when the list has shrunk: selected 5 with 2 hits becomes 1.
  return hits == 0 ? 0 : std::min(selected, hits - 1);
}


}  // namespace drav::app
