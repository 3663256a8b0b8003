#pragma once
// The text inside the framed command box of an MCP server's review.
#include <string>

namespace drav::relay {

inline constexpr float kCommandBoxFontSize = 11.5f;

// Paint callback run inside the box's frame: claims the full width and shows the text as one
// 11.5-point label, dark on the light theme and light otherwise.
void command_box_contents(std::string text);

}  // namespace drav::relay
