// Screenshots of the pane tree and the tab config launcher: "pane_split" and "launcher".
#include <imgui.h>

#include "app/tabs/pane_tree_view.h"
#include "app/tabs/tab_config_launcher.h"
#include "drav/ui/color.h"
#include "ui_shot.h"

namespace {

using namespace drav::app;

// The second split takes pane 1, made by the first, so their order matters. The divider marks in
// pane_split, at one half and three quarters of the width, rest on this shape.
PaneTree three_panes() {
  drav::pane::Pane p;
  p.cwd = "/home/user/project";
  PaneTree t(std::move(p));
  split_pane_in_tree(t, 0, false, 1);
  split_pane_in_tree(t, 1, false, 2);
  return t;
}

void pane_split(drav::shot::ShotContext& ctx) {
  // Static, so that a scene drawn over several frames keeps one tree instead of building a new one
  // each time.
  static PaneTree tree = three_panes();
  const auto& io = ImGui::GetIO();
  const float w = io.DisplaySize.x, h = io.DisplaySize.y;
  // Hold the pointer over the first pane, under its close button.
  ImGui::GetIO().AddMousePosEvent(w * 0.5f - 40, 120);
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(w, h));
  ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
  std::vector<std::pair<std::uint64_t, Rect>> rects;
  // Stands in for real pane content with a flat fill and a label, and notes each pane's rectangle
  // as it is drawn. The marks below read that list, so it is only useful after draw_pane_tree has
  // run.
  PaneDrawer drawer = [&rects](Pane& pane, const Rect& r, std::uint32_t, bool) -> std::optional<std::uint64_t> {
    rects.emplace_back(pane.id, r);
    auto* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(ImVec2(r.min_x, r.min_y), ImVec2(r.max_x, r.max_y), drav::ui::panel_fill_color().packed());
    std::string label = "pane " + std::to_string(pane.id);
    dl->AddText(ImVec2(r.min_x + 12, r.min_y + 12), drav::ui::strong_text_color().packed(), label.c_str());
    return std::nullopt;
  };
  // Has to stay between Begin and End: the drawer paints into the draw list of the current window.
  draw_pane_tree(tree, 0, Rect{0, 0, w, h}, "root", true, drawer);
  ImGui::End();
  // At a width of 1200 the outer mark is at x = 599 and the inner one at 900.
  ctx.mark("outer_divider", w * 0.5f - 1, h * 0.5f);
  ctx.mark("inner_divider", w * 0.75f, h * 0.5f);
  ctx.mark("pane0", 100, h * 0.5f);
  // The button's place comes from the rectangle the drawer was given, in drawing order, so these
  // marks follow the layout. This needs at least two panes drawn.
  auto b = close_button_rect(rects[0].second);
  ctx.mark("close_bg", b.min_x + 2, b.min_y + 9);
  ctx.mark("close_center", (b.min_x + b.max_x) * 0.5f, (b.min_y + b.max_y) * 0.5f);
  auto b1 = close_button_rect(rects[1].second);
  ctx.mark("pane1_close_center", (b1.min_x + b1.max_x) * 0.5f, (b1.min_y + b1.max_y) * 0.5f);
}

// One parameter of each of three types, of which only the text one is given a value, "tests", so
// the panel shows filled and unfilled fields together.
TabConfigLauncher launcher_state() {
  TabConfig c;
  c.name = "Review a branch";
  c.panes.push_back(PaneNode{.id = "main"});
  c.params["repo"] = Param{"The repository to review", std::nullopt, ParamType::Repo};
  c.params["branch"] = Param{std::nullopt, std::nullopt, ParamType::Branch};
  c.params["focus"] = Param{"What to look at first", std::string("tests"), ParamType::Text};
  return build_tab_config_launcher(c, {}, "/");
}

void launcher(drav::shot::ShotContext& ctx) {
  static TabConfigLauncher state = launcher_state();
  const auto& io = ImGui::GetIO();
  const float w = io.DisplaySize.x, h = io.DisplaySize.y;
  // The background list is painted behind every window, so the fill and the text show through the
  // half-transparent backdrop.
  auto* bg = ImGui::GetBackgroundDrawList();
  bg->AddRectFilled(ImVec2(0, 0), ImVec2(w, h), drav::ui::panel_fill_color().packed());
  bg->AddText(ImVec2(40, 40), drav::ui::strong_text_color().packed(), "behind the launcher");
  ImGui::GetForegroundDrawList();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(w, h));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0, 0, 0, 120.0f / 255.0f));
  ImGui::Begin("backdrop", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
  // Begin has already used the colour for the backdrop. Popping it here keeps it from windows the
  // panel may open.
  ImGui::PopStyleColor();
  // The "panel" mark below repeats this origin: it lies 8 right of it and 6 under it. Move both
  // together.
  ImGui::SetCursorScreenPos(ImVec2(w * 0.5f - 252, 120));
  launcher_panel(state, h);
  ImGui::End();
  ctx.mark("backdrop", 20, 20);
  ctx.mark("panel", w * 0.5f - 252 + 8, 126);
}

}  // namespace

int main(int argc, char** argv) {
  // Scenes must be registered before shot_main runs, since it takes over from here and its result
  // is the exit status.
  drav::shot::register_scene("pane_split", pane_split);
  drav::shot::register_scene("launcher", launcher);
  return drav::shot::shot_main(argc, argv, "tabs-shot");
}
