// The card list's keys and caches; no drawing here.
#include <fmt/format.h>

#include <unordered_map>

#include "block_view/block_list.h"

namespace drav::block_view {

std::string workflow_failed_text(std::string_view error) {
  return fmt::format("Couldn't save the workflow — {}", error);
}

// The test looks at the very first bytes of the command, so the same mark after a space or further
// in leaves an ordinary block.
bool is_agent_block(const shell::CommandBlock& block) {
  return std::string_view(block.command).starts_with("\xF0\x9F\xA4\x96");
}

// The filter's focus_request takes no part, so asking for keyboard focus alone does not make two
// keys differ.
bool operator==(const BlockHeightKey& a, const BlockHeightKey& b) {
  return a.width == b.width && a.font_size == b.font_size && a.theme == b.theme && a.selected == b.selected &&
         a.compact == b.compact && a.filter_open == b.filter_open && a.filter.text == b.filter.text &&
         a.filter.use_regex == b.filter.use_regex && a.filter.match_case == b.filter.match_case &&
         a.output_size == b.output_size && a.state == b.state && a.truncated == b.truncated &&
         a.has_duration == b.has_duration;
}

// The returned reference points into the block or the entry, so it holds only until that one
// changes or goes away.
const shell::StyledLines& cached_block_lines(const shell::CommandBlock& block, BlockCacheEntry& entry) {
  if (block.lines) {
    // The block's own lines replace the running copy; clear() would keep its storage.
    if (!entry.running_lines.lines().empty()) entry.running_lines = shell::AnsiLineCache{};
    return *block.lines;
  }
  // The pane styles a running block's output as it arrives (a burst over a few frames).
  if (block.running_lines.seen() > 0) {
    entry.running_lines.clear();
    return block.running_lines.lines();
  }
  // Neither finished nor pane-styled lines exist here, so the entry's own copy is brought up to
  // date from the block's output.
  return entry.running_lines.update(block.output);
}

const std::vector<std::size_t>& filtered_lines(BlockCacheEntry& entry, const shell::StyledLines& lines,
                                               const shell::CommandBlock& block, const BlockFilter& filter) {
  auto& m = entry.filter_memo;
  // A changed pattern or option, or fewer lines or bytes than last time, makes the stored matches
  // useless, so all lines are matched afresh.
  if (!m || m->text != filter.text || m->use_regex != filter.use_regex || m->match_case != filter.match_case ||
      m->line_count > lines.size() || m->output_size > block.output.size()) {
    m = BlockCacheEntry::FilterMemo{filter.text, filter.use_regex, filter.match_case, lines.size(),
                                    block.output.size(), filtered_line_indices(lines, filter)};
  } else if (m->line_count != lines.size() || m->output_size != block.output.size()) {
    // Output only grows at its end: the lines before the last one seen stay as they were, and
    // only the rest is matched again.
    const std::size_t from = m->line_count > 0 ? m->line_count - 1 : 0;
    while (!m->indices.empty() && m->indices.back() >= from) m->indices.pop_back();
    const auto pattern = build_filter_regex(filter);
    for (std::size_t i = from; i < lines.size(); ++i)
      if (line_matches_filter(lines[i].text, filter, pattern ? &*pattern : nullptr)) m->indices.push_back(i);
    m->line_count = lines.size();
    m->output_size = block.output.size();
  }
  return m->indices;
}

bool operator==(const BlockListKey& a, const BlockListKey& b) {
  if (!(a.width == b.width && a.font_size == b.font_size && a.theme == b.theme && a.compact == b.compact &&
        a.dividers == b.dividers && a.count == b.count && a.selected == b.selected && a.last_id == b.last_id &&
        a.last_output == b.last_output && a.last_state == b.last_state && a.filters.size() == b.filters.size()))
    return false;
  // Filters are compared by position, so the same filters in another order count as a change.
  for (std::size_t i = 0; i < a.filters.size(); ++i) {
    const auto& [ia, fa] = a.filters[i];
    const auto& [ib, fb] = b.filters[i];
    if (ia != ib || fa.text != fb.text || fa.use_regex != fb.use_regex || fa.match_case != fb.match_case)
      return false;
  }
  return true;
}

void BlockListCache::align(std::span<const shell::CommandBlock> blocks) {
  bool same = ids.size() == blocks.size();
  for (std::size_t i = 0; same && i < blocks.size(); ++i) same = ids[i] == blocks[i].id;
  if (same) return;
  // Entries follow their block by id: ids {1, 2, 3} becoming {2, 3, 4} keeps the caches of 2 and
  // 3, gives 4 an empty one and drops that of 1 with the map.
  std::unordered_map<std::uint64_t, BlockCacheEntry> old;
  for (std::size_t i = 0; i < ids.size(); ++i) old.emplace(ids[i], std::move(entries[i]));
  ids.clear();
  entries.clear();
  ids.reserve(blocks.size());
  entries.reserve(blocks.size());
  for (const auto& b : blocks) {
    ids.push_back(b.id);
    auto it = old.find(b.id);
    entries.push_back(it != old.end() ? std::move(it->second) : BlockCacheEntry{});
  }
}

}  // namespace drav::block_view
