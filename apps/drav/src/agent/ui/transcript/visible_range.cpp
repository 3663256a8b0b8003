// Which blocks of a long transcript are near the view; the rest stand in as two spaces.
#include <algorithm>
#include <cmath>

#include "agent/convo/chat_item.h"
#include "agent/ui/transcript/transcript_rules.h"

namespace drav::agent {

// Sums the half-open item range of the block. Items past the end of the heights count as nothing,
// so a short span gives a smaller sum instead of a read out of bounds.
float block_height(const TranscriptGroup& block, std::span<const float> heights) {
  float h = 0;
  for (std::uint64_t i = block.first; i < block.end && i < heights.size(); ++i) h += heights[i];
  return h;
}

namespace {

// Rows of wrapped text: each line takes at least one, long lines as many as their characters
// fill at an average glyph width.
float text_rows(std::string_view text, float width) {
  // The floor of 20 keeps the divisor positive when a narrow pane makes the width tiny or
  // negative.
  const float per_row = std::max(width / 7.8f, 20.0f);
  float rows = 0;
  std::size_t at = 0;
  // The test includes the end position, so empty text still counts one row and a text ending in a
  // line break counts its last, empty line.
  while (at <= text.size()) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    rows += std::max(1.0f, std::ceil(static_cast<float>(nl - at) / per_row));
    at = nl + 1;
  }
  return rows;
}

}  // namespace

void estimate_item_heights(std::span<const ChatItem> items, float width, std::span<float> out) {
  constexpr float kRow = 20.0f;
  for (std::size_t i = 0; i < items.size() && i < out.size(); ++i) {
    const ChatItem& item = items[i];
    if (const auto* a = item.as<chat::Assistant>()) {
      out[i] = text_rows(a->text, width - 74) * kRow + 44;
    } else if (item.is_user() || item.is_notice()) {
      out[i] = text_rows(item.plain_text(), width * 0.7f) * kRow + 48;
    } else if (item.kind() == kTool) {
      out[i] = 36;
    } else {
      out[i] = 72;
    }
  }
}

BlockRange visible_block_range(std::span<const TranscriptGroup> blocks, std::span<const float> heights,
                               float view_top, float view_bottom, bool virtualize, float column_top, float overscan) {
  BlockRange r;
  if (blocks.empty() || !virtualize) {
    r.end = blocks.size();
    return r;
  }
  const float margin = std::max(overscan * (view_bottom - view_top), 200.0f);
  const float top = view_top - margin, bottom = view_bottom + margin;
  float y = column_top;
  std::size_t i = 0;
  // Skips blocks that end above the widened view. With heights of 300 each from 0 and top at 500,
  // the first block goes into the space above and the second, ending at 600, is the first one
  // drawn.
  for (; i < blocks.size(); ++i) {
    const float h = std::max(block_height(blocks[i], heights), 0.0f);
    if (y + h >= top) break;
    r.space_above += h;
    y += h;
  }
  r.first = i;
  // y carries on from the loop above; a block starting exactly at bottom is still included.
  for (; i < blocks.size(); ++i) {
    if (y > bottom) break;
    y += std::max(block_height(blocks[i], heights), 0.0f);
  }
  r.end = i;
  for (; i < blocks.size(); ++i) r.space_below += std::max(block_height(blocks[i], heights), 0.0f);
  return r;
}

}  // namespace drav::agent
