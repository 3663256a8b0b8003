// Screenshots of the side panels: the sidebar, the session menu and details card, the runs
// dashboard, the workers strip and the key hint row, each with marks at checked pixels.
#include <imgui.h>

#include "app/sidebar/fleet.h"
#include "app/sidebar/key_hint_row.h"
#include "app/sidebar/session_menu.h"
#include "app/sidebar/vertical_tabs.h"
#include "drav/ui/color.h"
#include "drav/ui/painter.h"
#include "ui_shot.h"

namespace {

using namespace drav::app;

// Leaves the window open, so each caller must call End: after drawing for the panels that draw
// into it, or at once for the menu and the card, which are shown after it has ended.
void begin_full(const char* id) {
  const auto& io = ImGui::GetIO();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::Begin(id, nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove);
}

// Only agent rows get a status text, chosen by state: 1 is working, 2 wants to run a command and
// anything else reads as idle. A plain terminal row leaves it unset.
TabRowInfo row(std::uint64_t pane, const char* title, bool agent, std::uint8_t state) {
  TabRowInfo r;
  r.title = title;
  r.folder = "~/src/drav";
  r.branch = std::string("main");
  r.pane_id = pane;
  r.pane_count = 1;
  r.is_agent = agent;
  r.state = state;
  if (agent) r.status_text = state == 1 ? "Working…" : state == 2 ? "Wants to run: make install" : "Idle · ready";
  return r;
}

// Covers the three agent states 0, 1 and 2, then one plain terminal that is both focused and
// marked with a failed command. The marks in sidebar rely on this order and count.
std::vector<TabRowInfo> sidebar_rows() {
  std::vector<TabRowInfo> rows{row(1, "Refactor the parser", true, 0), row(2, "Write release notes", true, 1),
                               row(3, "Fix the flaky test", true, 2), row(4, "build", false, 0)};
  rows[3].is_focused = true;
  rows[3].last_command_failed = true;
  return rows;
}

// Row i's top in the sidebar drawn at the window's left edge.
float row_top(std::size_t i) { return kFirstRowOffset + float(i) * 71.0f; }

void sidebar(drav::shot::ShotContext& ctx) {
  static VerticalTabsState state;
  static TabSettings settings;
  static std::string rename;
  static const auto rows = sidebar_rows();
  begin_full("central");
  // The box is rebuilt on every frame but points at the static string, so the text outlives it.
  RenameBox box{std::nullopt, false, &rename, false};
  draw_vertical_tabs(ScreenRect{0, 0, 290, ImGui::GetIO().DisplaySize.y}, rows, state, settings, box);
  ImGui::End();
  // The focused terminal row lists after the agent rows: fourth.
  ctx.mark("focused_fill", 8 + 6 + 3, row_top(3) + 34);
  // Star centres: icon circle at x = 8 + 6 + 9 + 12, y = row centre - 10.5.
  for (std::size_t i = 0; i < 3; ++i)
    ctx.mark(("star" + std::to_string(i)).c_str(), 8 + 6 + 9 + 12, row_top(i) + 34 - 10.5f);
  // Badge of the needs-you row, centred 4 in from the icon's bottom-right.
  ctx.mark("badge2", 8 + 6 + 9 + 24 - 4, row_top(2) + 34 - 10.5f + 12 - 4);
  // Inside the sidebar, which is 290 wide.
  ctx.mark("panel", 150, 700);
}

void session_menu(drav::shot::ShotContext& ctx) {
  static SessionMenuState state{true, 1, 300, 100};
  static SessionMenuFacts facts{false, true, HandoffReason::TurnRunning};
  begin_full("central");
  ImGui::End();
  // Opened again on every frame, since showing the menu may have closed it.
  state.open = true;
  show_session_menu(state, facts);
  ctx.mark("menu_fill", 400, 100 + 3);
}

void session_card(drav::shot::ShotContext& ctx) {
  static drav::pane::Pane pane = [] {
    drav::pane::Pane p = drav::pane::new_pane(3);
    p.agent = drav::agent::AgentSession::make(p.cwd, std::nullopt, 3);
    p.agent->conversation_title = "Refactor the parser";
    p.agent->turn_running = true;
    p.agent->model = "auto";
    // The same fixed time is passed to build_session_info below, so the session is 3725 seconds
    // old, or 1 h 2 min 5 s, in every run.
    p.agent->started_at = 1'700'000'000 - 3725;
    p.agent->auto_picked_model = "fast-model";
    p.agent->transcript = {{true, "Split the parser into a lexer and a reader.", std::nullopt},
                           {false, "", drav::agent::TurnUsage{1200, 340, 80}}};
    return p;
  }();
  // Opened and ended at once, because the card is shown outside this window.
  begin_full("central");
  ImGui::End();
  const auto info = build_session_info(pane, std::string("dev@example.com"), 1'700'000'000);
  show_session_info_card(info, drav::pane::Rect{900, 0, 1210, 760});
  // Sits 5 pixels in from the card's left edge at 900, low down at 740, against the 760 given in
  // its rectangle.
  ctx.mark("card_fill", 905, 740);
}

void runs_dashboard(drav::shot::ShotContext& ctx) {
  static RunsDashboardState state;
  static const std::vector<AgentRun> runs{{"Refactor the parser", "fast-model", 0, 1, true, false},
                                          {"Fix the flaky test", "", 0, 2, true, true}};
  // Built once, with figures that grow with i. The first entry has zero turns, tokens and run
  // time; the last has 5 turns, 20000 tokens and 226000 ms.
  static const std::vector<ConversationListEntry> saved = [] {
    std::vector<ConversationListEntry> v;
    for (int i = 0; i < 6; ++i) {
      ConversationListEntry e;
      e.id = "c" + std::to_string(i);
      e.title = "Saved conversation " + std::to_string(i);
      e.folder = "/srv/project";
      e.model = "fast-model";
      e.turns = std::uint32_t(i);
      e.tokens = std::uint32_t(i * 4000);
      e.run_time_ms = std::uint64_t(i) * 45200;
      // Counted back from the current clock, so the ages stay the same from run to run: 0 to 25
      // hours in steps of 5.
      e.updated = std::chrono::system_clock::now() - std::chrono::hours(i * 5);
      v.push_back(e);
    }
    return v;
  }();
  begin_full("central");
  const auto& io = ImGui::GetIO();
  draw_runs_sidebar(ScreenRect{0, 0, io.DisplaySize.x, io.DisplaySize.y}, state, runs, saved, "DV");
  ImGui::End();
  ctx.mark("dash_bg", 10, io.DisplaySize.y - 4);
  // First live card's dot (running: accent) and second's (blocked: green).
  const float first = 102 + 22;
  // With first at 124 this is (52.5, 154.5). The second card lies 81 lower, which puts its dot at
  // y 235.5. These offsets follow the dashboard's layout and must change with it.
  ctx.mark("dot_running", 24 + 22 + 6.5f, first + 25 + 5.5f);
  ctx.mark("dot_blocked", 24 + 22 + 6.5f, first + 81 + 25 + 5.5f);
  ctx.mark("card_rest", 24 + 200, first + 66);
}

void workers_panel(drav::shot::ShotContext& ctx) {
  // The lead comes first and is given no pane id. The four workers get panes 1 to 4 and states 0
  // to 3, and only the last belongs to a previous session.
  static const std::vector<WorkerRow> rows = [] {
    std::vector<WorkerRow> v;
    WorkerRow lead;
    lead.name = "Orchestrator";
    lead.lead = true;
    v.push_back(lead);
    const char* names[] = {"reviewer", "tester", "writer", "old-worker"};
    for (int i = 0; i < 4; ++i) {
      WorkerRow w;
      w.name = names[i];
      w.pane_id = std::uint64_t(i + 1);
      w.state = std::uint8_t(i % 4);
      w.harness = "drav-agent";
      w.previous_session = i == 3;
      v.push_back(w);
    }
    return v;
  }();
  begin_full("central");
  draw_workers_panel(ScreenRect{0, 0, ImGui::GetIO().DisplaySize.x, 34}, rows, 1);
  ImGui::End();
  // The strip is 34 high, so y 17 is its middle, here and for the lead chip.
  ctx.mark("strip_bg", 1200, 17);
  ctx.mark("lead_chip", 10 + 4, 17);
}

void key_hints(drav::shot::ShotContext& ctx) {
  begin_full("central");
  // The row goes into a child 28 high that starts at y 100, so its middle is at 114, where the
  // enter_cap mark is set.
  ImGui::SetCursorScreenPos(ImVec2(0, 100));
  ImGui::BeginChild("hints", ImVec2(600, 28));
  draw_key_hint_row();
  ImGui::EndChild();
  ImGui::End();
  ctx.mark("enter_cap", 18, 114);
}

}  // namespace

// A scene can be picked by name only if it is registered here, before shot_main takes over.
int main(int argc, char** argv) {
  drav::shot::register_scene("sidebar", sidebar);
  drav::shot::register_scene("session_menu", session_menu);
  drav::shot::register_scene("session_card", session_card);
  drav::shot::register_scene("runs_dashboard", runs_dashboard);
  drav::shot::register_scene("workers_panel", workers_panel);
  drav::shot::register_scene("key_hints", key_hints);
  return drav::shot::shot_main(argc, argv, "side-panels-shot");
}
