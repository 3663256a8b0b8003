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

// Item spacing that puts wrapped lines 1.51 × the agent text size apart; pushes one style
// variable, which the caller pops.
void set_line_spacing();

}  // namespace drav::agent
