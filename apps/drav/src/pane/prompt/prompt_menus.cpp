#include "pane/prompt/prompt_menus.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <imgui.h>
#include <imgui_internal.h>

#include "drav/core/unicode.h"
#include "drav/ui/widgets.h"
#include "slash/slash_frame.h"

namespace drav::pane {
namespace {

std::unordered_map<std::string, ui::Rect>& areas() {
  static std::unordered_map<std::string, ui::Rect> m;
  return m;
}


bool take_key(ImGuiKey key, ImGuiID owner) {
  if (!ImGui::IsKeyPressed(key, owner, ImGuiInputFlags_Repeat)) return false;
  ImGui::SetKeyOwner(key, owner, ImGuiInputFlags_LockThisFrame);
  return true;
}

// A list popup above the anchor, in the agent composer's "/" list frame, set in from the
// anchor's sides as the composer's box is from its pane's, and kept inside `room` (the pane):
// rows beyond what fits scroll, a list just shown or a selection just moved scrolled to show the
// selected row; returns the clicked row.
std::optional<std::size_t> list_popup(const std::string& id, const ui::Rect& anchor, const ui::Rect& room,
                                      const std::vector<std::string>& rows, std::size_t selected, bool scroll_to_selected) {
  std::optional<std::size_t> clicked;
  const float row_h = 24.0f, pad = slash::kSlashFrameMargin, inset = 12.0f;
  const std::size_t shown = std::min<std::size_t>(rows.size(), 10);
  const float w = std::max(200.0f, std::min(520.0f, anchor.width() - 2 * inset));
  const ui::Rect area = slash::slash_list_area(room, anchor.min.x + inset, w, float(shown) * row_h + 2 * pad,
                                               row_h + 2 * pad, anchor.min.y);
  const std::string window_id = "##" + id;
  const ImGuiWindow* last = ImGui::FindWindowByName(window_id.c_str());
  if (scroll_to_selected || !last || last->LastFrameActive < ImGui::GetFrameCount() - 1) {
    const float scroll = slash::scroll_to_show(last ? last->Scroll.y : 0.0f, float(selected) * row_h,
                                               float(selected + 1) * row_h, area.height() - 2 * pad);
    ImGui::SetNextWindowScroll(ImVec2(0.0f, scroll));
  }
  ImGui::SetNextWindowPos(ImVec2(area.min.x, area.min.y));
  ImGui::SetNextWindowSize(ImVec2(area.width(), area.height()));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(pad, pad));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, 0);
  ImGui::Begin(window_id.c_str(), nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  {
    auto p = ui::window_painter();
    ImGui::PushClipRect(ImVec2(area.min.x, area.min.y), ImVec2(area.max.x, area.max.y), false);
    slash::paint_slash_frame(p, area);
    ImGui::PopClipRect();
  }
  ui::FontScope font(ui::proportional_font(12.0f));
  // Rows packed edge to edge whatever spacing the caller's area set, so they fill the frame.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.0f, 0.5f));
  // Rows scrolled off end at the frame's margin, not in it.
  ImGui::PushClipRect(ImVec2(area.min.x, area.min.y + pad), ImVec2(area.max.x, area.max.y - pad), true);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ImGui::PushID(int(i));
    if (ImGui::Selectable(rows[i].c_str(), i == selected, 0, ImVec2(0, row_h))) clicked = i;
    ImGui::PopID();
  }
  ImGui::PopClipRect();
  ImGui::PopStyleVar(2);
  remember_popup_area(id, area);
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
  return clicked;
}

}  // namespace

std::optional<ui::Rect> popup_area_rect(std::string_view area_id) {
  auto it = areas().find(std::string(area_id));
  if (it == areas().end()) return std::nullopt;
  return it->second;
}

void remember_popup_area(std::string_view area_id, const ui::Rect& rect) { areas()[std::string(area_id)] = rect; }

bool suggestion_accept_key() {
  const ImGuiIO& io = ImGui::GetIO();
  if (ImGui::IsKeyPressed(ImGuiKey_RightArrow, ImGuiKeyOwner_Any, ImGuiInputFlags_Repeat)) return true;
  return ImGui::IsKeyPressed(ImGuiKey_Tab, ImGuiKeyOwner_Any) && !io.KeyCtrl && !io.KeySuper && !io.KeyShift && !io.KeyAlt;
}

ui::Rgba block_caret_color(ui::Rgba c) {
  auto scale = [](std::uint8_t v) { return std::uint8_t(std::min(255L, std::lround(v * 0.55))); };
  return ui::premultiplied(scale(c.r), scale(c.g), scale(c.b), scale(c.a));
}

void paint_custom_caret(const ui::TextEditorOutput& box, ui::Rgba caret, settings::CursorShape shape) {
  if (shape == settings::CursorShape::Bar || !box.has_focus) return;
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const ui::Rect& c = box.caret_cell;
  ImGui::PushClipRect(ImVec2(box.rect.min.x, box.rect.min.y), ImVec2(box.rect.max.x + c.width(), box.rect.max.y), true);
  if (shape == settings::CursorShape::Block) {
    dl->AddRectFilled(ImVec2(c.min.x, c.min.y), ImVec2(c.max.x, c.max.y), block_caret_color(caret).packed());
  } else {
    dl->AddRectFilled(ImVec2(c.min.x, c.max.y - 2.0f), ImVec2(c.max.x, c.max.y), caret.packed());
  }
  ImGui::PopClipRect();
}

const std::vector<std::string>& pane_slash_words() {
  static const std::vector<std::string> words = {"/conversations", "/explorer", "/open-file", "/orchestrate-agent",
                                                 "/orchestrate-cli", "/plan", "/prompts"};
  return words;
}

std::vector<std::string> slash_matches(std::string_view query, const std::vector<std::string>& extra) {
  const std::string q = core::to_lower(query);
  std::vector<std::string> starts, contains;
  for (const std::string& w : pane_slash_words()) {
    const std::string_view word = std::string_view(w).substr(1);
    if (word.substr(0, q.size()) == q) starts.push_back(w);
    else if (word.find(q) != std::string_view::npos) contains.push_back(w);
  }
  std::sort(starts.begin(), starts.end());
  std::sort(contains.begin(), contains.end());
  starts.insert(starts.end(), contains.begin(), contains.end());
  for (const std::string& e : extra)
    if (core::to_lower(e).find(q) != std::string::npos) starts.push_back(e);
  return starts;
}

SlashMenuResult show_slash_menu(const ui::Rect& anchor, std::uint64_t pane_id, std::string_view query,
                                const std::vector<std::string>& extra, std::size_t& selected, bool enter,
                                const ui::Rect& room) {
  SlashMenuResult out;
  out.matches = slash_matches(query, extra);
  const std::size_t n = out.matches.size();
  selected = std::min(selected, n == 0 ? 0 : n - 1);
  if (n == 0) return out;
  out.open = true;
  const std::string id = "slash_menu";
  const ImGuiID owner = ImGui::GetID(("slash_menu" + std::to_string(pane_id)).c_str());
  bool moved = false;
  if (take_key(ImGuiKey_DownArrow, owner)) selected = (selected + 1) % n, moved = true;
  if (take_key(ImGuiKey_UpArrow, owner)) selected = (selected + n - 1) % n, moved = true;
  if (take_key(ImGuiKey_Escape, owner)) {
    out.open = false;
    out.clear_prompt = true;
    return out;
  }
  const std::optional<std::size_t> clicked = list_popup(id, anchor, room, out.matches, selected, moved);
  std::optional<std::size_t> pick = enter ? std::optional<std::size_t>(selected) : clicked;
  if (pick) {
    const std::string& m = out.matches[*pick];
    const bool builtin = std::find(pane_slash_words().begin(), pane_slash_words().end(), m) != pane_slash_words().end();
    out.choice = SlashChoice{builtin, m};
    out.clear_prompt = true;
    out.open = false;
  }
  return out;
}

}  // namespace drav::pane
