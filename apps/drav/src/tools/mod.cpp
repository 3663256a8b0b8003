/*
 * Runs the tools panel: its tab strip, the choice of body to draw, its stored settings and the
 * background work behind it. Each frame, show first lets panel_frame_work follow the working
 * folder and collect worker results, then draws the strip and the active tab. Workers are polled
 * without blocking, and a delayed repaint is requested while an answer is outstanding, so results
 * appear without any input. For memory, the steps are chained: a new folder starts an identity
 * lookup, its ProjectId event starts the listing, and NotesListed fills the rows. These jobs share
 * one receiver, so the latest one started is the one heard.
 */
#include "tools/mod.h"

#include <imgui.h>


#include "agent/relay_client/tools/project_memory.h"
#include "app/chrome/panel_parts.h"
#include "agent/context/rules_text.h"
#include "agent/context/session_context.h"
#include "drav/core/thread.h"
#include "drav/ui/color.h"
#include "drav/ui/focus_handover.h"
#include "drav/ui/repaint.h"
#include "drav/ui/theme.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/widgets.h"
#include "feature_info/feature_info.h"
#include "settings/settings_store.h"
#include "repos/repos.h"
#include "tools/conversations.h"

namespace drav::tools {

ToolsPanel::ToolsPanel(ToolsPanel&&) noexcept = default;
ToolsPanel& ToolsPanel::operator=(ToolsPanel&&) noexcept = default;
ToolsPanel::~ToolsPanel() = default;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ui::rgb;
using ui::themed;

// Indexed by the value of ToolsTab, as is kInfoKeys below, so both must keep the enum's order. The
// names are also what the settings store.
constexpr std::string_view kViewNames[] = {"conversations", "explorer", "search", "drive", "memory", "preview"};
constexpr std::string_view kInfoKeys[] = {"tools.conversations", "tools.explorer", "tools.search",
                                          "tools.drive",         "tools.memory",   "tools.preview"};

// Stores the panel's visibility and tab; commits only when one of them changed.
void persist(const ToolsPanel& p) {
  const auto snap = settings::settings_snapshot();
  const std::string_view view = tools_view_name(p.tab);
  if (snap->tools_open == p.open && snap->tools_view == view) return;
  settings::update_settings([&](settings::DravSettings& s) {
    s.tools_open = p.open;
    s.tools_view = view;
  });
}

// Two empty values are equal, and an empty one never equals a path. The comparison goes component
// by component without touching the disk, so "/a//b" equals "/a/b" but a link does not equal its
// target.
bool same_path(const std::optional<fs::path>& a, const std::optional<fs::path>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return std::equal(a->begin(), a->end(), b->begin(), b->end());
}

// Follows the working folder in two steps. The folder itself becomes the root at once, and a
// worker then looks for the repository's top level, so working in /repo/src may shortly move the
// root to /repo. Without a working folder the last root stays.
void track_root(ToolsPanel& p, const std::optional<fs::path>& working) {
  if (working && !same_path(working, p.working_folder)) {
    p.working_folder = working;
    if (!same_path(working, p.root)) set_root(p, *working);
    auto [tx, rx] = core::make_channel<repos::ToplevelAnswer>(1);
    // Replaces the receiver of an earlier lookup, so a late answer for the previous folder cannot
    // change the root.
    p.toplevel_worker = std::move(rx);
    core::spawn_named_or_log("drav-toplevel", [folder = *working, tx = std::move(tx)]() mutable {
      repos::repo_toplevel_worker(std::move(folder), std::move(tx));
    });
  }
  if (!p.toplevel_worker) return;
  auto got = p.toplevel_worker->try_recv();
  if (got) {
    p.toplevel_worker.reset();
    // The repository's top level, or the folder itself when git gives none.
    fs::path root = got->second.value_or(std::move(got->first));
    // set_root throws away listings and search results, so it is called only for a root that
    // differs.
    if (!same_path(root, p.root)) set_root(p, std::move(root));
  } else if (got.error() == core::TryRecvError::Disconnected) {
    // The worker ended without an answer; the working folder stays the root and polling stops.
    p.toplevel_worker.reset();
  } else {
    ui::request_repaint_after(60ms);
  }
}

// The strip's icons, drawn from strokes around `c`.
void paint_tab_icon(ui::Painter& p, ToolsTab tab, ui::Vec2 c, ui::Rgba col) {
  // All shapes stay within about 6.5 px of the centre, which fits the 22 px cell that draw_strip
  // gives each icon.
  const ui::Stroke s{1.2f, col};
  switch (tab) {
    case ToolsTab::Conversations: {
      p.rect(ui::Rect{{c.x - 6, c.y - 5}, {c.x + 6, c.y + 3}}, 3, ui::kNoFill, s);
      const ui::Vec2 tail[] = {{c.x - 3, c.y + 3}, {c.x - 4, c.y + 6.5f}, {c.x + 0.5f, c.y + 3}};
      p.polyline(tail, false, s);
      break;
    }
    case ToolsTab::Explorer: {
      const ui::Vec2 pts[] = {{c.x - 6.5f, c.y + 5}, {c.x - 6.5f, c.y - 4.5f}, {c.x - 2.5f, c.y - 4.5f},
                              {c.x - 1, c.y - 2.5f}, {c.x + 6.5f, c.y - 2.5f}, {c.x + 6.5f, c.y + 5}};
      p.polyline(pts, true, ui::Stroke{1.1f, col});
      break;
    }
    case ToolsTab::Search:
      p.circle(ui::Vec2{c.x - 1, c.y - 1}, 4.5f, ui::kNoFill, s);
      p.line(ui::Vec2{c.x + 2.3f, c.y + 2.3f}, ui::Vec2{c.x + 6, c.y + 6}, ui::Stroke{1.3f, col});
      break;
    case ToolsTab::Drive:
      p.rect(ui::Rect{{c.x - 6, c.y - 5}, {c.x + 6, c.y + 5}}, 2.5f, ui::kNoFill, s);
      p.line(ui::Vec2{c.x - 6, c.y}, ui::Vec2{c.x + 6, c.y}, ui::Stroke{1.0f, col});
      p.circle(ui::Vec2{c.x, c.y + 2.7f}, 0.9f, col, ui::Stroke{});
      break;
    case ToolsTab::Memory:
      p.circle(ui::Vec2{c.x - 3.3f, c.y}, 2.6f, ui::kNoFill, s);
      p.circle(ui::Vec2{c.x + 3.3f, c.y}, 2.6f, ui::kNoFill, s);
      p.line(ui::Vec2{c.x - 0.7f, c.y}, ui::Vec2{c.x + 0.7f, c.y}, s);
      break;
    case ToolsTab::Preview:
      p.rect(ui::Rect{{c.x - 6.5f, c.y - 5}, {c.x + 6.5f, c.y + 3}}, 2.5f, ui::kNoFill, s);
      p.line(ui::Vec2{c.x - 3, c.y + 6}, ui::Vec2{c.x + 3, c.y + 6}, s);
      p.circle(ui::Vec2{c.x, c.y - 1}, 0.9f, col, ui::Stroke{});
      break;
  }
}

// True on the press and again on the release, so one ordinary click reports twice. Callers must
// bear the repeat: select_tab returns early for the current tab, and closing twice changes
// nothing.
bool clicked_or_released(bool hovered) {
  return hovered && (ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseReleased(ImGuiMouseButton_Left));
}

void draw_strip(ToolsPanel& panel, ui::Rect r) {
  ui::DrawListPainter p = ui::window_painter();
  const float cy = r.min.y + 16;
  for (std::uint32_t i = 0; i < kToolsTabCount; ++i) {
    const ToolsTab tab = static_cast<ToolsTab>(i);
    // The centres are 28 px apart, so the third icon (i = 2) sits 77 px from the left edge, and
    // the 22 px cells leave 6 px between them.
    const ui::Vec2 c{r.min.x + 21 + 28.0f * i, cy};
    const ui::Rect hit{{c.x - 11, c.y - 11}, {c.x + 11, c.y + 11}};
    ImGui::SetCursorScreenPos(ImVec2(hit.min.x, hit.min.y));
    ImGui::PushID(static_cast<int>(i));
    ImGui::InvisibleButton("tools_icon", ImVec2(22, 22));
    // While the button is held it is ImGui's active item. The flag keeps hover true for the others
    // too, so a release over an icon is still noticed.
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    // Taken inside the pushed ID, so each icon has a hover fade of its own.
    const ImGuiID wash_id = ImGui::GetID("tools_icon_wash");
    ImGui::PopID();
    const float wash = app::hover_fade(wash_id, hovered, 0.12f);
    if (wash > 0.01f) p.rect(hit, 4, themed(rgb(237, 239, 244), rgb(30, 30, 30)).faded(wash), ui::Stroke{});
    const bool active = panel.tab == tab;
    if (active) p.rect(hit, 4, themed(rgb(221, 226, 236), rgb(42, 42, 42)), ui::Stroke{});
    paint_tab_icon(p, tab, c, active || hovered ? ui::strong_text_color() : ui::muted_text_color());
    // The key's data is passed as a C string, which works because the keys are string literals and
    // end in a zero byte.
    feature_info::feature_info_hover(ImGui::GetID(kInfoKeys[i].data()), hit, hovered, kInfoKeys[i]);
    if (clicked_or_released(hovered)) select_tab(panel, tab);
  }
  const ui::Vec2 x{r.max.x - 16, cy};
  const ui::Rect hit{{x.x - 10, x.y - 10}, {x.x + 10, x.y + 10}};
  ImGui::SetCursorScreenPos(ImVec2(hit.min.x, hit.min.y));
  ImGui::InvisibleButton("tools_close", ImVec2(20, 20));
  const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  ui::paint_x_glyph(p, hovered ? ui::strong_text_color() : ui::muted_text_color(), x.x, x.y, 3.8f, 1.3f);
  feature_info::feature_info_hover(ImGui::GetID("tools_close_info"), hit, hovered, "tools.close");
  // Not stored: the next start still opens the panel.
  if (clicked_or_released(hovered)) panel.open = false;
}

}  // namespace

// The search covers indices 1 to 4. "conversations", "preview" and unknown names all give
// Conversations.
ToolsTab tab_from_view(std::string_view view) {
  for (std::uint32_t i = 1; i < 5; ++i)
    if (view == kViewNames[i]) return static_cast<ToolsTab>(i);
  return ToolsTab::Conversations;
}

// A value beyond the table gives an empty name and does not read past its end.
std::string_view tools_view_name(ToolsTab tab) {
  const auto i = static_cast<std::size_t>(tab);
  return i < std::size(kViewNames) ? kViewNames[i] : std::string_view{};
}

ToolsPanel ToolsPanel::create(const settings::DravSettings& s) {
  ToolsPanel p;
  p.open = s.tools_open;
  p.tab = tab_from_view(s.tools_view);
  // The consent marker is read once here; later the consent card sets the flag itself.
  p.memory_consent = has_memory_consent();
  (void)agent::ensure_drive_starters();  // the Drive tab's root
  return p;
}

// Pending listing jobs go together with the listings, since both belong to the old root.
void ExplorerState::forget() {
  listings.clear();
  listing_jobs.clear();
  expanded.clear();
  selected.reset();
}

void SearchState::forget() {
  hits.clear();
  error.reset();
  last_query.clear();
}

// Clears the explorer and search state unconditionally, so callers compare the paths first, as
// track_root does.
void set_root(ToolsPanel& panel, fs::path root) {
  panel.root = std::move(root);
  panel.explorer.forget();
  panel.search.forget();
}

// A new notice replaces the one on show and starts its five seconds afresh.
void set_notice(ToolsPanel& panel, std::string text) { panel.notice = ToolsPanel::Notice{std::move(text), panel.clock->steady_now()}; }

// The pointer leads into panel.notice, so it holds only until the notice is replaced or expires.
const std::string* live_notice(ToolsPanel& panel) {
  if (!panel.notice) return nullptr;
  if (panel.clock->steady_now() - panel.notice->at > 5s) {
    panel.notice.reset();
    return nullptr;
  }
  // Without this, a notice would stay on screen until some input caused a frame. It now goes
  // within about half a second after its time is up.
  ui::request_repaint_after(500ms);
  return &panel.notice->text;
}

// Only a count of 1 takes the singular: "0 notes", "1 note", "2 notes".
std::string exported_notice(const memory_event::Exported& e) {
  if (!e.written) return "Export failed.";
  const auto& [n, path] = *e.written;
  return "Exported " + std::to_string(n) + " note" + (n == 1 ? "" : "s") + " \u2192 " + path.string();
}

// Takes all waiting events of the current memory job and applies them to the panel. It runs before
// drawing, so rows are not replaced while a tab is walking them.
void drain_memory_events(ToolsPanel& panel) {
  if (!panel.memory_events) return;
  bool started = false;
  bool ended = false;
  for (;;) {
    auto got = panel.memory_events->try_recv();
    if (!got) {
      // An empty channel means the worker is still busy; a disconnected one means no more events
      // can come.
      ended = got.error() == core::TryRecvError::Disconnected;
      break;
    }
    // Cleared before the event is handled, because a handler below may start a new listing, which
    // sets it to true again.
    panel.memory.loading = false;
    std::visit(
        [&](auto& e) {
          using T = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<T, memory_event::NotesListed>) {
            panel.memory.rows.clear();
            for (const auto& item : e.items) panel.memory.rows.push_back(memory_row_from_item(item));
          } else if constexpr (std::is_same_v<T, memory_event::ProjectId>) {
            // The id must be stored first, since the list worker reads it from the panel.
            panel.project_id = std::move(e.id);
            spawn_project_memory_list_worker(panel);
            started = true;
          } else if constexpr (std::is_same_v<T, memory_event::Exported>) {
            set_notice(panel, exported_notice(e));
          } else if constexpr (std::is_same_v<T, memory_event::Cleared>) {
            if (e.ok) {
              // The server has confirmed the deletion, so the rows can be emptied without another
              // fetch.
              panel.memory.rows.clear();
              set_notice(panel, "All notes cleared.");
              // Only leaves a request on the panel; no conversation is deleted here.
              if (e.delete_conversations) panel.local_wipe_request = true;
            } else {
              set_notice(panel, "Clear failed \u2014 nothing was deleted (offline or server error).");
              // The clear failed, so the list is fetched again to show what the server still
              // holds.
              spawn_project_memory_list_worker(panel);
              started = true;
            }
          }
        },
        *got);
    // A worker started above owns the receiver now; this one's events are done.
    if (started) break;
  }
  // Reset only when no new worker was started, or the new worker's receiver would be lost.
  if (ended && !started) panel.memory_events.reset();
  if (panel.memory_events) ui::request_repaint_after(250ms);
}

// Runs each frame before drawing, whichever tab is active, so listings and memory answers are also
// collected while another tab is on show.
void panel_frame_work(ToolsPanel& panel, const std::optional<fs::path>& working_folder) {
  track_root(panel, working_folder);
  if (poll_listing_jobs(panel.explorer)) ui::request_repaint_after(60ms);
  drain_memory_events(panel);
  // The project is looked up only when the Memory tab is showing and the folder differs from the
  // last one looked up, so opening the tab is what first loads the notes.
  if (panel.tab == ToolsTab::Memory && working_folder && !same_path(panel.project_identity, working_folder))
    spawn_project_identity_worker(panel, *working_folder);
  // Tabs that do not draw the notice would never let it expire; this call does it for them.
  if (panel.notice) (void)live_notice(panel);
}

// Does nothing until the identity lookup has given a project id. It replaces the receiver, so a
// loop draining the old one must stop, as drain_memory_events does.
void spawn_project_memory_list_worker(ToolsPanel& panel) {
  if (panel.project_id.empty()) return;
  auto [tx, rx] = core::make_channel<MemoryEvent>(std::nullopt);
  panel.memory_events = std::move(rx);
  panel.memory.loading = true;
  const auto started = core::spawn_named("drav-memory-ls", [tx = std::move(tx), id = panel.project_id]() mutable {
    // The listing worker answers on a channel of its own; its one list goes on as NotesListed.
    auto [list_tx, list_rx] = core::make_channel<std::vector<relay::MemoryItem>>(1);
    // Called directly on this thread, so it has returned before the next line looks for its answer
    // and try_recv need not wait. Without an answer an empty list is sent, which still ends the
    // loading state.
    relay::project_memory_list_worker(std::move(list_tx), std::move(id));
    auto items = list_rx.try_recv();
    (void)tx.send(memory_event::NotesListed{items ? std::move(*items) : std::vector<relay::MemoryItem>{}});  // a closed tab takes nothing
  });
  if (!started) panel.memory.loading = false;  // no list is coming
}

void spawn_project_identity_worker(ToolsPanel& panel, const fs::path& folder) {
  // Recorded before the answer comes, so panel_frame_work does not start the same lookup again in
  // the next frame.
  panel.project_identity = folder;
  auto [tx, rx] = core::make_channel<MemoryEvent>(std::nullopt);
  panel.memory_events = std::move(rx);
  panel.memory.loading = true;
  if (!core::spawn_named("drav-project-id",
                         [tx = std::move(tx), folder]() mutable { project_identity_worker(std::move(tx), folder); }))
    panel.memory.loading = false;  // no identity is coming
}

// A focus request ends once the field has focus or the left button is up. While the button that
// chose the tab is still held, the request stays, so the press cannot take the focus away for
// good.
void settle_focus_request(ToolsPanel& panel, bool field_focused) {
  if (field_focused || !ImGui::IsMouseDown(ImGuiMouseButton_Left)) panel.focus_request = false;
}

void select_tab(ToolsPanel& panel, ToolsTab tab) {
  // The current tab is neither focused nor stored again, which also absorbs the second report of a
  // click from clicked_or_released.
  if (panel.tab == tab) return;
  panel.tab = tab;
  panel.focus_request = true;
  persist(panel);
}

// Opening always starts on Conversations, while closing keeps the tab. Both are stored, unlike the
// strip's close button.
void toggle_tools_panel(ToolsPanel& panel) {
  panel.open = !panel.open;
  if (panel.open) panel.tab = ToolsTab::Conversations;
  persist(panel);
}

// Asks for focus even when Search is already showing, which select_tab would not do.
void open_global_search(ToolsPanel& panel) {
  panel.open = true;
  panel.tab = ToolsTab::Search;
  panel.focus_request = true;
  ui::hand_keys_to_coming_field();
  persist(panel);
}

// With persist_it false the panel opens for now and the stored settings keep their earlier values.
void open_tools_panel_on(ToolsPanel& panel, ToolsTab tab, bool persist_it) {
  panel.open = true;
  panel.tab = tab;
  if (persist_it) persist(panel);
}

// Does the frame's work first, so fresh results are drawn at once. The strip comes before the
// body, so a click on an icon already changes the body in this frame. The chosen action is
// returned after both child windows have ended.
std::optional<PanelAction> show(ToolsPanel& panel, ui::Rect r, const std::optional<fs::path>& working_folder) {
  panel_frame_work(panel, working_folder);
  ImGui::SetCursorScreenPos(ImVec2(r.min.x, r.min.y));
  ImGui::BeginChild("##tools_panel", ImVec2(r.width(), r.height()), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
  {
    ui::DrawListPainter p = ui::window_painter();
    p.rect(r, 0, ui::panel_fill_color(), ui::Stroke{});
    p.rect(ui::Rect{{r.max.x - 1, r.min.y}, {r.max.x, r.max.y}}, 0, ui::border_color(), ui::Stroke{});
  }
  draw_strip(panel, r);
  // Leaves 32 px for the strip and 1 px on the right for the border line.
  const ui::Rect body{{r.min.x, r.min.y + 32}, {r.max.x - 1, r.max.y}};
  std::optional<PanelAction> action;
  // A panel no taller than the strip has no body; a child height of 0 would mean the remaining
  // space to ImGui.
  if (body.height() > 0) {
    ImGui::SetCursorScreenPos(ImVec2(body.min.x, body.min.y));
    ImGui::BeginChild("##tools_body", ImVec2(body.width(), body.height()), false, ImGuiWindowFlags_NoBackground);
    switch (panel.tab) {
      case ToolsTab::Conversations: action = show_conversations_tab(panel, body); break;
      case ToolsTab::Explorer: action = show_explorer_tab(panel, body); break;
      case ToolsTab::Search: action = show_search_tab(panel, body); break;
      case ToolsTab::Drive: action = show_drive_tab(panel, body); break;
      case ToolsTab::Memory: action = show_memory_body(panel, body); break;
      case ToolsTab::Preview: action = show_preview_tab(panel, body); break;
    }
    ImGui::EndChild();
  }
  ImGui::EndChild();
  return action;
}

}  // namespace drav::tools
