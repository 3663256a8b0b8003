#pragma once
// Small helpers the Markdown and link code needs from shared widget and guard code that is
// being written elsewhere; each keeps the name and contract its owner will provide.
#include <optional>
#include <string>
#include <string_view>

namespace drav::agent {

struct LinkPrompt;

// A trimmed URL with "://", scheme http or https (any case) and a non-empty host.
struct HttpUrlCheck {
  bool accepted = false;
  bool public_host = false;      // false for localhost, *.localhost, 127.*, 0.0.0.0, ::1
  std::string refusal;           // why a refused URL was refused
};
HttpUrlCheck check_http_request_url(std::string_view url);

// Up to 72 characters unchanged; longer: the first 52, "…", the last 16.
std::string shorten_link_for_notice(std::string_view text);

// The settings' font size clamped to 12..20, minus 2.
float agent_text_size();
float agent_text_size_for(float font_size);

// Indented fenced code blocks moved to the left margin; anything else unchanged.
std::string normalize_markdown_source(std::string_view text);

void set_link_notice(LinkPrompt& prompt, std::string text);

// Opens with the system handler and sets the notice to "Opening …" or "Could not open … — …".
void open_link_with_feedback(LinkPrompt& prompt, std::string_view link);

// Item spacing that puts wrapped lines 1.51 × the agent text size apart; pushes one style
// variable, which the caller pops.
void set_line_spacing();

}  // namespace drav::agent
