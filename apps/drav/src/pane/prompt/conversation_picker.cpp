#include "pane/prompt/conversation_picker.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include <imgui.h>
#include <imgui_internal.h>

#include "agent/saved/conversation_store.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/ui/focus_handover.h"
#include "drav/ui/color.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/shortcuts.h"
#include "drav/ui/widgets.h"
#include "settings/data_dirs.h"

namespace drav::pane {
namespace {

std::mutex& list_mutex() {
  static std::mutex m;
  return m;
}

void text_at(ImDrawList* dl, float x, float cy, std::string_view s, float size, ui::Rgba color) {
  ImFont* f = ui::font_for(ui::proportional_font(size));
  if (!f) return;
  dl->AddText(f, size, ImVec2(x, std::round(cy - size * 0.5f)), color.packed(), s.data(), s.data() + s.size());
}

// Measured chrome (search row and footer) of each picker, by popup id.
float& chrome_height(ImGuiID id) {
  static std::unordered_map<ImGuiID, float> heights;
  return heights[id];
}

std::unordered_map<std::string, ui::Rect>& popup_rects() {
  static std::unordered_map<std::string, ui::Rect> rects;
  return rects;
}

}  // namespace

namespace {
struct Converted {
  agent::ConversationList from;
  ConversationListShared rows = std::make_shared<const std::vector<ConversationListEntry>>();
  ConversationListShared forced;
};
Converted& converted() {
  static Converted c;
  return c;
}
}  // namespace

ConversationListShared conversation_list_shared() {
  agent::ConversationList list = agent::conversation_list_snapshot();
  std::lock_guard lock(list_mutex());
  Converted& c = converted();
  if (c.forced) return c.forced;
  // The store hands out one shared list per refresh: convert it only when it changes.
  if (c.from != list) {
    c.from = list;
    std::vector<ConversationListEntry> rows;
    rows.reserve(list ? list->size() : 0);
    if (list)
      for (const agent::ConversationListEntry& e : *list) {
        ConversationListEntry row;
        row.id = e.path.stem().string();
        row.title = e.title;
        row.updated = e.time;
        row.source = e.source;
        row.folder = e.cwd;
        row.model = e.last_model;
        row.turns = e.turns;
        row.tokens = e.tokens;
        row.run_time_ms = e.total_ms;
        row.file = e.path;
        rows.push_back(std::move(row));
      }
    c.rows = std::make_shared<const std::vector<ConversationListEntry>>(std::move(rows));
  }
  return c.rows;
}

std::vector<ConversationListEntry> conversation_list_snapshot() { return *conversation_list_shared(); }

void set_conversation_list_snapshot(std::vector<ConversationListEntry> entries) {
  std::lock_guard lock(list_mutex());
  converted().forced = std::make_shared<const std::vector<ConversationListEntry>>(std::move(entries));
}

std::vector<PickerRow> filter_conversation_rows(std::vector<PickerRow> rows, std::string_view query) {
  if (query.empty()) return rows;
  std::erase_if(rows, [&](const PickerRow& r) { return core::to_lower(r.title).find(query) == std::string::npos; });
  return rows;
}

std::optional<PickerPick> picker_list_keys(std::size_t n, std::size_t& selected, std::uint32_t owner) {
  ImGuiIO& io = ImGui::GetIO();
  std::optional<PickerPick> pick;
  if (n > 0 && ImGui::IsKeyPressed(ImGuiKey_DownArrow, owner, ImGuiInputFlags_Repeat)) selected = (selected + 1) % n;
  if (n > 0 && ImGui::IsKeyPressed(ImGuiKey_UpArrow, owner, ImGuiInputFlags_Repeat)) selected = (selected + n - 1) % n;
  auto take_enter = [&]() {
    for (ImGuiKey k : {ImGuiKey_Enter, ImGuiKey_KeypadEnter}) {
      if (ImGui::IsKeyPressed(k, owner)) {
        ImGui::SetKeyOwner(k, owner, ImGuiInputFlags_LockThisFrame);
        return true;
      }
    }
    return false;
  };
  if (!io.KeyCtrl && !io.KeySuper && take_enter() && n > 0) pick = PickerPick{selected, io.KeyShift};
  return pick;
}

bool popup_backdrop_clicked(std::string_view popup_id) {
  ImGuiIO& io = ImGui::GetIO();
  if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left)) return false;
  auto it = popup_rects().find(std::string(popup_id));
  if (it == popup_rects().end()) return false;
  const ui::Rect& r = it->second;
  return !(io.MousePos.x >= r.min.x && io.MousePos.x < r.max.x && io.MousePos.y >= r.min.y && io.MousePos.y < r.max.y);
}

PickerEnv current_picker_env() {
  PickerEnv env;
  env.list = conversation_list_snapshot();
  const settings::ConversationFolderCounts c = settings::conversation_folder_counts();
  env.counts = OutsideConversationCounts{c.other_conversations, c.other_accounts, c.local_conversations,
                                         c.legacy_conversations};
  env.now = std::chrono::system_clock::now();
  return env;
}

PickerFrame run_conversation_picker(Pane& pane, const ui::Rect& anchor) {
  return run_conversation_picker(pane, anchor, current_picker_env());
}

PickerFrame run_conversation_picker(Pane& pane, const ui::Rect& anchor, const PickerEnv& env) {
  PickerFrame out;
  ImGuiIO& io = ImGui::GetIO();
  const std::string query = core::to_lower(pane.picker_query);
  std::vector<PickerRow> rows;
  for (std::size_t i = 0; i < env.list.size() && i < kPickerConsidered; ++i) {
    const ConversationListEntry& e = env.list[i];
    rows.push_back(PickerRow{e.id, e.flag, e.title, format_relative_age(e.updated, env.now)});
  }
  rows = filter_conversation_rows(std::move(rows), query);
  const std::size_t n = rows.size();
  out.matches = n;
  pane.picker_selected = std::min(pane.picker_selected, n == 0 ? 0 : n - 1);

  const std::string popup_id = "conversation_picker_" + std::to_string(pane.id);
  const ImGuiID owner = ImGui::GetID(popup_id.c_str());
  const std::size_t before = pane.picker_selected;
  std::optional<PickerPick> key_pick = picker_list_keys(n, pane.picker_selected, owner);
  const bool moved = before != pane.picker_selected;

  bool escape = false;
  if (!io.KeyCtrl && !io.KeySuper && ImGui::IsKeyPressed(ImGuiKey_Escape, owner)) {
    ImGui::SetKeyOwner(ImGuiKey_Escape, owner, ImGuiInputFlags_LockThisFrame);
    escape = true;
  }
  if (escape || popup_backdrop_clicked(popup_id)) {
    out.dismissed = true;
    pane.conversation_picker_request = false;
    return out;
  }

  const ImGuiViewport* vp = ImGui::GetMainViewport();
  float& chrome = chrome_height(owner);
  const float space = anchor.min.y - 8.0f - vp->WorkPos.y - 8.0f - chrome;
  const std::size_t fit = space > 0 ? std::size_t(std::floor(space / kPickerRowHeight)) : 0;
  const std::size_t shown = std::max<std::size_t>(1, std::min({std::max<std::size_t>(n, 1), kPickerMostRows, fit}));
  out.rows_shown = shown;
  out.footer = n > 0 ? "↵ continue in this pane   " + ui::shortcut_label("↵", false, true, false) +
                           " open in split   ↑ ↓ to navigate   esc to dismiss"
                     : "esc to dismiss";
  if (n == 0) {
    if (!pane.picker_query.empty()) out.message = "No matches";
    else if (env.counts.total() > 0)
      out.message = "None in this account — " + std::to_string(env.counts.total()) + " saved elsewhere on this device";
    else out.message = "No saved conversations yet";
  }

  ImGui::SetNextWindowPos(ImVec2(anchor.min.x, anchor.min.y - 8.0f), ImGuiCond_Always, ImVec2(0.0f, 1.0f));
  ImGui::SetNextWindowSize(ImVec2(kPickerWidth, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::card_fill_color().packed());
  ImGui::PushStyleColor(ImGuiCol_Border, ui::border_color().packed());
  ImGui::Begin(("##" + popup_id).c_str(), nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  const float top = ImGui::GetCursorScreenPos().y;
  ImGui::Dummy(ImVec2(kPickerWidth, 6.0f));
  // Search row.
  ImGui::Dummy(ImVec2(12.0f, 0.0f));
  ImGui::SameLine(0, 0);
  {
    ui::FontScope font(ui::proportional_font(12.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::strong_text_color().packed());
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, ui::muted_text_color().packed());
    ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
    ImGui::SetNextItemWidth(490.0f);
    const ImGuiID field = ImGui::GetID("##search");
    if (ImGui::GetActiveID() != field) {
      ui::focus_field(field);
    }
    std::string& q = pane.picker_query;
    q.reserve(256);
    ImGui::InputTextWithHint("##search", "Search conversations", q.data(), q.capacity() + 1,
                             ImGuiInputTextFlags_CallbackResize,
                             [](ImGuiInputTextCallbackData* d) {
                               if (d->EventFlag == ImGuiInputTextFlags_CallbackResize) {
                                 auto* s = static_cast<std::string*>(d->UserData);
                                 s->resize(std::size_t(d->BufTextLen));
                                 d->Buf = s->data();
                               }
                               return 0;
                             },
                             &q);
    ui::field_drawn(field, ImGui::IsItemActive());
    ImGui::PopStyleColor(3);
  }
  ImGui::Dummy(ImVec2(0, 4.0f));
  ui::fill_available_rect(ui::border_color());
  ImGui::Dummy(ImVec2(0, 4.0f));

  std::optional<PickerPick> click_pick;
  ImGui::BeginChild("scroll", ImVec2(kPickerWidth, float(shown) * kPickerRowHeight), false);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  for (std::size_t i = 0; i < std::max<std::size_t>(n, 1); ++i) {
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    const float cy = p.y + kPickerRowHeight * 0.5f;
    if (n == 0) {
      ImGui::Dummy(ImVec2(w, kPickerRowHeight));
      text_at(dl, p.x + 12.0f, cy, out.message, 11.5f, ui::muted_text_color());
      break;
    }
    ImGui::PushID(int(i));
    ImGui::InvisibleButton("row", ImVec2(std::max(1.0f, w), kPickerRowHeight));
    const bool hovered = ImGui::IsItemHovered();
    if (ImGui::IsItemClicked() || (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left)))
      click_pick = PickerPick{i, io.KeyShift};
    ImGui::PopID();
    if (i == pane.picker_selected || hovered)
      dl->AddRectFilled(p, ImVec2(p.x + w, p.y + kPickerRowHeight), ui::row_highlight_color().packed(), 4.0f);
    text_at(dl, p.x + 14.0f, cy, "⏱", 11.0f, ui::muted_text_color());
    text_at(dl, p.x + 34.0f, cy, core::truncate_chars(rows[i].title, 52), 12.0f, ui::strong_text_color());
    const float aw = ui::text_width(rows[i].age, ui::proportional_font(10.5f));
    text_at(dl, p.x + w - 12.0f - aw, cy, rows[i].age, 10.5f, ui::muted_text_color());
    if (moved && i == pane.picker_selected) ImGui::SetScrollHereY(0.5f);
  }
  ImGui::EndChild();
  ImGui::Dummy(ImVec2(0, 2.0f));
  ImGui::Dummy(ImVec2(12.0f, 0.0f));
  ImGui::SameLine(0, 0);
  {
    ui::FontScope font(ui::proportional_font(9.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::muted_text_color().packed());
    ImGui::TextUnformatted(out.footer.c_str());
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0, 4.0f));
  const float bottom = ImGui::GetCursorScreenPos().y;
  chrome = (bottom - top) - float(shown) * kPickerRowHeight;
  const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
  out.rect = ui::Rect{{wp.x, wp.y}, {wp.x + ws.x, wp.y + ws.y}};
  popup_rects()[popup_id] = out.rect;
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);

  const std::optional<PickerPick> pick = key_pick ? key_pick : click_pick;
  if (pick && pick->index < n) {
    pane.open_conversation_request = OpenConversationRequest{rows[pick->index].id, rows[pick->index].flag, pick->split};
    pane.conversation_picker_request = false;
  }
  return out;
}

}  // namespace drav::pane
