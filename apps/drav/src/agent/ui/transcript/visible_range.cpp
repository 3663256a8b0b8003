// Which blocks of a long transcript are near the view; the rest stand in as two spaces.
#include <algorithm>

#include "agent/ui/transcript/transcript_rules.h"

namespace drav::agent {

float block_height(const TranscriptGroup& block, std::span<const float> heights) {
  float h = 0;
  for (std::uint64_t i = block.first; i < block.end && i < heights.size(); ++i) h += heights[i];
  return h;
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
  for (; i < blocks.size(); ++i) {
    const float h = std::max(block_height(blocks[i], heights), 0.0f);
    if (y + h >= top) break;
    r.space_above += h;
    y += h;
  }
  r.first = i;
  for (; i < blocks.size(); ++i) {
    if (y > bottom) break;
    y += std::max(block_height(blocks[i], heights), 0.0f);
  }
  r.end = i;
  for (; i < blocks.size(); ++i) r.space_below += std::max(block_height(blocks[i], heights), 0.0f);
  return r;
}

}  // namespace drav::agent
