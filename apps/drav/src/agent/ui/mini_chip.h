#pragma once
// A compact chip for an agent conversation a pane has shown.
#include <string_view>

namespace drav::agent {

// The title with a done tick and "›"; true when clicked this frame.
bool draw_conversation_mini_chip(std::string_view title);

}  // namespace drav::agent
