// Screenshots of the window chrome, checked at a few pixels by chrome_shot.sh: "bar9" and
// "bar10" (the
// title bar with the jobs badge, the update pill and the avatar dot, the pointer on the close
// button) over the central area with sidebar and tools regions, "jobs" (the cloud jobs panel)
// "link" (the link dialog) and "about" (the about window in its frame).
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "app/chrome/central_area.h"
#include "app/chrome/central_layout.h"
#include "app/chrome/cloud_jobs.h"
#include "app/chrome/external_open.h"
#include "app/chrome/small_windows.h"
#include "app/chrome/title_bar.h"
#include "drav/ui/color.h"
#include "pane/prompt/conversation_picker.h"
#include "tools/mod.h"
#include "ui_shot.h"

namespace {

using namespace drav::app;

// The tool's full-screen window would cover the chrome's own windows, which stay behind the
// windows they do not bring forward: it goes to the back and takes the background fills.
struct OutsideShotWindow {
  OutsideShotWindow() { ImGui::BringWindowToDisplayBack(ImGui::GetCurrentWindow()); }
};

struct NoShell final : WindowShell {
  void start_move() override {}
  void begin_resize(ResizeDirection) override {}
  bool maximized_or_fullscreen() const override { return false; }
};

void bar(drav::shot::ShotContext& ctx, std::uint64_t open_jobs) {
  static NoShell shell;
  OutsideShotWindow outside;
  const auto& io = ImGui::GetIO();
  const float w = io.DisplaySize.x, h = io.DisplaySize.y;
  const drav::ui::Rect bar_rect{{0, 0}, {w, kTitleBarPoints}};
  const TitleBarFacts facts{.sidebar_open = true, .tools_open = true, .unread = 1, .update_available = true,
                            .open_cloud_jobs = open_jobs, .initials = "DR"};
  const auto l = layout_title_bar(bar_rect, facts, 60);
  ImGui::GetIO().AddMousePosEvent(l.close.center().x, l.close.center().y);
  // The real central area under the bar: a one-tab window with the sidebar and tools panel.
  static App app = [] {
    App a = App::make();
    a.tab_settings.use_vertical_tabs = true;
    a.window.tools_panel.open = true;
    a.chrome.tools_panel_width = 300;
    return a;
  }();
  const drav::ui::Rect panel{{0, kTitleBarPoints}, {w, h}};
  const auto layout = layout_central_area(panel, central_inputs(app));
  CentralRegionAnswers answers;
  (void)draw_central_regions(app, panel, answers);
  (void)show_title_bar(facts, &shell);
  ctx.mark("bar_fill", 300, 4);
  ctx.mark("close_hover", l.close.min.x + 3, 3);
  ctx.mark("max_plain", l.maximize.min.x + 3, 3);
  for (int i = 0; i < 4; ++i) ctx.mark("icon" + std::to_string(i), l.left_buttons[i].min.x, l.cy);
  ctx.mark("badge", l.badge_centre.x - 5, l.badge_centre.y);
  ctx.mark("pill", l.update_pill->max.x - 6, l.cy);
  ctx.mark("search", l.search->min.x + 8, l.cy + 9);
  ctx.mark("dot", l.avatar_dot->x, l.avatar_dot->y);
  ctx.mark("sidebar", layout.tab_sidebar->min.x + 6, h - 20);
  ctx.mark("tools_edge", layout.tools->max.x - 1, 300);
  ctx.mark("panes", layout.panes->min.x + 100, 300);
}

void jobs(drav::shot::ShotContext& ctx) {
  static CloudJobsPanel panel = [] {
    CloudJobsPanel p;
    p.jobs = {{"job-1", "running", "Port the parser", "drav", ""}, {"job-2", "queued", "Write the docs", "", ""}};
    p.last_fetch = 1;
    return p;
  }();
  OutsideShotWindow outside;
  const auto& io = ImGui::GetIO();
  auto* bg = ImGui::GetWindowDrawList();
  bg->AddRectFilled(ImVec2(0, 0), ImVec2(io.DisplaySize.x, io.DisplaySize.y), drav::ui::rgb(0x40, 0x40, 0x40).packed());
  (void)cloud_jobs_panel_step(panel, 2, {});
  const auto r = cloud_jobs_panel_rect(drav::ui::Rect{{0, 0}, {io.DisplaySize.x, io.DisplaySize.y}});
  ctx.mark("panel_fill", r.min.x + 6, r.max.y - 6);
  ctx.mark("panel_edge", r.min.x, r.max.y - 30);
  ctx.mark("outside", r.min.x - 20, 300);
}

void link_dialog(drav::shot::ShotContext& ctx) {
  static LinkState state{.pending_link = "https://example.invalid/a/very/long/path?with=query", .notice = std::nullopt};
  OutsideShotWindow outside;
  const auto& io = ImGui::GetIO();
  auto* bg = ImGui::GetWindowDrawList();
  bg->AddRectFilled(ImVec2(0, 0), ImVec2(io.DisplaySize.x, io.DisplaySize.y), drav::ui::panel_fill_color().packed());
  (void)confirm_open_link(state);
  const auto r = link_dialog_rect(io.DisplaySize.x, io.DisplaySize.y);
  ctx.mark("backdrop", 10, io.DisplaySize.y - 10);
  ctx.mark("dialog", r.min.x + 4, r.min.y + 4);
}

void about(drav::shot::ShotContext& ctx) {
  static bool open = true;
  OutsideShotWindow outside;
  show_about_window(open, false);
  if (const ImGuiWindow* w = ImGui::FindWindowByName("##about_window")) {
    // Inside the left margin, and just outside the frame on the veil.
    ctx.mark("about_fill", w->Pos.x + 8, w->Pos.y + w->Size.y * 0.5f);
    ctx.mark("veil", w->Pos.x - 20, w->Pos.y + w->Size.y * 0.5f);
  }
}

// The tools panel on one tab, with a little of each tab's content and no worker started.
void tools_tab(drav::shot::ShotContext& ctx, drav::tools::ToolsTab tab) {
  namespace t = drav::tools;
  static t::ToolsPanel panel = [] {
    t::ToolsPanel p;
    p.open = true;
    p.root = "/home/ada/proj";
    p.explorer.listings[p.root] = {{"src", true}, {"build", true}, {"Cargo.toml", false}, {"README.md", false},
                                   {"main.rs", false}, {"app.ts", false}, {"Makefile", false}};
    p.explorer.listings[p.root / "src"] = {{"lib.rs", false}, {"index.js", false}};
    p.explorer.expanded.insert(p.root / "src");
    p.explorer.selected = p.root / "README.md";
    p.search.query = "parse";
    p.search.last_query = "parse";
    p.search.hits = {{"src/lib.rs", 12, "pub fn parse(input: &str) -> Result<Ast> {"},
                     {"src/lib.rs", 40, "let tree = parse(&text)?;"},
                     {"README.md", 3, "Run the parser with `cargo run -- parse file`."}};
    p.memory_consent = true;
    for (const char* note : {"Use pnpm, not npm, in this repository.", "Tests live next to the code they test."}) {
      drav::relay::MemoryItem m;
      m.id = note;
      m.note = note;
      m.author = "agent";
      m.mem_type = "fact";
      p.memory.rows.push_back(t::memory_row_from_item(m));
    }
    p.memory.rows.back().pinned = true;
    p.memory.recalled = {{"Tests live next to the code they test.", "2 hrs ago", 87}};
    return p;
  }();
  drav::pane::ConversationListEntry e;
  e.title = "Port the tokenizer to the new grammar";
  e.file = "/home/ada/c1.json";
  e.updated = std::chrono::system_clock::now() - std::chrono::minutes(5);
  drav::pane::set_conversation_list_snapshot({e});
  panel.tab = tab;
  OutsideShotWindow outside;
  const float h = ImGui::GetIO().DisplaySize.y;
  const drav::ui::Rect r{{0, 0}, {300, h}};
  (void)t::show(panel, r, std::nullopt);
  ctx.mark("tools_fill", 150, h - 12);
  ctx.mark("tools_edge", r.max.x - 1, h - 12);
}

}  // namespace

int main(int argc, char** argv) {
  for (std::uint8_t i = 0; i < drav::tools::kToolsTabCount; ++i)
    drav::shot::register_scene("tools" + std::to_string(i), [i](drav::shot::ShotContext& c) {
      tools_tab(c, static_cast<drav::tools::ToolsTab>(i));
    });
  drav::shot::register_scene("bar9", [](drav::shot::ShotContext& c) { bar(c, 9); });
  drav::shot::register_scene("bar10", [](drav::shot::ShotContext& c) { bar(c, 10); });
  drav::shot::register_scene("jobs", jobs);
  drav::shot::register_scene("link", link_dialog);
  drav::shot::register_scene("about", about);
  return drav::shot::shot_main(argc, argv, "chrome-shot");
}
