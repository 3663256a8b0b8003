#pragma once
// Per-block output filter: which lines a filter keeps and where its matches are.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drav/core/regex.h"
#include "drav/shell/block.h"

namespace drav::block_view {

struct BlockFilter {
  std::string text;
  bool use_regex = false;
  bool match_case = false;
  bool focus_request = false;
};

// Half-open byte range into a line's plain text.
using ByteRange = std::pair<std::size_t, std::size_t>;

// None unless the regex option is on with a non-empty text that compiles.
std::optional<core::Regex> build_filter_regex(const BlockFilter& filter);

bool line_matches_filter(std::string_view line, const BlockFilter& filter,
                         const core::Regex* pattern);

// Non-overlapping matches of the filter in a line, left to right.
std::vector<ByteRange> filter_highlights(std::string_view line, const BlockFilter& filter,
                                         const core::Regex* pattern);

std::size_t count_filter_matches(const shell::CommandBlock& block, const BlockFilter& filter);

// Indices of the lines that the filter keeps (all of them for an empty text).
std::vector<std::size_t> filtered_line_indices(const shell::StyledLines& lines,
                                               const BlockFilter& filter);

}  // namespace drav::block_view
