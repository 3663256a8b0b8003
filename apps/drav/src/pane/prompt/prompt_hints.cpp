#include "pane/prompt/prompt_hints.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <imgui.h>
#include <imgui_internal.h>

#include "agent/ui/helpers/text_fit.h"
#include "drav/shell/login_env.h"
#include "drav/ui/color.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/widgets.h"
#include "pane/prompt_actions.h"
#include "pane/text_util.h"
#include "settings/data_dirs.h"
#include "settings/settings_store.h"

namespace drav::pane {
namespace {

using ui::rgb;
using ui::themed;

ui::Rgba faint() { return themed(rgb(108, 110, 116), rgb(105, 105, 105)); }

// A label at the cursor; returns its rectangle.
ui::Rect hint_label(std::string_view text, float size, ui::Rgba color) {
  ui::FontScope font(ui::proportional_font(size));
  ImGui::PushStyleColor(ImGuiCol_Text, color.packed());
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return ui::Rect{{a.x, a.y}, {b.x, b.y}};
}

// The label cut with "…" to end by `right`; a room too narrow for more than the "…" leaves it
// out (an empty rect at the cursor).
ui::Rect fitted_hint_label(std::string_view text, float size, ui::Rgba color, float right) {
  const ui::FontId font = ui::proportional_font(size);
  const float room = right - ImGui::GetCursorScreenPos().x;
  const std::string_view shown =
      ui::text_width(text, font) <= room ? text : agent::remembered_cut(agent::CutKind::End, text, font, room);
  if (shown.empty() || room < ui::text_width("\u2026", font) * 3) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    return ui::Rect{{at.x, at.y}, {at.x, at.y}};
  }
  return hint_label(shown, size, color);
}

// A row of a fixed height whose content is centred vertically.
template <class F>
void fixed_row(float height, F&& body) {
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::BeginGroup();
  body(start.y, height);
  ImGui::EndGroup();
  ImGui::SetCursorScreenPos(ImVec2(start.x, start.y + height));
  ImGui::Dummy(ImVec2(0, 0));
}

// Places the cursor so an item of height h is centred in the row.
void centre_in_row(float row_top, float row_h, float h) {
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, row_top + (row_h - h) * 0.5f));
}

std::string fill(std::string_view tmpl, std::initializer_list<std::string_view> args) {
  std::string out;
  auto it = args.begin();
  for (std::size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl.compare(i, 2, "{}") == 0 && it != args.end()) {
      out += *it++;
      ++i;
    } else {
      out += tmpl[i];
    }
  }
  return out;
}

void paint_title_icon(ImDrawList* dl, ui::Rect box) {
  const ImU32 c = ui::strong_text_color().packed();
  const ui::Vec2 mid = box.center();
  const ImVec2 a(mid.x - 6.5f, mid.y - 7.5f), b(mid.x + 6.5f, mid.y + 7.5f);
  dl->AddRect(a, b, c, 2.0f, 0, 1.5f);
  dl->AddLine(ImVec2(a.x + 4.0f, a.y), ImVec2(a.x + 4.0f, b.y), c, 1.5f);
  for (float dy : {5.0f, 9.0f}) dl->AddLine(ImVec2(a.x + 7.0f, a.y + dy), ImVec2(b.x - 3.0f, a.y + dy), c, 1.1f);
}

struct HelpRow {
  std::vector<const char*> caps;
  const char* label;
  const char* tooltip;
  ZeroStateAction code;
};

const HelpRow kHelpRows[] = {
    {{"ctrl", "↵"}, "ask the agent instead", "Open a fresh conversation with the agent", ZeroStateAction::AskAgent},
    {{"/"}, "reopen a past conversation", "Search every saved conversation and continue one", ZeroStateAction::ReopenConversation},
    {{"↑"},
     "search your shell history and past prompts",
     "Insert a command from your shell history, or the opening prompt of a past conversation",
     ZeroStateAction::SearchHistory},
    {{"shift", "ctrl", "+"}, "review your changes", "Open the code review panel", ZeroStateAction::ReviewChanges},
};

constexpr float kHelpRowHeight = 21.3f;

}  // namespace

void prompt_chip_row(Pane& pane, std::optional<ChipAction>& slot) {
  const float top = ImGui::GetCursorScreenPos().y;
  const float left = ImGui::GetCursorScreenPos().x;
  ImGui::Dummy(ImVec2(16.0f, 0.0f));
  ImGui::SameLine(0.0f, 0.0f);
  const std::string& folder = shell::shown_path(pane.cwd.native());
  auto action = chips::draw_chip_bar(
      chips::ChipBarState{folder, pane.context.toolchains, pane.cwd, pane.chip_bar, pane.id});
  pane.chip_popup_open = pane.chip_bar.open_picker != chips::OpenPicker::None;
  slot = std::move(action);
  const float bottom = ImGui::GetItemRectMax().y;
  if (bottom - top < 20.0f) {
    ImGui::SetCursorScreenPos(ImVec2(left, top + 20.0f));
    ImGui::Dummy(ImVec2(0, 0));
  }
}

ui::Rect hint_target_rect(const ui::Rect& r) {
  ui::Rect out{{r.min.x - 4.0f, r.min.y}, {r.max.x + 4.0f, r.max.y}};
  if (out.height() < 24.0f) {
    const float grow = (24.0f - out.height()) * 0.5f;
    out.min.y -= grow;
    out.max.y += grow;
  }
  return out;
}

bool hint_target(const ui::Rect& rect, std::string_view id_text, std::uint64_t pane_id, int code, std::string_view tooltip) {
  const ui::Rect r = hint_target_rect(rect);
  ImGui::PushID(id_text.data(), id_text.data() + id_text.size());
  ImGui::PushID(static_cast<const void*>(reinterpret_cast<const char*>(pane_id)));
  ImGui::PushID(code);
  const ImGuiID id = ImGui::GetID("target");
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopID();
  const ImRect bb(ImVec2(r.min.x, r.min.y), ImVec2(r.max.x, r.max.y));
  ImGui::ItemAdd(bb, id, nullptr, ImGuiItemFlags_NoNav);
  const bool hovered = ImGui::ItemHoverable(bb, id, ImGuiItemFlags_None);
  if (!hovered) return false;
  ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  show_text_tooltip(r, tooltip);
  return ImGui::IsMouseClicked(ImGuiMouseButton_Left);
}

bool hint_row_target(const std::vector<ui::Rect>& rects, std::string_view id_text, std::uint64_t pane_id, int code,
                     std::string_view tooltip) {
  if (rects.empty()) return false;
  ui::Rect u = rects.front();
  for (const ui::Rect& r : rects) {
    u.min.x = std::min(u.min.x, r.min.x);
    u.min.y = std::min(u.min.y, r.min.y);
    u.max.x = std::max(u.max.x, r.max.x);
    u.max.y = std::max(u.max.y, r.max.y);
  }
  return hint_target(u, id_text, pane_id, code, tooltip);
}

std::vector<ActionHint> choose_action_hints(const Pane& pane, bool has_last) {
  // Attached output goes to the agent on a plain Enter; the hint says so.
  if (pane.prompt_attached) return {ActionHint{HintKind::Agent, std::string(kAttachedEnterHint)}};
  for (auto it = pane.blocks.rbegin(); it != pane.blocks.rend(); ++it) {
    if (it->state == shell::BlockState::Running) continue;
    if (it->state == shell::BlockState::Failed)
      return {ActionHint{HintKind::Attach,
                         fill("{}-↑ attach “{}” output as agent context", {"ctrl", first_line_preview(it->command, 28)})}};
    break;
  }
  std::vector<ActionHint> out{{HintKind::Agent, fill("{}-↵ hand this to the agent", {"ctrl"})}};
  if (has_last) out.push_back({HintKind::Continue, fill("{}-{}-Y continue your last conversation", {"ctrl", "shift"})});
  return out;
}

namespace {

// The hints a pane showed last, kept while the block that chose them and the conversation to
// continue stay the same: their texts are built once, not on every frame.
const std::vector<ActionHint>& remembered_action_hints(const Pane& pane, bool has_last) {
  struct Memo {
    std::uint64_t failed_block = 0;
    bool has_last = false;
    bool attached = false;
    std::vector<ActionHint> hints;
  };
  thread_local std::unordered_map<std::uint64_t, Memo> memos;
  std::uint64_t failed = 0;
  for (auto it = pane.blocks.rbegin(); it != pane.blocks.rend(); ++it) {
    if (it->state == shell::BlockState::Running) continue;
    if (it->state == shell::BlockState::Failed) failed = it->id + 1;
    break;
  }
  if (memos.size() > 512) memos.clear();  // panes closed long ago
  auto [it, fresh] = memos.try_emplace(pane.id);
  Memo& m = it->second;
  if (fresh || m.failed_block != failed || m.has_last != has_last || m.attached != pane.prompt_attached) {
    m.hints = choose_action_hints(pane, has_last);
    m.failed_block = failed;
    m.has_last = has_last;
    m.attached = pane.prompt_attached;
  }
  return m.hints;
}

}  // namespace

bool action_hints_enabled(const Pane& pane, bool focused, bool slash_menu_open) {
  return focused && !pane.history.open && !pane.conversation_picker_request && !slash_menu_open && !pane.chip_popup_open;
}

void prompt_action_hints(Pane& pane, bool focused, bool slash_menu_open, const HintsEnv& env) {
  const float top = ImGui::GetCursorScreenPos().y;
  const float left = ImGui::GetCursorScreenPos().x;
  const float right = left + ImGui::GetContentRegionAvail().x - 16.0f;
  ImGui::Dummy(ImVec2(16.0f, 0.0f));
  ImGui::SameLine(0.0f, 0.0f);
  const bool enabled = action_hints_enabled(pane, focused, slash_menu_open);
  std::optional<ConversationRef> last;
  if (pane.last_closed_conversation) last = *pane.last_closed_conversation;
  else if (env.last_conversation) last = env.last_conversation();
  const std::vector<ActionHint>& hints = remembered_action_hints(pane, last.has_value());
  for (std::size_t i = 0; i < hints.size(); ++i) {
    if (i > 0) ImGui::SameLine(0.0f, 16.0f);
    const ui::Rect r = fitted_hint_label(hints[i].text, 11.0f, faint(), right);
    if (!enabled || r.width() <= 0) continue;
    static constexpr const char* ids[] = {"prompt_hint_agent", "prompt_hint_continue", "prompt_hint_attach"};
    static constexpr const char* tips[] = {"Open a fresh conversation with the agent", "Continue the last conversation",
                                           "Attach the failed command's output as agent context"};
    const int k = int(hints[i].kind);
    if (!hint_target(r, ids[k], pane.id, 0, tips[k])) continue;
    switch (hints[i].kind) {
      case HintKind::Agent: {
        std::string text = std::exchange(pane.prompt_text, std::string());
        pane.prompt_attached = false;
        request_agent_start(pane, NewSessionKind::Agent, is_blank(text) ? std::nullopt : std::optional<std::string>(text));
        break;
      }
      case HintKind::Continue:
        if (last) pane.open_conversation_request = OpenConversationRequest{last->first, last->second, false};
        break;
      case HintKind::Attach: attach_last_output_as_context(pane); break;
    }
  }
  if (ImGui::GetItemRectMax().y - top < 13.0f) {
    ImGui::SetCursorScreenPos(ImVec2(left, top + 13.0f));
    ImGui::Dummy(ImVec2(0, 0));
  }
}

ZeroStateAction zero_state(std::uint64_t pane_id, bool focused, ZeroStateEnv& env) {
  ZeroStateAction result = ZeroStateAction::None;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  const std::optional<std::string> note = pluralized_count_text(env.counts, env.signed_in);
  const int rows = note ? 7 : 6;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float spacer = std::max(avail.y - (float(rows) * kHelpRowHeight + 47.05f + 12.35f) - 1.0f, 0.0f);
  ImGui::Dummy(ImVec2(avail.x, spacer));
  ui::fill_available_rect(ui::border_color());
  {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const ImVec2 rest = ImGui::GetContentRegionAvail();
    dl->AddRectFilled(p, ImVec2(p.x + rest.x, p.y + std::max(0.0f, rest.y)), ui::panel_fill_color().packed());
  }
  const float x0 = ImGui::GetCursorScreenPos().x;
  // Everything keeps 16 inside the pane's right edge as it does the left.
  const float right = x0 + avail.x - 16.0f;
  auto row_start = [&]() { ImGui::SetCursorScreenPos(ImVec2(x0 + 16.0f, ImGui::GetCursorScreenPos().y)); };

  ImGui::Dummy(ImVec2(0, 19.0f));
  fixed_row(24.0f, [&](float top, float h) {
    row_start();
    const ImVec2 p(x0 + 16.0f, top + (h - 18.0f) * 0.5f);
    paint_title_icon(ImGui::GetWindowDrawList(), ui::Rect{{p.x, p.y}, {p.x + 18.0f, p.y + 18.0f}});
    ImGui::SetCursorScreenPos(ImVec2(p.x + 28.0f, top + (h - 20.0f) * 0.5f));
    const ui::FontId title_font = ui::bold_font(20.0f);
    const float room = right - (p.x + 28.0f);
    if (room < ui::text_width("\u2026", title_font) * 3) return;
    const std::string_view title = ui::text_width(kZeroStateTitle, title_font) <= room
                                       ? std::string_view(kZeroStateTitle)
                                       : agent::remembered_cut(agent::CutKind::End, kZeroStateTitle, title_font, room);
    ui::FontScope font(title_font);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::strong_text_color().packed());
    ImGui::TextUnformatted(title.data(), title.data() + title.size());
    ImGui::PopStyleColor();
  });
  ImGui::Dummy(ImVec2(0, 4.05f));
  if (note) {
    fixed_row(kHelpRowHeight, [&](float top, float h) {
      row_start();
      centre_in_row(top, h, 11.0f);
      fitted_hint_label(*note, 11.0f, ui::muted_text_color(), right);
    });
  }
  if (env.settings.show_help_block) {
    for (const HelpRow& row : kHelpRows) {
      fixed_row(kHelpRowHeight, [&](float top, float h) {
        row_start();
        thread_local std::vector<ui::Rect> rects;  // keeps its room from frame to frame
        rects.clear();
        // Keys that do not fit are left out with the label after them.
        float caps_right = ImGui::GetCursorScreenPos().x;
        for (const char* cap : row.caps) caps_right += ui::keycap_chip_width(cap) + 4.5f;
        if (caps_right - 4.5f > right) return;
        for (const char* cap : row.caps) {
          centre_in_row(top, h, 13.0f);
          rects.push_back(ui::keycap_chip(cap));
          ImGui::SameLine(0.0f, 4.5f);
        }
        centre_in_row(top, h, 11.0f);
        rects.push_back(fitted_hint_label(row.label, 11.0f, ui::muted_text_color(), right));
        if (focused && hint_row_target(rects, "zero_hint", pane_id, int(row.code), row.tooltip)) result = row.code;
      });
    }
    fixed_row(kHelpRowHeight, [&](float top, float h) {
      row_start();
      centre_in_row(top, h, 11.0f);
      fitted_hint_label(kStorageNote, 11.0f, faint(), right);
    });
    fixed_row(kHelpRowHeight, [&](float top, float h) {
      row_start();
      ImDrawList* dl = ImGui::GetWindowDrawList();
      const ImVec2 b(x0 + 16.0f, top + (h - 13.0f) * 0.5f);
      dl->AddRectFilled(b, ImVec2(b.x + 13.0f, b.y + 13.0f), ui::control_fill_color().packed(), 3.0f);
      if (env.settings.autodetect_shell_in_agent) {
        const ImU32 c = ui::strong_text_color().packed();
        const float l = b.x, t = b.y, r = b.x + 13.0f, bt = b.y + 13.0f, m = b.y + 6.5f;
        dl->AddLine(ImVec2(l + 3.0f, m), ImVec2(l + 5.5f, bt - 3.5f), c, 1.5f);
        dl->AddLine(ImVec2(l + 5.5f, bt - 3.5f), ImVec2(r - 3.0f, t + 3.5f), c, 1.5f);
      }
      ImGui::SetCursorScreenPos(ImVec2(b.x + 13.0f + 8.0f, top + (h - 11.0f) * 0.5f));
      // "Hide this panel" is left out where the whole label would not fit beside it.
      constexpr std::string_view kDetect = "detect when a line is meant for the agent";
      const float hide_w = ui::text_width("Hide this panel", ui::proportional_font(9.5f));
      const bool hide_fits =
          b.x + 21.0f + ui::text_width(kDetect, ui::proportional_font(11.0f)) + 16.0f + hide_w <= right;
      const ui::Rect lr = fitted_hint_label(kDetect, 11.0f, ui::muted_text_color(), right);
      const ImRect bb(b, ImVec2(lr.max.x, std::max(b.y + 13.0f, lr.max.y)));
      ImGui::PushID(static_cast<const void*>(reinterpret_cast<const char*>(pane_id)));
      const ImGuiID sid = ImGui::GetID("zero_autodetect");
      ImGui::ItemAdd(bb, sid, nullptr, ImGuiItemFlags_NoNav);
      if (ImGui::ItemHoverable(bb, sid, ImGuiItemFlags_None)) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
          const bool on = !env.settings.autodetect_shell_in_agent;
          const auto change = [on](settings::DravSettings& s) { s.autodetect_shell_in_agent = on; };
          if (env.update) env.update(change);
          change(env.settings);
        }
      }
      // "Hide this panel" at the row's right end; in a narrow pane it stays clear of the label,
      // or one click would both flip the switch and hide the panel.
      if (!hide_fits) {
        ImGui::PopID();
        return;
      }
      ImGui::SetCursorScreenPos(ImVec2(std::max(right - hide_w, lr.max.x + 16.0f), top + (h - 9.5f) * 0.5f));
      const ui::Rect hr = hint_label("Hide this panel", 9.5f, faint());
      const ImRect hb(ImVec2(hr.min.x, hr.min.y), ImVec2(hr.max.x, hr.max.y));
      const ImGuiID hid = ImGui::GetID("zero_hide");
      ImGui::ItemAdd(hb, hid, nullptr, ImGuiItemFlags_NoNav);
      if (ImGui::ItemHoverable(hb, hid, ImGuiItemFlags_None)) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
          const auto change = [](settings::DravSettings& s) { s.show_help_block = false; };
          if (env.update) env.update(change);
          change(env.settings);
        }
      }
      ImGui::PopID();
    });
    ImGui::Dummy(ImVec2(0, 12.35f));
  }
  ImGui::PopStyleVar();
  return result;
}

}  // namespace drav::pane
