// The visible range over random blocks, heights and views: first ≤ end ≤ count, the spaces are
// never negative, and the blocks drawn with the spaces add up to the whole column.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "agent/ui/transcript/transcript_rules.h"

namespace {

struct HeightReader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  float number(float scale) { return float(std::uint16_t(byte() | (byte() << 8))) * scale; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HeightReader r{data, size};
  const std::size_t items = r.byte();
  std::vector<float> heights;
  const std::size_t cached = r.byte() % (items + 2);  // may be shorter or longer than the items
  for (std::size_t i = 0; i < cached; ++i) heights.push_back(r.number(0.5f));
  std::vector<drav::agent::TranscriptGroup> blocks;
  std::uint64_t at = 0;
  while (at < items) {
    const std::uint64_t len = 1 + r.byte() % 4;
    const std::uint64_t end = std::min<std::uint64_t>(at + len, items);
    blocks.push_back({at, end});
    at = end;
  }
  const float top = r.number(1.0f), height = r.number(0.25f);
  const bool virtualize = r.byte() & 1;
  const float column_top = r.number(0.01f), overscan = float(r.byte() % 5);
  const auto range =
      drav::agent::visible_block_range(blocks, heights, top, top + height, virtualize, column_top, overscan);
  if (range.first > range.end || range.end > blocks.size()) std::abort();
  if (range.space_above < 0 || range.space_below < 0) std::abort();
  if (!std::isfinite(range.space_above) || !std::isfinite(range.space_below)) std::abort();
  float total = 0, drawn = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const float h = drav::agent::block_height(blocks[b], heights);
    total += h;
    if (b >= range.first && b < range.end) drawn += h;
  }
  const float sum = range.space_above + drawn + range.space_below;
  if (std::fabs(sum - total) > 1e-3f * std::max(1.0f, total)) std::abort();
  return 0;
}
