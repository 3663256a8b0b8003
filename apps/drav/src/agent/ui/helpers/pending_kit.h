#pragma once
// Small helpers the Markdown and link code needs from shared widget and guard code that is
// being written elsewhere; each keeps the name and contract its owner will provide.
#include <optional>
#include <string>
#include <string_view>

namespace drav::agent {

// The agent's URL check (http or https with a host) and a host the URL standard allows.
struct HttpUrlCheck {
  bool accepted = false;
  bool public_host = false;      // false for this computer's names and 127.0.0.0/8
  std::string refusal;           // why a refused URL was refused
};
HttpUrlCheck check_http_request_url(std::string_view url);

// Markdown's spacing for a font-size setting s (clamped to 12..20): lines (s − 2) × 1.51 apart,
// and the gap between items that makes it with the body text's line height (never below 0).
struct MarkdownSpacing {
  float line = 0, gap = 0;
};
MarkdownSpacing markdown_spacing_for(float font_size, float body_line_height);
// The item spacing of the settings' font size; pushes one style variable, which the caller pops.
void markdown_spacing();

}  // namespace drav::agent
