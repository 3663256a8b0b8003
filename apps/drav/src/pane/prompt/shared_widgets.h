#pragma once
// Small widgets and texts the pane's views share with the agent pane.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/ui/helpers/text_format.h"
#include "agent/ui/helpers/tooltips.h"
#include "drav/ui/painter.h"

namespace drav::pane {

using agent::format_relative_age;
using agent::OutsideConversationCounts;
using agent::pluralized_count_text;
using agent::show_text_tooltip;
using agent::labeled_dropdown;

// The list under a text-valued drop-down: one selectable row per (value, label).
void dropdown_option_list(const std::vector<std::pair<std::string, std::string>>& choices, std::string& current);

}  // namespace drav::pane
