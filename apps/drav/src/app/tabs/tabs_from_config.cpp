/*
 * Turns tab configs into live tabs. A config with parameters first goes to the launcher, which
 * needs values from the user; one without goes straight to open_tab_with_values. That function
 * resolves the layout, builds the pane tree recursively and appends the tab only when the layout
 * succeeded, so a failure leaves the tab list as it was.
 */
#include "app/tabs/tabs_from_config.h"

#include <stdexcept>

#include "app/tabs/agent_panes.h"
#include "app/tabs/tab_ops.h"
#include "drav/ui/color.h"

namespace drav::app {

namespace fs = std::filesystem;

// Compares the paths as text after normalizing, so "/a/./b" matches "/a/b", but symbolic links are
// not followed. The result points into app.tab_configs and is valid only until that list changes.
const TabConfig* find_default_tab_config(const App& app) {
  if (!app.default_tab_config_file || app.tab_configs.empty()) return nullptr;
  auto want = app.default_tab_config_file->lexically_normal();
  for (const auto& c : app.tab_configs)
    if (c.path && c.path->lexically_normal() == want) return &c;
  return nullptr;
}

void open_tab_config(App& app, TabConfig config) {
  if (!config.params.empty()) {
    app.tab_config_launcher = build_tab_config_launcher(config, app.repos, new_session_folder(app));
    return;
  }
  open_tab_with_values(app, config, {});
}

std::optional<std::uint32_t> tab_color_for_index(std::optional<std::uint64_t> index, bool light) {
  static constexpr ui::Rgba kDark[] = {ui::rgb(0xC8, 0xC8, 0xC8), ui::rgb(0xCC, 0x50, 0x50),
                                       ui::rgb(0x6F, 0xBF, 0x4E), ui::rgb(0x46, 0x80, 0xD0),
                                       ui::rgb(0x45, 0xC8, 0xA0), ui::rgb(0xA0, 0x55, 0xCC)};
  static constexpr ui::Rgba kLight[] = {ui::rgb(0x4A, 0x4C, 0x52), ui::rgb(0xB3, 0x24, 0x2F),
                                        ui::rgb(0x2F, 0x6B, 0x1C), ui::rgb(0x12, 0x57, 0xC9),
                                        ui::rgb(0x0F, 0x6B, 0x64), ui::rgb(0x7B, 0x3B, 0xA8)};
  // The limit is the last index of both six-entry tables; a change to their length must change it
  // too.
  if (!index || *index > 5) return std::nullopt;
  return (light ? kLight : kDark)[*index].packed();
}

void open_tab_with_values(App& app, const TabConfig& config, const std::map<std::string, std::string>& values) {
  auto base = new_session_folder(app);
  auto layout = layout_from_tab_config(config, base, values);
  if (!layout) {
    app.window_notice.set("Couldn't open the tab config \"" + config.name + "\" — " +
                          layout_error_text(layout.error()));
    return;
  }
  std::optional<std::uint64_t> focus, first;
  Tab tab;
  tab.root = build_tab_from_layout(app, layout->root, focus, first);
  auto title = layout->title ? *layout->title : config.name;
  // A blank title is left unset, so tab_title falls back to the focused pane's label.
  if (title.find_first_not_of(" \t\r\n\f\v") != std::string::npos) tab.title = std::move(title);
  tab.color = tab_color_for_index(layout->color, ui::is_light_theme());
  // The pane marked as focused wins, then the first pane built. With several marked, the last one
  // visited is taken, since each overwrites focus.
  tab.focused = focus ? *focus : first ? *first : 0;
  app.tabs.push_back(std::move(tab));
  app.active_tab = app.tabs.size() - 1;
}

PaneTree build_tab_from_layout(App& app, const LayoutNode& node, std::optional<std::uint64_t>& focus,
                               std::optional<std::uint64_t>& first) {
  if (const auto* p = std::get_if<LayoutPane>(&node.node)) {
    auto id = app.take_pane_id();
    if (!first) first = id;
    if (p->focused) focus = id;
    if (p->kind == PaneType::Terminal) return PaneTree(pane::pane_in_folder(id, p->folder, p->command));
    auto pane = pane::pane_in_folder(id, p->folder, std::nullopt);
    send_prompt_to_agent(pane, p->command);
    return PaneTree(std::move(pane));
  }
  const auto& split = std::get<LayoutSplit>(node.node);
  // The code below takes the last child without a check, so an empty split has to stop here.
  if (split.children.empty()) throw std::logic_error("split has >=2 children");
  std::vector<PaneTree> built;
  built.reserve(split.children.size());
  // Children are built in layout order, which gives ids from left to right and makes first the
  // leftmost pane.
  for (const auto& c : split.children) built.push_back(build_tab_from_layout(app, c, focus, first));
  PaneTree tree = std::move(built.back());
  const auto axis = split.horizontal ? SplitAxis::Horizontal : SplitAxis::Vertical;
  // Folds the children from the right into two-way splits: A, B, C becomes split(A, split(B, C)).
  // A single child is returned as it is.
  for (std::size_t i = built.size() - 1; i-- > 0;) tree = make_split(axis, std::move(built[i]), std::move(tree));
  return tree;
}

}  // namespace drav::app
