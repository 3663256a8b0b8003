// The agent pane's body: landing page or the scrolling transcript, how the view follows new
// items and selection drags, the jump button, and the select-text window.
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "agent/agent_session.h"
#include "agent/ui/composer/composer.h"
#include "agent/ui/agent_pane.h"
#include "agent/ui/helpers/link_feedback.h"
#include "agent/ui/helpers/side_panel_item.h"
#include "agent/ui/overlays/floating_areas.h"
#include "agent/ui/pane_neighbours.h"
#include "drav/core/utf8.h"
#include "drav/ui/color.h"
#include "drav/ui/key_input.h"
#include "drav/ui/label_selection.h"
#include "drav/ui/repaint.h"
#include "drav/ui/text_editor.h"
#include "drav/ui/widgets.h"

namespace drav::agent {

namespace {

ui::Rgba bright() { return ui::themed(ui::rgb(0x17, 0x18, 0x1B), ui::rgb(0xE6, 0xE6, 0xE6)); }
ui::Rgba muted() { return ui::themed(ui::rgb(0x5F, 0x61, 0x67), ui::rgb(0x9B, 0x9B, 0x9B)); }

bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

bool is_skill_marker(const chat::Tool& t) { return t.title == "Using skill" && t.status == ToolStatus::Ok; }
const chat::Tool* grouping_tool(const ChatItem& item) {
  const auto* t = item.as<chat::Tool>();
  return t && !is_skill_marker(*t) ? t : nullptr;
}

// One wrapped row per group: what a reader needs until the full renderer draws the cards.
void draw_group_row(const AgentSession& s, const TranscriptGroup& g, float width) {
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
  for (std::uint64_t i = g.first; i < g.end; ++i) {
    const ChatItem& item = s.items[i];
    ui::Rgba colour = bright();
    std::string_view text;
    const char* lead = "";
    if (item.is_user()) {
      lead = "\xE2\x80\xBA ";
      text = item.plain_text();
    } else if (item.is_notice()) {
      colour = muted();
      text = item.plain_text();
    } else if (const auto* a = item.as<chat::Assistant>()) {
      text = blank(a->text) ? std::string_view(a->thinking) : std::string_view(a->text);
      if (!blank(a->text)) {} else colour = muted();
    } else if (const auto* t = item.as<chat::Tool>()) {
      colour = muted();
      lead = t->status == ToolStatus::Running ? "\xE2\x80\xA6 " : t->status == ToolStatus::Ok ? "\xE2\x9C\x93 " : "\xE2\x9C\x97 ";
      text = t->title;
    } else if (const auto* sh = item.as<chat::Shell>()) {
      lead = "$ ";
      text = sh->command;
    } else if (const auto* q = item.as<chat::Question>()) {
      lead = "? ";
      text = q->question;
    } else if (const auto* ap = item.as<chat::Approval>()) {
      lead = "\xE2\x9A\xA0 ";
      text = ap->command;
    } else if (const auto* d = item.as<chat::Diff>()) {
      lead = "\xC2\xB1 ";
      text = d->path;
    } else if (const auto* pdf = item.as<chat::Pdf>()) {
      text = pdf->title;
    } else if (const auto* au = item.as<chat::Audio>()) {
      text = au->path;
    } else if (const auto* w = item.as<chat::WorkerNote>()) {
      colour = muted();
      text = w->detail;
    } else if (const auto* sm = item.as<chat::Summary>()) {
      colour = muted();
      text = sm->text;
    }
    if (text.empty() && !*lead) continue;
    ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
    ImGui::TextWrapped("%s%.*s", lead, static_cast<int>(text.size()), text.data());
    ImGui::PopStyleColor();
  }
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 8));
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
        if (a && a->done && blank(a->text) && blank(a->thinking) && i + 1 < items.size() && grouping_tool(items[i + 1])) {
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

bool follow_after_pass(TranscriptFollow& f, bool follow, float content_h, float viewport_h, float offset) {
  f.last_offset = offset;
  f.last_max_offset = std::max(content_h - viewport_h, 0.0f);
  f.stuck_at_end = follow && (content_h <= viewport_h + 8.0f || offset >= f.last_max_offset - 0.5f);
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
      hold_document(s.plan, blank(d.title) ? "Document" : std::move(d.title), std::move(d.markdown), std::move(d.file));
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
  if (r.approval_decision != 0xFF) s.apply_phone_approval(std::exchange(r.approval_decision, 0xFF), 2);
  if (r.answer) s.answer_pending(*std::exchange(r.answer, std::nullopt));
}

void draw_transcript_area(AgentSession& s, ui::Rect body, const std::filesystem::path& folder) {
  (void)folder;
  if (s.items.empty()) {
    draw_landing_page(s, body, folder);
    return;
  }
  const ImGuiIO& io = ImGui::GetIO();
  TranscriptFollow& f = s.follow;
  DragFacts d;
  d.selection_in_progress = ui::label_selection_state().in_progress;
  d.button_down = io.MouseDown[0];
  d.pressed = io.MouseClicked[0];
  if (io.MouseClickedPos[0].x > -FLT_MAX / 2) d.press_pos = ui::Vec2{io.MouseClickedPos[0].x, io.MouseClickedPos[0].y};
  const bool hold = track_selection_drag(f, d, body, s.scroll_to_latest);
  std::optional<float> want_offset;
  if (!hold && !f.stuck_at_end) {
    want_offset = f.last_max_offset + 64.0f;
  } else if (f.selecting && ImGui::IsMousePosValid()) {
    const AutoscrollStep st = selection_autoscroll(f, io.MousePos.y, body, io.DeltaTime);
    want_offset = st.offset;
    if (st.notice)
      push_toast_text("Selecting in place stops at one screen \xE2\x80\x94 for more, use \xE2\x80\x9CSelect text\xE2\x80\xA6\xE2\x80\x9D "
                      "under the response, or right-click your message");
    if (st.repaint) ui::request_repaint_after(std::chrono::milliseconds(16));
  }

  static thread_local std::vector<TranscriptGroup> groups;
  group_transcript(s.items, groups);

  char id[48];
  std::snprintf(id, sizeof id, "agent_scroll##%llx", static_cast<unsigned long long>(s.session_key));
  ImGui::SetCursorScreenPos(ImVec2(body.min.x, body.min.y));
  ImGui::SetNextWindowContentSize(ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_ChildBg, 0);
  const bool open = ImGui::BeginChild(id, ImVec2(body.width(), std::max(body.height(), 64.0f)), false,
                                      ImGuiWindowFlags_NoScrollWithMouse * 0);
  float content_h = 0, viewport_h = body.height(), offset = 0;
  bool follow = true;
  if (open) {
    refresh_height_cache(s.height_cache, s.items.size(), ImGui::GetContentRegionAvail().x);
    if (want_offset) ImGui::SetScrollY(*want_offset);
    const float width = std::max(ImGui::GetContentRegionAvail().x - 32.0f, 40.0f);
    ImGui::Dummy(ImVec2(0, 10));
    // Rows out of view whose height is known take only their room.
    const bool valid = s.height_cache.valid;
    const float view_top = ImGui::GetScrollY() - 200.0f, view_bottom = ImGui::GetScrollY() + body.height() + 200.0f;
    for (const TranscriptGroup& g : groups) {
      float& h = s.height_cache.heights[g.first];
      const float y = ImGui::GetCursorPosY();
      if (valid && h > 0 && (y + h < view_top || y > view_bottom)) {
        ImGui::Dummy(ImVec2(0, std::max(h - ImGui::GetStyle().ItemSpacing.y, 0.0f)));
        continue;
      }
      ImGui::SetCursorPosX(16.0f);
      draw_group_row(s, g, width);
      h = ImGui::GetCursorPosY() - y;
    }
    content_h = ImGui::GetCursorPosY();
    viewport_h = ImGui::GetWindowHeight();
    offset = ImGui::GetScrollY();
    // Held at the end while there, unless a drag selects.
    if (!f.selecting && f.stuck_at_end && ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 0.5f) ImGui::SetScrollHereY(1.0f);
  }
  ImGui::EndChild();
  ImGui::PopStyleColor();

  // The rows fill none of the renderer's slots yet; the pane acts on whatever a pass hands back.
  static thread_local TranscriptRequests requests;
  apply_settled_edit(s, requests);
  s.scroll_to_latest = false;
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

std::string copy_selection_feedback(std::string_view copied) {
  const std::size_t n = core::char_count(copied);
  if (n == 0) return "Nothing is selected yet \xE2\x80\x94 drag across the text, or press Ctrl+A for all of it";
  if (n == 1) return "Copied 1 character";
  return "Copied " + std::to_string(n) + " characters";
}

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
  ImGui::SetNextWindowSize(ImVec2(660, 480), ImGuiCond_Appearing);
  ImGui::SetNextWindowSizeConstraints(ImVec2(320, 180), ImVec2(FLT_MAX, FLT_MAX));
  ImGui::SetNextWindowPos(ImVec2(screen.x / 2 - 330, screen.y / 2 - 240), ImGuiCond_Appearing);
  std::string copied;
  if (ImGui::Begin(title, &open, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse)) {
    ImGui::PushStyleColor(ImGuiCol_Text, muted().packed());
    {
      ui::FontScope f(ui::proportional_font(11.0f));
      ImGui::TextUnformatted("Select any part and copy it with Ctrl+C.");
    }
    ImGui::PopStyleColor();
    ImGui::BeginChild("agent_select_text_scroll");
    ui::TextEditorOptions o;
    o.fixed_id = box;
    o.read_only = true;
    o.format.font = ui::proportional_font(13.0f);
    o.format.color = bright();
    o.width = ImGui::GetContentRegionAvail().x;
    o.height = std::max(ImGui::GetContentRegionAvail().y, 40.0f);
    const ui::TextEditorOutput out = ui::text_editor(w.text, o);
    const std::size_t a = std::min(out.state.cursor, out.state.anchor), b = std::max(out.state.cursor, out.state.anchor);
    if (copying) {
      const std::size_t from = core::char_byte_offset(w.text, a), to = core::char_byte_offset(w.text, b);
      copied = w.text.substr(from, to - from);
    }
    ImGui::EndChild();
  }
  ImGui::End();
  if (copying) push_toast(copy_selection_feedback(copied));
  if (!open) close_select_text_window(s);
}

}  // namespace drav::agent
