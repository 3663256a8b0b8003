#pragma once
// Live tabs built from tab configs.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/app.h"
#include "app/tabs/tab_layout.h"

namespace drav::app {

const TabConfig* find_default_tab_config(const App& app);
void open_tab_config(App& app, TabConfig config);
void open_tab_with_values(App& app, const TabConfig& config, const std::map<std::string, std::string>& values);
PaneTree build_tab_from_layout(App& app, const LayoutNode& node, std::optional<std::uint64_t>& focus,
                               std::optional<std::uint64_t>& first);
// The accent colour for a config's index in the current theme; none above 5.
std::optional<std::uint32_t> tab_color_for_index(std::optional<std::uint64_t> index, bool light);

}  // namespace drav::app
