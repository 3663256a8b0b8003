#pragma once
// The filter bar drawn above a block's output while its filter is open.
#include <cstddef>
#include <cstdint>

#include "block_view/filter.h"
#include "drav/ui/color.h"

namespace drav::block_view {

// Returns true when the user asked to close the bar (Escape in its field).
bool block_filter_bar(BlockFilter& filter, std::size_t match_count, ui::Rgba accent,
                      std::uint64_t block_id, float font_size);

}  // namespace drav::block_view
