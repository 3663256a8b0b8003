#include "palette/switcher.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "app/tabs/agent_panes.h"
#include "app/window/frame_helpers.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/ui/color.h"
#include "drav/ui/widgets.h"
#include "pane/prompt/conversation_picker.h"
#include "settings/data_dirs.h"

namespace drav::app {
namespace fs = std::filesystem;
namespace {

constexpr float kSwitcherRowHeight = 26.0f;
constexpr float kSwitcherWidth = 520.0f;
constexpr float kDropdownMinWidth = 280.0f;
constexpr std::size_t kSwitcherRows = 12;

bool press_of(const InputEvent& e, Key key) { return e.is_press() && e.key == key; }

struct ListResult {
  std::optional<std::size_t> pick;
  bool toggled = false;
};

// Query field, this-folder toggle and rows; used by the window and the drop-down alike.
ListResult draw_switcher_list(SwitcherState& s, const std::vector<SwitcherItem>& rows, float width) {
  ListResult out;
  if (std::exchange(s.focus_request, false) || !ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
  const std::string before = s.query;
  ui::text_field("switcher_query", s.query, "Search conversations", false, width);
  if (s.query != before) s.selected = 0;
  bool only = s.this_folder_only;
  if (ImGui::Checkbox("This folder only", &only)) {
    s.this_folder_only = only;
    s.selected = 0;
    out.toggled = true;
  }
  const std::size_t n = rows.size();
  const float list_h = float(std::clamp<std::size_t>(n, 1, kSwitcherRows)) * kSwitcherRowHeight;
  ImGui::BeginChild("switcher_rows", ImVec2(width, list_h), false);
  if (std::exchange(s.scroll_reset, false)) ImGui::SetScrollY(0);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float font = ImGui::GetFontSize();
  if (n == 0) ImGui::TextColored(ImColor(ui::muted_text_color().packed()), "No conversations");
  const std::size_t sel = n == 0 ? 0 : std::min(s.selected, n - 1);
  for (std::size_t i = 0; i < n; ++i) {
    ImGui::PushID(int(i));
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    ImGui::InvisibleButton("row", ImVec2(w, kSwitcherRowHeight));
    const bool hovered = ImGui::IsItemHovered();
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) out.pick = i;
    ImGui::PopID();
    if (i == sel || hovered)
      dl->AddRectFilled(p, ImVec2(p.x + w, p.y + kSwitcherRowHeight), ui::row_highlight_color().packed(), 4.0f);
    const float ty = p.y + (kSwitcherRowHeight - font) / 2;
    const std::string title(core::truncate_chars(rows[i].title.empty() ? "Untitled" : rows[i].title, 60));
    dl->AddText(ImVec2(p.x + 10, ty), ui::strong_text_color().packed(), title.c_str());
    const char* note = rows[i].busy ? "working" : rows[i].open_elsewhere ? "open" : "";
    const float nw = ImGui::CalcTextSize(note).x;
    dl->AddText(ImVec2(p.x + w - 10 - nw, ty), ui::muted_text_color().packed(), note);
  }
  ImGui::EndChild();
  return out;
}

void push_window_style() {
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::card_fill_color().packed());
  ImGui::PushStyleColor(ImGuiCol_Border, ui::border_color().packed());
  ImGui::PushStyleColor(ImGuiCol_Text, ui::strong_text_color().packed());
}

void pop_window_style() {
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(2);
}

constexpr ImGuiWindowFlags kWindowFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                                          ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                                          ImGuiWindowFlags_NoNav;

}  // namespace

std::vector<SwitcherItem> switcher_conversations(const App& app) {
  const auto snapshot = pane::conversation_list_snapshot();
  std::vector<ConversationEntry> listing;
  listing.reserve(snapshot.size());
  for (const auto& e : snapshot) {
    fs::path file = e.file.empty() ? settings::account_conversations_dir() / (e.id + ".json") : e.file;
    listing.push_back({e.id, e.title, std::move(file)});
  }
  const OpenConversationsSummary summary = open_conversations_summary(app, listing);
  std::vector<SwitcherItem> out;
  out.reserve(summary.rows.size());
  for (std::size_t i = 0; i < summary.rows.size(); ++i) {
    const ConversationRow& r = summary.rows[i];
    out.push_back({r.entry.id, r.entry.title, snapshot[i].folder, r.entry.file, r.open_elsewhere, r.busy});
  }
  return out;
}

std::string switcher_folder(App& app) {
  const Pane* p = active_pane(app);
  return p ? p->cwd.string() : std::string();
}

std::vector<SwitcherItem> filter_switcher_conversations(const SwitcherState& state,
                                                        const std::vector<SwitcherItem>& conversations,
                                                        std::string_view current_folder) {
  const std::string q = core::to_lower(core::trim(state.query));
  std::vector<SwitcherItem> out;
  for (const SwitcherItem& c : conversations) {
    if (state.this_folder_only && !same_folder(c.folder, current_folder)) continue;
    if (!q.empty() && core::to_lower(c.title).find(q) == std::string::npos) continue;
    out.push_back(c);
  }
  return out;
}

std::optional<SwitcherItem> conversation_switcher_keys(SwitcherState& s, FrameInput& in,
                                                       const std::vector<SwitcherItem>& conversations,
                                                       std::string_view current_folder) {
  if (in.consume([](const InputEvent& e) { return press_of(e, Key::Escape); }) > 0) {
    s.open = false;
    return std::nullopt;
  }
  if (in.consume([](const InputEvent& e) { return press_of(e, Key::Tab) && e.mods.shift; }) > 0) {
    s.this_folder_only = !s.this_folder_only;
    s.selected = 0;
    s.scroll_reset = true;
  }
  // The rows of the list mode just chosen.
  const auto rows = filter_switcher_conversations(s, conversations, current_folder);
  const int down = in.consume([](const InputEvent& e) { return press_of(e, Key::Down); });
  const int up = in.consume([](const InputEvent& e) { return press_of(e, Key::Up); });
  const std::size_t n = rows.size();
  if (n > 0) {
    std::size_t at = std::min(s.selected, n - 1);
    for (int i = 0; i < down; ++i) at = (at + 1) % n;
    for (int i = 0; i < up; ++i) at = (at + n - 1) % n;
    if (down || up) s.selected = at;
  }
  const bool enter = in.consume([](const InputEvent& e) { return press_of(e, Key::Enter) && !e.mods.shift; }) > 0;
  if (!enter || n == 0) return std::nullopt;
  s.open = false;
  return rows[std::min(s.selected, n - 1)];
}

std::optional<SwitcherItem> show_conversation_switcher(App& app, FrameEnv& env) {
  SwitcherState& s = app.window.switcher;
  if (!s.open || !env.draw) return std::nullopt;
  // Drawn once a frame, whichever step gets to it first.
  static int drawn_frame = -1;
  if (ImGui::GetFrameCount() == drawn_frame) return std::nullopt;
  drawn_frame = ImGui::GetFrameCount();

  const auto rows = filter_switcher_conversations(s, switcher_conversations(app), switcher_folder(app));
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float width = std::min(kSwitcherWidth, std::max(200.0f, vp->Size.x - 40.0f));
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + std::max(0.0f, (vp->Size.x - width) / 2),
                                 vp->Pos.y + std::max(40.0f, vp->Size.y * 0.12f)));
  ImGui::SetNextWindowSize(ImVec2(width, 0));
  push_window_style();
  ImGui::Begin("##conversation_switcher", nullptr, kWindowFlags);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  const ListResult r = draw_switcher_list(s, rows, width - 16.0f);
  ImGui::End();
  pop_window_style();
  if (!r.pick || *r.pick >= rows.size()) return std::nullopt;
  s.open = false;
  open_conversation_in_tab(app, rows[*r.pick].file);
  return rows[*r.pick];
}

ui::Rect conversation_dropdown_rect(const ui::Rect& button, float height) {
  const float w = std::max(button.width(), kDropdownMinWidth);
  return ui::Rect{{button.min.x, button.max.y}, {button.min.x + w, button.max.y + height}};
}

std::optional<SwitcherItem> show_conversation_dropdown(SwitcherState& s, const ui::Rect& button,
                                                       const std::vector<SwitcherItem>& conversations,
                                                       std::string_view current_folder) {
  if (!s.open) return std::nullopt;
  const auto rows = filter_switcher_conversations(s, conversations, current_folder);
  const ui::Rect at = conversation_dropdown_rect(button, 0);
  const bool first = s.focus_request;
  ImGui::SetNextWindowPos(ImVec2(at.min.x, at.min.y));
  ImGui::SetNextWindowSize(ImVec2(at.width(), 0));
  push_window_style();
  ImGui::Begin("##conversation_dropdown", nullptr, kWindowFlags);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  const ListResult r = draw_switcher_list(s, rows, at.width() - 16.0f);
  const bool outside = !first && ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
                       !ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows |
                                               ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  ImGui::End();
  pop_window_style();
  if (r.pick && *r.pick < rows.size()) {
    s.open = false;
    return rows[*r.pick];
  }
  if (outside) s.open = false;
  return std::nullopt;
}

}  // namespace drav::app
