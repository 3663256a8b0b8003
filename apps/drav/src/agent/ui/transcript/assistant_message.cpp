// An assistant reply: recalled memories above the last one, the waiting dots, the thinking
// header and its fold, the paced answer, the action row and the usage panel.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <numbers>

#include "agent/agent_session.h"
#include "agent/session/composer_rules.h"
#include "agent/ui/helpers/card_chrome.h"
#include "agent/ui/helpers/link_feedback.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/text_format.h"
#include "agent/ui/helpers/ui_memory.h"
#include "agent/ui/markdown_view/markdown.h"
#include "agent/ui/transcript/card_frame.h"
#include "agent/ui/transcript/transcript.h"
#include "agent/ui/transcript/transcript_actions.h"
#include "agent/ui/transcript/transcript_rules.h"
#include "agent/ui/helpers/transcript_widgets.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/ui/color.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/repaint.h"
#include "drav/ui/shortcuts.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/widgets.h"
#include "feature_info/feature_info.h"

namespace drav::agent {

namespace {

ui::Rgba hover_fill() { return ui::themed(ui::rgb(228, 229, 232), ui::rgb(42, 42, 42)); }

void left_text(ui::Painter& p, float x, float mid, std::string_view s, ui::FontId f, ui::Rgba c) {
  p.text({x + ui::text_width(s, f) / 2, mid}, s, f, c);
}

// What the reply keeps that is not saved.
struct ReplyView {
  double thinking_started = -1;
  bool show_usage = false;
};

ButtonResponse text_button(const char* id, std::uint64_t key, std::string_view label, bool copy_icon) {
  const ui::FontId font = ui::proportional_font(11.0f);
  const float w = ui::text_width(label, font) + 26.0f;
  ImGui::PushID(id);
  ImGui::PushID(static_cast<int>(key));
  ButtonResponse r;
  r.clicked = ImGui::InvisibleButton("b", ImVec2(w, 20.0f));
  r.hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  ImGui::PopID();
  r.rect = ui::last_item_rect();
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  auto p = faded_painter();
  if (r.hovered) p.rect(r.rect, 5, hover_fill(), {});
  const ui::Rgba icon = r.hovered ? ui::accent_color() : ui::muted_text_color();
  const float cx = r.rect.min.x + 9, cy = r.rect.center().y;
  if (copy_icon) {
    ui::paint_copy_glyph(p, icon, cx, cy, 4.0f, 1.2f);
  } else {
    const ui::Stroke s{1.2f, icon};
    p.line({cx, cy - 4.5f}, {cx, cy + 4.5f}, s);
    p.line({cx - 2.5f, cy - 4.5f}, {cx + 2.5f, cy - 4.5f}, s);
    p.line({cx - 2.5f, cy + 4.5f}, {cx + 2.5f, cy + 4.5f}, s);
  }
  left_text(p, r.rect.min.x + 18, cy, label, font, r.hovered ? ui::strong_text_color() : ui::muted_text_color());
  return r;
}

void draw_recalled_memories(AgentSession& s, float width) {
  const std::uint32_t id = transcript_id("recalled", s.session_key, 0);
  bool& expanded = ui::temp_get_or_insert(sub_id(id, "expanded"), false);
  ImGui::PushID(static_cast<int>(id));
  if (ImGui::InvisibleButton("row", ImVec2(std::max(width - 36, 1.0f), 22.0f))) expanded = !expanded;
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  const ui::Rect row = ui::last_item_rect();
  auto p = faded_painter();
  if (hovered) p.rect(row, 6, ui::themed(ui::rgb(237, 237, 239), ui::rgb(42, 42, 42)), {});
  const ui::FontId font = ui::proportional_font(11.0f);
  left_text(p, row.min.x + 16, row.center().y, "↑", font, accent_colour());
  left_text(p, row.min.x + 28, row.center().y, memories_recalled_text(s.memories.size()), font, ui::muted_text_color());
  left_text(p, row.max.x - 14, row.center().y, expanded ? "⌄" : "›", font, ui::muted_text_color());
  if (!expanded) return;
  for (const relay::RecalledMemory& m : s.memories) {
    ImGui::Dummy(ImVec2(34, 0));
    ImGui::SameLine(0, 0);
    {
      ui::FontScope f(ui::proportional_font(10.5f));
      ImGui::PushStyleColor(ImGuiCol_Text, ui::muted_text_color().packed());
      ImGui::TextUnformatted(m.snippet.c_str());
      ImGui::PopStyleColor();
    }
    std::string detail;
    if (m.similarity_pct != 0) detail += "  " + std::to_string(m.similarity_pct) + "%";
    if (!m.age.empty()) detail += "  · " + m.age;
    if (!detail.empty()) {
      ImGui::SameLine(0, 0);
      ui::FontScope f(ui::proportional_font(9.5f));
      ImGui::PushStyleColor(ImGuiCol_Text, (ui::is_light_theme() ? ui::premultiplied(76, 78, 82, 204)
                                                                  : ui::premultiplied(124, 124, 124, 204)).packed());
      ImGui::TextUnformatted(detail.c_str());
      ImGui::PopStyleColor();
    }
  }
  ImGui::Dummy(ImVec2(0, 4));
}

void draw_thinking(chat::Assistant& a, ReplyView& view, std::uint64_t salt, std::size_t index, bool is_new,
                   const TranscriptPass& pass) {
  const double now = current_input_time();
  if (view.thinking_started < 0) view.thinking_started = now;
  if (a.done && a.think_secs == 0) a.think_secs = static_cast<float>(std::max(now - view.thinking_started, 0.0));
  const double elapsed = a.done ? a.think_secs : now - view.thinking_started;
  ImGui::Dummy(ImVec2(0, 4));
  const std::uint32_t id = transcript_id("thoughts_toggle", salt, index);
  ImGui::PushID(static_cast<int>(id));
  const bool clicked = ImGui::InvisibleButton("head", ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), 24.0f));
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  const ui::Rect row = ui::last_item_rect();
  const bool thinking = !a.done && a.text.empty() && pass.thinking_auto_open;
  // The label changes with the shown tenth of a second at most.
  const std::array<std::int64_t, 2> label_key{(a.done ? 1 : 0) | (a.text.empty() ? 2 : 0) | (pass.thinking_auto_open ? 4 : 0),
                                              static_cast<std::int64_t>(std::floor(elapsed * 10))};
  const std::string_view label = memo_text(sub_id(id, "label"), hash_bytes(label_key.data(), sizeof label_key), [&] {
    return thinking_label(a.done, a.text.empty(), pass.thinking_auto_open, elapsed);
  });
  const ui::FontId font = agent_text_size();
  const ui::Rgba colour = hovered ? ui::themed(ui::rgb(95, 97, 103), ui::rgb(155, 155, 155))
                                  : ui::themed(ui::rgb(108, 110, 116), ui::rgb(105, 105, 105));
  auto p = faded_painter();
  const float x = row.min.x + 52;
  float end = x + ui::text_width(label, font);
  std::string_view time_text;
  if (thinking)
    time_text = memo_text(sub_id(id, "elapsed"), label_key[1] / 10 == 0 ? 0u : static_cast<std::uint32_t>(label_key[1] / 10),
                          [&] { return elapsed_text(elapsed); });
  const float time_x = end + 8;
  if (thinking) end = time_x + ui::text_width(time_text, font);
  const bool open_state = [&] {
    const std::uint8_t mode = (!thinking && !is_new) ? (a.thinking_open ? 1 : 0) : 2;
    return collapsible_open_state(sub_id(id, "fold"), true, pass.thinking_auto_open && is_new, clicked, mode);
  }();
  if (clicked) a.thinking_open = open_state;
  paint_hover_wash(p, sub_id(id, "wash"), {{x - 6, row.min.y}, {end + (thinking ? 38.0f : 30.0f), row.max.y}}, hovered,
                   ui::themed(ui::rgb(235, 236, 239), ui::rgb(32, 32, 32)));
  if (thinking) {
    paint_shimmer_text(p, label, font, colour, ui::strong_text_color(), x, row.center().y, now);
    left_text(p, time_x, row.center().y, time_text, font, colour);
    ui::request_repaint_after(std::chrono::milliseconds(40));
  } else {
    left_text(p, x, row.center().y, label, font, colour);
  }
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  paint_chevron(p, colour, {end + 12, row.center().y}, ui::animate_bool(sub_id(id, "chevron"), open_state, 0.16f));
  fold_body(id, open_state, [&](float opacity) {
    OpacityScope o(opacity);
    ImGui::Dummy(ImVec2(0, 3));
    ImGui::Dummy(ImVec2(52, 0));
    ImGui::SameLine(0, 0);
    ImGui::BeginGroup();
    draw_reasoning_reveal(salt, index, a.thinking, a.done || !a.text.empty(), a.done, now);
    ImGui::EndGroup();
  });
  ImGui::Dummy(ImVec2(0, 6));
}

struct UsageRow {
  std::string label;
  std::string value;
  std::optional<float> gauge = {};
  std::optional<std::pair<std::uint32_t, std::uint32_t>> diff = {};
};

struct UsageSection {
  const char* title = "";
  std::vector<UsageRow> rows;
};
struct UsageMemo {
  std::uint32_t key = 0;
  bool set = false;
  std::array<UsageSection, 3> sections;
};

std::array<UsageSection, 3> usage_sections(const UsageView& u) {
  return {{
      {"USAGE SUMMARY",
       {{"Tokens", format_compact_count(u.prompt_tokens) + " in · " + format_compact_count(u.completion_tokens) + " out"},
        {"Tool calls", plural_count(u.tool_calls, "call", "calls")},
        {"Models", u.model.empty() ? std::string("—") : u.model},
        {"Context window used", fmt::format("{:.0f}%", u.context_used_pct), u.context_used_pct / 100.0f}}},
      {"TOOL CALL SUMMARY",
       {{"Files changed", plural_count(u.files_changed, "file", "files")},
        {"Diffs applied", "", std::nullopt, std::pair{u.diff_adds, u.diff_dels}},
        {"Commands executed", plural_count(u.commands_executed, "command", "commands")}}},
      {"LAST RESPONSE TIME",
       {{"Time to first token", fmt::format("{:.1f} seconds", u.time_to_first_token_ms / 1000.0)},
        {"Total time (including tool calls)", fmt::format("{:.1f} seconds", u.total_ms / 1000.0)}}},
  }};
}

void draw_usage_panel(std::uint32_t id, const UsageView& u) {
  const std::array<std::uint64_t, 11> fields{u.prompt_tokens,     u.completion_tokens, u.tool_calls,
                                             u.files_changed,     u.diff_adds,         u.diff_dels,
                                             u.commands_executed, u.time_to_first_token_ms, u.total_ms,
                                             static_cast<std::uint64_t>(std::lround(u.context_used_pct * 1000)), 0};
  const std::uint32_t key = hash_text(u.model, hash_bytes(fields.data(), sizeof fields));
  UsageMemo& memo = ui::temp_get_or_insert(id, UsageMemo{});
  if (!memo.set || memo.key != key) {
    memo.sections = usage_sections(u);
    memo.key = key;
    memo.set = true;
  }
  const std::array<UsageSection, 3>& sections = memo.sections;
  const ui::FontId title_font = ui::proportional_font(10.0f), font = ui::proportional_font(14.0f);
  const ui::Rgba title_c = ui::themed(ui::rgb(138, 143, 152), ui::rgb(120, 120, 120));
  const ui::Rgba label_c = ui::themed(ui::rgb(93, 99, 109), ui::rgb(165, 165, 165));
  const ui::Rgba value_c = ui::themed(ui::rgb(31, 35, 41), ui::rgb(232, 232, 232));
  float widest = 0;
  for (const UsageSection& s : sections)
    for (const UsageRow& r : s.rows) widest = std::max(widest, ui::text_width(r.label, font));
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x - 16 - 22, 60.0f);
  constexpr float kRow = 16.7f, kPad = 12.0f;
  float h = kPad;
  for (const UsageSection& s : sections) h += 16.0f + kRow * static_cast<float>(s.rows.size()) + 8.0f;
  h += kPad - 8.0f;
  const ui::Rect box{{at.x + 16, at.y}, {at.x + 16 + width, at.y + h}};
  auto p = faded_painter();
  p.rect(box, 8, ui::themed(ui::rgb(246, 247, 249), ui::rgb(30, 30, 30)),
         ui::Stroke{1.0f, ui::themed(ui::rgb(225, 227, 231), ui::rgb(41, 41, 41))});
  float y = box.min.y + kPad;
  const float lx = box.min.x + 14, vx = lx + widest + 10, vmax = std::max(box.max.x - 14 - vx, 24.0f);
  for (const UsageSection& s : sections) {
    left_text(p, lx, y + 6, s.title, title_font, title_c);
    y += 16.0f;
    for (const UsageRow& r : s.rows) {
      const float mid = y + kRow / 2;
      left_text(p, lx, mid, r.label, font, label_c);
      if (r.diff) {
        char add[24], del[24];
        std::snprintf(add, sizeof add, "+ %u", r.diff->first);
        std::snprintf(del, sizeof del, "- %u", r.diff->second);
        left_text(p, vx, mid, add, font, ui::themed(ui::rgb(47, 122, 18), ui::rgb(217, 252, 184)));
        left_text(p, vx + ui::text_width(add, font) + 8, mid, del, font,
                  ui::themed(ui::rgb(180, 35, 44), ui::rgb(255, 192, 184)));
      } else {
        const std::string_view v = remembered_cut(CutKind::End, r.value, font, vmax);
        left_text(p, vx, mid, v, font, value_c);
        if (r.gauge) {
          const ui::Vec2 c{vx + ui::text_width(v, font) + 11.5f, mid};
          p.circle(c, 5.5f, {}, ui::Stroke{1.3f, title_c});
          const float f = std::clamp(*r.gauge, 0.0f, 1.0f);
          if (f > 0.001f) {
            const int steps = std::max(static_cast<int>(std::ceil(24.0f * f)), 1);
            static thread_local std::vector<ui::Vec2> pts;
            pts.clear();
            for (int i = 0; i <= steps; ++i) {
              const float a = -std::numbers::pi_v<float> / 2 + 2 * std::numbers::pi_v<float> * f * i / steps;
              pts.push_back({c.x + 5.5f * std::cos(a), c.y + 5.5f * std::sin(a)});
            }
            p.polyline(pts, false, ui::Stroke{1.3f, value_c});
          }
        }
      }
      y += kRow;
    }
    y += 8.0f;
  }
  ImGui::Dummy(ImVec2(width + 16, h));
}

}  // namespace

MessageActions draw_message_actions(const MessageActionsInput& in) {
  MessageActions out;
  const std::uint32_t key_id = transcript_id("agent_actions", in.salt, in.index);
  const std::uint64_t key = key_id;
  ImGui::Dummy(ImVec2(16, 24));
  ImGui::SameLine(0, 0);
  if (thumb_button(transcript_id("agent_feedback_up", in.salt, in.index), in.feedback == std::optional<bool>(true),
                   "Good response", true, 24).clicked)
    out.feedback = true;
  ImGui::SameLine(0, 2);
  if (thumb_button(transcript_id("agent_feedback_down", in.salt, in.index), in.feedback == std::optional<bool>(false),
                   "Needs work", false, 24).clicked)
    out.feedback = false;
  ImGui::SameLine(0, 2);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 2);
  out.copy = text_button("agent_copy_response", key, "Copy response", true).clicked;
  ImGui::SameLine(0, 2);
  out.select = text_button("agent_select_text_btn", key, "Select text…", false).clicked;
  if (in.usage) {
    ImGui::SameLine(0, 6);
    const std::array<std::uint32_t, 3> tk{in.usage->prompt_tokens, in.usage->completion_tokens, in.usage_open ? 1u : 0u};
    const std::string_view label = memo_text(sub_id(key_id, "tokens"), hash_bytes(tk.data(), sizeof tk), [&] {
      return usage_token_text(*in.usage) + "  " + (in.usage_open ? "⌄" : "›");
    });
    const ui::FontId font = ui::proportional_font(11.0f);
    ImGui::PushID(static_cast<int>(key));
    out.usage_toggle = ImGui::InvisibleButton("tokens", ImVec2(ui::text_width(label, font), 20));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    auto p = faded_painter();
    const ui::Rect r = ui::last_item_rect();
    left_text(p, r.min.x, r.center().y, label, font, ui::muted_text_color());
    if (in.usage->files_changed != 0) {
      ImGui::SameLine(0, 6);
      const ui::FontId hint_font = ui::proportional_font(9.0f);
      static const std::string hint = ui::shortcut_label("=", true, true, false);
      const float lw = ui::text_width("Review changes", font), hw = ui::text_width(hint, hint_font);
      ImGui::PushID(static_cast<int>(key));
      out.review = ImGui::InvisibleButton("agent_review_changes", ImVec2(18 + lw + 6 + hw + 8 + 10, 20));
      const bool rh = ImGui::IsItemHovered();
      ImGui::PopID();
      if (rh) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      const ui::Rect b = ui::last_item_rect();
      feature_info::feature_info_hover(ImGui::GetItemID(), b, rh, "agent.review_changes");
      auto q = faded_painter();
      if (rh) q.rect(b, 5, hover_fill(), {});
      q.text({b.min.x + 9, b.center().y}, "±", ui::proportional_font(12.0f), rh ? ui::accent_color() : ui::muted_text_color());
      left_text(q, b.min.x + 18, b.center().y, "Review changes", font, ui::strong_text_color());
      const float kx = b.min.x + 18 + lw + 6;
      q.rect({{kx, b.center().y - 8}, {kx + hw + 8, b.center().y + 8}}, 3, hover_fill(),
             ui::Stroke{1.0f, ui::themed(ui::rgb(201, 203, 208), ui::rgb(42, 42, 42))});
      left_text(q, kx + 4, b.center().y, hint, hint_font, ui::muted_text_color());
    }
  }
  return out;
}

void apply_message_actions(AgentSession& s, std::size_t index, const MessageActions& act, TranscriptRequests& out,
                           bool* show_usage) {
  auto* a = s.items[index].as<chat::Assistant>();
  if (!a) return;
  if (act.feedback) a->feedback = a->feedback == act.feedback ? std::nullopt : act.feedback;
  if (act.copy) {
    const std::string text = response_text(s.items, index);
    if (!text.empty()) {
      ImGui::SetClipboardText(text.c_str());
      push_toast("Copied the whole response");
    }
  }
  if (act.select) {
    if (auto req = response_select_text_request(s.items, index)) out.select_text = std::move(*req);
    else push_toast("This response has no text to select");
  }
  if (act.usage_toggle && show_usage) {
    *show_usage = !*show_usage;
    if (*show_usage && index + 1 == s.items.size()) {
      s.scroll_to_latest = true;
      ui::request_repaint_after(std::chrono::milliseconds(0));
    }
  }
  if (act.review) s.code_review_requested = true;
}

void draw_assistant_message(AgentSession& s, std::size_t index, const TranscriptPass& pass, TranscriptRequests& out) {
  auto& a = *s.items[index].as<chat::Assistant>();
  const std::uint64_t salt = s.session_key;
  const bool is_new = fade_baseline(s.session_key, s.created, index);
  ReplyView& view = ui::temp_get_or_insert(transcript_id("reply_view", salt, index), ReplyView{});
  if (!s.memories.empty()) {
    bool last = true;
    for (std::size_t i = index + 1; i < s.items.size() && last; ++i) last = !s.items[i].as<chat::Assistant>();
    if (last) draw_recalled_memories(s, ImGui::GetContentRegionAvail().x);
  }
  if (!a.done && a.text.empty() && a.thinking.empty()) {
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::Dummy(ImVec2(34, 0));
    ImGui::SameLine(0, 0);
    draw_working_dots(current_input_time());
    ui::request_repaint_after(std::chrono::milliseconds(40));
    ImGui::Dummy(ImVec2(0, 6));
  }
  if (!a.thinking.empty()) draw_thinking(a, view, salt, index, is_new, pass);
  if (!a.text.empty()) {
    const std::uint64_t shown =
        reveal_char_count(transcript_id("reveal_text", salt, index), core::char_count(a.text), a.done);
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::Dummy(ImVec2(52, 0));
    ImGui::SameLine(0, 0);
    ImGui::BeginGroup();
    {
      const float x = ImGui::GetCursorScreenPos().x;
      ContentSpan w(x, x + std::max(ImGui::GetContentRegionAvail().x - 22.0f, 40.0f));
      draw_assistant_markdown(take_chars(a.text, static_cast<std::size_t>(shown)), salt, index,
                              transcript_markdown_cache());
    }
    ImGui::EndGroup();
  }
  if (a.done && is_last_text_of_turn(s.items, index) && (!core::trim(a.text).empty() || a.usage)) {
    ImGui::Dummy(ImVec2(0, 2));
    MessageActionsInput in;
    in.feedback = a.feedback;
    in.salt = salt;
    in.index = index;
    in.usage = a.usage ? &*a.usage : nullptr;
    in.usage_open = view.show_usage;
    const MessageActions act = draw_message_actions(in);
    apply_message_actions(s, index, act, out, &view.show_usage);
  }
  if (view.show_usage && a.usage) {
    ImGui::Dummy(ImVec2(0, 4));
    draw_usage_panel(transcript_id("usage_panel", salt, index), *a.usage);
  }
  ImGui::Dummy(ImVec2(0, 6));
}

}  // namespace drav::agent
