#pragma once
// Small text routines the pane screens share.
#include <cstddef>
#include <string>
#include <string_view>

namespace drav::pane {

// Appends `text`, first adding one blank unless the buffer is empty or ends in a blank or a
// line feed.
void append_with_space(std::string& buffer, std::string_view text);

// The first line, trimmed, cut to `max_chars` characters with "…" when longer.
std::string first_line_preview(std::string_view text, std::size_t max_chars);

// White space removed from both ends.
std::string_view trim_space(std::string_view text);
bool is_blank(std::string_view text);

}  // namespace drav::pane
