// The agent pane's body: landing page or the scrolling transcript, how the view follows new
// items and selection drags, the jump button, and the select-text window.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "agent/agent_session.h"
#include "agent/ui/composer/composer.h"
#include "agent/ui/agent_pane.h"
#include "agent/ui/cards/decision_cards.h"
#include "agent/ui/helpers/link_feedback.h"
#include "agent/state/side_panel_item.h"
#include "agent/ui/helpers/floating_areas.h"
#include "agent/state/pane_neighbours.h"
#include "agent/ui/transcript/transcript.h"
#include "agent/ui/transcript/transcript_rules.h"
#include "agent/harness/flags.h"
#include "drav/core/unicode.h"
#include "settings/settings_store.h"
#include "drav/core/utf8.h"
#include "drav/ui/area.h"
#include "drav/ui/color.h"
#include "drav/ui/key_input.h"
#include "drav/ui/label_selection.h"
#include "drav/ui/repaint.h"
#include "drav/ui/text_editor.h"
#include "drav/ui/widgets.h"

namespace drav::agent {

namespace {

// The scroll area's largest offset in the next frame, from what this one drew, as the toolkit
// works it out when that frame begins.
float next_max_offset() {
  const ImGuiWindow* w = ImGui::GetCurrentWindow();
  const float content = IM_TRUNC(w->DC.CursorMaxPos.y - w->DC.CursorStartPos.y);
  return std::max(content + w->WindowPadding.y * 2.0f - w->InnerRect.GetHeight(), 0.0f);
}

const chat::Tool* grouping_tool(const ChatItem& item) {
  const auto* t = item.as<chat::Tool>();
  return t && !is_skill_use(*t) ? t : nullptr;
}

}  // namespace

void group_transcript(const std::vector<ChatItem>& items, std::vector<TranscriptGroup>& out) {
  out.clear();
  std::size_t i = 0;
  while (i < items.size()) {
    const std::size_t first = i++;
    if (grouping_tool(items[first])) {
      while (i < items.size()) {
        if (grouping_tool(items[i])) {
          ++i;
          continue;
        }
        const auto* a = items[i].as<chat::Assistant>();
        if (a && a->done && core::ascii_trim(a->text).empty() && core::ascii_trim(a->thinking).empty() &&
            i + 1 < items.size() && grouping_tool(items[i + 1])) {
          i += 2;
          continue;
        }
        break;
      }
    }
    out.push_back({first, i});
  }
}

bool refresh_height_cache(HeightCache& cache, std::size_t count, float available_width) {
  const auto key = static_cast<std::uint32_t>(std::min(available_width, 1280.0f) * 4.0f);
  if (count != cache.count || key != cache.width_key || cache.heights.size() != count) {
    cache.heights.assign(count, 0.0f);
    cache.count = count;
    cache.width_key = key;
    cache.valid = false;
    return false;
  }
  cache.valid = true;
  return true;
}

bool track_selection_drag(TranscriptFollow& f, const DragFacts& d, ui::Rect a, bool scroll_to_latest) {
  if (d.pressed) {
    if (d.press_pos && d.press_pos->x >= a.min.x && d.press_pos->x <= a.max.x && d.press_pos->y >= a.min.y &&
        d.press_pos->y <= a.max.y) {
      f.anchor_y = d.press_pos->y;
      f.anchor_offset = f.last_offset;
      f.hold = {};
      f.drag_mode = 0;
    } else {
      f.hold = {};
      f.drag_mode = 2;
    }
  } else if (!d.button_down) {
    f.drag_mode = 2;
  }
  f.selecting = d.button_down && d.selection_in_progress;
  if (f.selecting) return true;
  if (f.pinned) return false;
  if (scroll_to_latest && f.at_end) return false;
  return true;
}

AutoscrollStep selection_autoscroll(TranscriptFollow& f, float pointer_y, ui::Rect a, float dt) {
  AutoscrollStep out;
  const float step = selection_autoscroll_step(pointer_y, a.min.y, a.max.y, dt);
  if (step == 0.0f) return out;
  const float allowed = f.drag_mode != 2
                            ? clamp_autoscroll_step(step, f.anchor_y - (f.last_offset - f.anchor_offset), a.min.y, a.max.y)
                            : step;
  const float next = std::clamp(f.last_offset + allowed, 0.0f, f.last_max_offset);
  const bool moved = next != f.last_offset;
  if (moved) {
    out.offset = next;
    f.last_offset = next;
  }
  if (f.drag_mode != 2) {
    f.hold.shown = f.drag_mode == 1;
    if (edge_hold_notice_due(f.hold, step, allowed, dt) && f.drag_mode == 0) {
      f.drag_mode = 1;
      out.notice = true;
    }
  }
  out.repaint = moved || (f.drag_mode == 0 && std::fabs(allowed) < 0.5f);
  return out;
}

constexpr double kRecentScrollSeconds = 4.0;
// A scroll target past any transcript's end: the area clamps it to its end.
constexpr float kToEnd = 1.0e8f;

std::optional<std::size_t> waiting_decision_item(const AgentSession& s) {
  if (s.pending_approval) return s.pending_approval->item;
  return s.question_item;
}

bool reveal_decision(TranscriptFollow& f, std::optional<std::size_t> decision, double now) {
  if (decision == f.revealed) return false;
  f.revealed = decision;
  if (!decision || now - f.scrolled_up_at < kRecentScrollSeconds) return false;
  f.pinned = true;
  return true;
}

void note_user_scroll(TranscriptFollow& f, float offset, float max_offset, double now) {
  if (offset < f.last_offset - 0.5f && max_offset >= f.last_max_offset - 0.5f) f.scrolled_up_at = now;
}

void follow_at_start(TranscriptFollow& f, float offset, float max_offset) { f.stuck_at_end = offset >= max_offset - 0.5f; }

bool follow_after_pass(TranscriptFollow& f, bool follow, float content_h, float viewport_h, float offset) {
  f.last_offset = offset;
  f.last_max_offset = std::max(content_h - viewport_h, 0.0f);
  // Only the user's scroll (follow_at_start) or the renderer ends the following: whatever this
  // frame added is reached in the next one.
  f.stuck_at_end = follow && (f.stuck_at_end || content_h <= viewport_h + 8.0f || offset >= f.last_max_offset - 0.5f);
  if (f.stuck_at_end) {
    f.at_end = true;
    f.pinned = false;
    return false;
  }
  f.at_end = follow && viewport_h + offset >= content_h - 8.0f;
  return content_h > viewport_h + 8.0f && !f.at_end;
}

void apply_settled_edit(AgentSession& s, TranscriptRequests& r) {
  if (!r.settled_edit) return;
  SettledGesture g;
  g.key = std::move(r.settled_edit->key);
  g.text = r.settled_edit->text.value_or(std::string());
  s.pending_settled.push_back(std::move(g));
  r.settled_edit.reset();
  s.notice("Settled rules updated \xE2\x80\x94 the change takes effect on your next message.");
  s.scroll_to_latest = true;
}

void apply_transcript_requests(AgentSession& s, TranscriptRequests& r) {
  if (r.select_text) {
    s.select_text_window = SelectTextWindow{std::move(r.select_text->title), std::move(r.select_text->text), 2};
    r.select_text.reset();
  }
  if (r.open_document) {
    TranscriptRequests::Document& d = *r.open_document;
    if (!s.plan) {
      hold_document(s.plan, core::ascii_trim(d.title).empty() ? "Document" : std::move(d.title), std::move(d.markdown), std::move(d.file));
    } else {
      if (s.plan_panel.hidden && s.plan_panel.hidden_plan_hash == plan_identity_hash(*s.plan)) s.plan_panel.hidden = false;
      if (s.plan->status <= 1)
        push_toast_text("Decide on the plan on the right first \xE2\x80\x94 then the document can open there");
      else
        push_toast("The panel is holding \xE2\x80\x9C" + s.plan->title +
                   "\xE2\x80\x9D \xE2\x80\x94 remove it with \xE2\x8B\xAE \xE2\x96\xB8 Remove plan there first, then View "
                   "opens this document");
    }
    r.open_document.reset();
  }
  if (auto d = std::exchange(r.approval_decision, std::nullopt)) s.apply_phone_approval(*d, 2);
  if (r.answer) s.answer_pending(*std::exchange(r.answer, std::nullopt));
}

void draw_transcript_area(AgentSession& s, ui::Rect body, const std::filesystem::path& folder) {
  if (s.items.empty()) {
    // A short pane lets the page run past its bottom: cut off there, not drawn (or clicked)
    // under the prompt box.
    ImGui::PushClipRect(ImVec2(body.min.x, body.min.y), ImVec2(body.max.x, body.max.y), true);
    draw_landing_page(s, body, folder);
    ImGui::PopClipRect();
    return;
  }
  const ImGuiIO& io = ImGui::GetIO();
  TranscriptFollow& f = s.follow;
  DragFacts d;
  d.selection_in_progress = ui::label_selection_state().in_progress;
  d.button_down = io.MouseDown[0];
  d.pressed = io.MouseClicked[0];
  if (io.MouseClickedPos[0].x > -FLT_MAX / 2) d.press_pos = ui::Vec2{io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
  const bool reveal = reveal_decision(f, waiting_decision_item(s), ImGui::GetTime());
  const bool hold = track_selection_drag(f, d, body, s.scroll_to_latest);
  std::optional<float> want_offset;
  if (f.selecting && ImGui::IsMousePosValid()) {
    const AutoscrollStep st = selection_autoscroll(f, io.MousePos.y, body, io.DeltaTime);
    want_offset = st.offset;
    if (st.notice)
      push_toast_text("Selecting in place stops at one screen \xE2\x80\x94 for more, use \xE2\x80\x9CSelect text\xE2\x80\xA6\xE2\x80\x9D "
                      "under the response, or right-click your message");
    if (st.repaint) ui::request_repaint_after(std::chrono::milliseconds(16));
  }

  static thread_local std::vector<TranscriptGroup> groups;
  // What the renderer's cards ask for; the pane acts on it after the scroll area.
  static thread_local TranscriptRequests requests;
  group_transcript(s.items, groups);

  char id[48];
  std::snprintf(id, sizeof id, "agent_scroll##%llx", static_cast<unsigned long long>(s.session_key));
  ImGui::SetCursorScreenPos(ImVec2(body.min.x, body.min.y));
  ImGui::SetNextWindowContentSize(ImVec2(0, 0));
  // Asked for the end (the jump button, a new item at the end) while not following: the area
  // starts this frame at the end of what the last one drew. A view that follows is sent there
  // by the last frame, so that the user's wheel or keys can take it elsewhere.
  if (!hold && !f.stuck_at_end) ImGui::SetNextWindowScroll(ImVec2(-1.0f, kToEnd));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, 0);
  const bool open = ImGui::BeginChild(id, ImVec2(body.width(), std::max(body.height(), 64.0f)), false,
                                      ImGuiWindowFlags_NoScrollWithMouse * 0);
  float content_h = 0, viewport_h = body.height(), offset = 0;
  bool follow = true;
  if (open) {
    refresh_height_cache(s.height_cache, s.items.size(), ImGui::GetContentRegionAvail().x);
    if (want_offset) ImGui::SetScrollY(*want_offset);
    // Where the wheel, the scroll bar or the keys left the view, before anything is drawn.
    if (!f.selecting) follow_at_start(f, ImGui::GetScrollY(), ImGui::GetScrollMaxY());
    TranscriptPass pass;
    pass.blocks = groups;
    pass.visible = {{0, ImGui::GetScrollY()}, {ImGui::GetContentRegionAvail().x, ImGui::GetScrollY() + body.height()}};
    pass.any_tool_item = std::any_of(s.items.begin(), s.items.end(), [](const ChatItem& i) { return i.kind() == kTool; });
    bool settled_flag = true;
    if (const settings::SettingsSnapshot snap = settings::settings_snapshot()) {
      const relay::HarnessFlags flags = relay::harness_flag(snap->harness);
      pass.events = flags.events;
      settled_flag = flags.settled;
      pass.thinking_auto_open = snap->thinking_auto_open;
      pass.font_size = snap->font_size;
    }
    if (settled_flag && (!s.pending_settled.empty() || !s.rules.empty())) {
      // Worked out again only when the rules change: comparing them allocates nothing.
      static thread_local struct {
        std::vector<SettledGesture> gestures;
        std::vector<ConversationRule> rules;
        std::vector<RuleLine> settled, proposed;
      } note;
      if (note.gestures != s.pending_settled || note.rules != s.rules) {
        settled_note_rules(s.pending_settled, note.settled, note.proposed, s.rules);
        note.gestures = s.pending_settled;
        note.rules = s.rules;
      }
      pass.settled_rules = note.settled;
      pass.proposed_rules = note.proposed;
    }
    draw_transcript(s, pass, requests);
    content_h = ImGui::GetCursorPosY();
    viewport_h = ImGui::GetWindowHeight();
    offset = ImGui::GetScrollY();
    // A view that follows starts the next frame at the end of what this one drew, however much
    // that was; when it went past the view, that frame comes at once.
    if (f.stuck_at_end && !f.selecting) {
      ImGui::SetScrollY(kToEnd);
      if (offset < next_max_offset() - 0.5f || reveal) ui::request_repaint_after(std::chrono::milliseconds(0));
    }
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();

  apply_settled_edit(s, requests);
  s.scroll_to_latest = false;
  note_user_scroll(f, offset, std::max(content_h - viewport_h, 0.0f), ImGui::GetTime());
  if (follow_after_pass(f, follow, content_h, viewport_h, offset)) {
    constexpr std::string_view kLabel = "\xE2\x86\x93 Jump to latest";
    const ui::FontId font = ui::proportional_font(11.5f);
    const ui::Vec2 size{ui::text_width(kLabel, font) + 26.0f, 26.0f};
    ui::AreaSettings a;
    a.name = "jump_to_latest";
    a.salt = s.session_key;
    a.position = {body.center().x - size.x / 2, body.max.y - 26.0f - 10.0f};
    if (show_jump_to_latest_pill(a, size, kLabel, font).clicked) {
      s.scroll_to_latest = true;
      f.pinned = true;
    }
  }
  apply_transcript_requests(s, requests);
}

// ---- select-text window ----

std::uint32_t select_text_box_id(std::uint64_t key) { return ImHashData(&key, sizeof key, 0); }

std::string copy_selection_feedback(std::string_view copied) { return copy_selection_feedback(core::char_count(copied)); }

void draw_select_text_window(AgentSession& s, bool copy_event) {
  if (!s.select_text_window) return;
  SelectTextWindow& w = *s.select_text_window;
  const std::uint32_t box = select_text_box_id(s.session_key);
  if (w.focus_countdown != 0) {
    if (w.focus_countdown == 2) ui::store_text_edit_state(box, ui::TextEditState{});
    --w.focus_countdown;
    ui::request_text_editor_focus(box);
  }
  const auto focused = ui::focused_widget_id();
  const bool copying = focused && *focused == box && copy_event;
  bool open = true;
  char title[160];
  std::snprintf(title, sizeof title, "%.100s###agent_select_text_window%llx", w.title.c_str(),
                static_cast<unsigned long long>(s.session_key));
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  const ui::Rect place = select_text_window_rect({screen.x, screen.y});
  ImGui::SetNextWindowSize(ImVec2(place.width(), place.height()), ImGuiCond_Appearing);
  ImGui::SetNextWindowSizeConstraints(ImVec2(std::min(320.0f, place.width()), std::min(180.0f, place.height())),
                                      ImVec2(FLT_MAX, FLT_MAX));
  ImGui::SetNextWindowPos(ImVec2(place.min.x, place.min.y), ImGuiCond_Appearing);
  std::size_t copied_count = 0;
  // The pane's own zero padding would put the first letters under the window's resize strip.
  const ui::Vec2 pad = ui::resizable_window_padding();
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(pad.x, pad.y));
  const bool shown = ImGui::Begin(title, &open, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse);
  ImGui::PopStyleVar();
  // Over the transcript's floating parts, its jump pill among them: the pill, raised as it is
  // drawn earlier in the frame, would show through the window and take its clicks.
  ui::place_current_window_in(ui::AreaOrder::Foreground);
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  if (shown) {
    std::size_t selected = 0;
    draw_select_text_body(s.session_key, w.text, box, selected);
    if (copying) copied_count = selected;
  }
  ImGui::End();
  if (copying) push_toast(copy_selection_feedback(copied_count));
  if (!open) close_select_text_window(s);
}

}  // namespace drav::agent
