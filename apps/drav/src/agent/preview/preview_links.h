#pragma once
// Finds the address of a development server on this computer in a command's output, for the
// pane's live preview.
#include <optional>
#include <string>
#include <string_view>

namespace drav::agent {

// The last web address in the output whose host is this computer.
std::optional<std::string> find_preview_links(std::string_view output);

}  // namespace drav::agent
