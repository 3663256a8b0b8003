// One frame of the agent pane: background, header, layout, keys, the full-pane gate, the jobs,
// then body, plan panel and composer.
#include "agent/ui/agent_pane.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include <fmt/format.h>

#include "agent/agent_session.h"
#include "agent/ui/composer/composer.h"
#include "agent/ui/helpers/link_feedback.h"
#include "agent/ui/helpers/pane_keys.h"
#include "agent/ui/pane_layout.h"
#include "agent/ui/plan_editor/plan_editor.h"
#include "agent/ui/plan_panel/plan_panel.h"
#include "agent/ui/transcript/transcript.h"
#include "agent/state/pane_neighbours.h"
#include "agent/ui/rows/cloud_strip.h"
#include "agent/ui/rows/composer_rows.h"
#include "agent/ui/rows/pane_notes.h"
#include "agent/ui/rows/run_details.h"
#include "agent/ui/rows/spawn_card.h"
#include "agent/ui_menu/model_panel.h"
#include "drav/core/unicode.h"
#include "drav/shell/pty_session.h"
#include "drav/ui/color.h"
#include "drav/ui/key_input.h"
#include "drav/ui/repaint.h"
#include "drav/ui/text_editor.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/textures.h"
#include "drav/ui/widgets.h"
#include "agent/ui/helpers/palette.h"

namespace drav::agent {

namespace {

ui::Rgba pane_bg() { return ui::themed(ui::rgb(0xF5, 0xF5, 0xF6), ui::rgb(0x05, 0x05, 0x05)); }
ui::Rgba header_bg() { return ui::themed(ui::rgb(0xF0, 0xF1, 0xF2), ui::rgb(0x05, 0x05, 0x05)); }

constexpr std::string_view kStatusSeparator = "  \xC2\xB7  ";


bool plan_hidden(const AgentSession& s) {
  return s.plan && s.plan_panel.hidden && s.plan_panel.hidden_plan_hash == plan_identity_hash(*s.plan);
}

std::uint32_t prompt_id(const AgentSession& s) { return prompt_box_id(s); }

float prompt_row_height() {
  // The prompt font: the UI size clamped to 12..20, less 2.
  const float size = std::clamp(ImGui::GetFontSize(), 12.0f, 20.0f) - 2.0f;
  return size * 1.25f;
}

// ---- keys ----

void copy_key(AgentSession& s, const AgentPaneInput& in) {
  if (!in.copy_event) return;
  const ImGuiID box = select_text_box_id(s.session_key);
  if (s.cli_session) {
    const auto focused = ui::focused_widget_id();
    if (!(focused && *focused == box)) shell::write_input(*s.cli_session, std::string(1, '\x03'));
    return;
  }
  if (s.pending_spawn || !s.turn_running) return;
  // Escape during a turn lets go of the prompt box but keeps the view, so Ctrl+C with nothing
  // focused still stops the turn the footer names it for.
  const bool prompt_or_nobody = ui::text_editor_has_focus(prompt_id(s)) || !ui::focused_widget_id();
  if (!prompt_or_nobody || !no_text_selection_active(s.session_key)) return;
  s.end_turn_stopped();
  s.scroll_to_latest = true;
}

// Enter and Escape on what the turn waits for; false when the pane goes back to the terminal.
bool decision_keys(AgentSession& s, [[maybe_unused]] bool& result, const AgentPaneInput& in) {
  // Enter decides only on a blank prompt with no modifier; otherwise it is the prompt's key.
  auto enter_taken = [&] { return core::ascii_trim(s.input_text).empty() && plain_enter_pressed() && consume_plain_enter(); };
  if (s.pending_spawn) {
    const bool enter = enter_taken();
    if (enter) s.accept_spawn_request(s.proposed_worker_names());
    else if (ui::consume_key(ImGuiKey_Escape, 0) || in.copy_event) s.reject_spawn_request();
    return true;
  }
  if (s.pending_approval) {
    const bool enter = enter_taken();
    if (enter) s.apply_phone_approval(relay::ApprovalReply::ApproveOnce, 2);
    else if (ui::consume_key(ImGuiKey_Escape, 0)) s.apply_phone_approval(relay::ApprovalReply::Deny, 2);
    return true;
  }
  if (s.question_item && core::ascii_trim(s.input_text).empty()) {
    const auto focused = ui::focused_widget_id();
    const bool box_or_nobody = !focused || *focused == prompt_id(s);
    const std::size_t item = *s.question_item;
    const auto* q = item < s.items.size() ? s.items[item].as<chat::Question>() : nullptr;
    if (!box_or_nobody || !q || q->options.empty() || q->answer || q->abandoned) return false;
    // The option keys move the card's highlight; Enter then answers with it.
    QuestionCursor& c = s.question_cursor;
    const std::size_t n = q->options.size();
    const bool on_this = c.active && c.item == item && c.option < n;
    if (const auto d = take_digit_key(static_cast<int>(std::min<std::size_t>(n, 9))))
      c = {true, item, static_cast<std::size_t>(*d - 1)};
    else if (ui::consume_key(ImGuiKey_UpArrow, 0))
      c = {true, item, on_this ? (c.option + n - 1) % n : n - 1};
    else if (ui::consume_key(ImGuiKey_DownArrow, 0))
      c = {true, item, on_this ? (c.option + 1) % n : 0};
    if (c.active && c.item == item && c.option < n && plain_enter_pressed() && consume_plain_enter()) {
      c.active = false;
      s.answer_pending(q->options[c.option]);
      return true;
    }
  }
  return false;
}

bool plan_editor_escape(AgentSession& s);

void leave_and_escape(AgentSession& s, bool& result, bool focused) {
  if (std::exchange(s.leave_requested, false)) {
    if (s.turn_running) s.shows_terminal = true;
    else result = false;
    return;
  }
  if (!focused || !ImGui::IsKeyPressed(ImGuiKey_Escape, false) || ui::held_modifiers() != 0) return;
  if (s.model_menu) {
    s.model_menu.reset();
  } else if (s.select_text_window) {
    close_select_text_window(s);
  } else if (s.composer.slash_menu_shown || s.composer.history.open) {
    // The composer's slash list or history list, drawn later in the frame, closes with it.
    return;
  } else if (s.composer_expanded) {
    // The expanded composer keeps its Escape.
  } else if (s.tasks_popover_open) {
    s.tasks_popover_open = false;
  } else if (s.pending_library_run && !s.pending_library_run->missing.empty()) {
    // The inputs form closes first, wherever the keyboard is.
    s.pending_library_run.reset();
  } else {
    // The plan panel closes its own editor or menu first.
    if (s.plan_panel.editing || s.plan_panel.more_menu_open) {
      s.plan_panel.editing = s.plan_panel.more_menu_open = false;
    } else if (plan_editor_escape(s)) {
      // The plan editor took it.
    } else if (!ui::focused_widget_id()) {
      // A running turn goes on in view; Ctrl+C, named in the footer, is what stops it.
      if (!s.turn_running) result = false;
    } else {
      return;  // the focused widget gets the key (the prompt box lets go of the focus)
    }
  }
  (void)ui::consume_key(ImGuiKey_Escape, 0);  // eaten so nothing behind the pane acts on it too
}

// ---- composer ----

void draw_composer(AgentSession& s, const VerticalLayout& v, ui::Rect col, const std::filesystem::path& folder,
                   bool focused, const std::optional<std::string>& branch, const DictationState& dictation) {
  draw_composer_rule(v.composer_top, col.min.x, col.max.x);
  if (s.turn_running) draw_queued_banner(s, v.notice_row.min.y, v.notice_h, col.min.x, col.max.x);
  else draw_shell_hint(s, v.notice_row.min.y, v.notice_h, col.min.x);
  draw_attachment_row(s, v.attach_row.min.y, v.attach_h, col.min.x, col.max.x);
  if (!s.handoff) draw_prompt_box(s, v.prompt, {{col.min.x, v.top}, {col.max.x, v.prompt.max.y}}, folder, focused);
  draw_composer_chips(s, v.chips, folder, branch, dictation);
  draw_agent_footer(s, v.footer);
  draw_billing_notes(s, col.min.x, v.footer.min.y);
}

// Escape for the plan editor: its menu, toolbar or focused block.
bool plan_editor_escape(AgentSession& s) {
  if (!s.plan) return false;
  PlanEditorState& editor = plan_editor_state(s);
  const std::optional<std::uint64_t> active = editor.active_block;
  const bool transient = editor.menu.open() || editor.toolbar != PlanToolbar::Hidden;
  bool* const lists[] = {&s.plan_panel.more_menu_open, &s.plan_panel.harness_list_open, &s.plan_panel.model_list_open};
  const bool list_open = s.plan_panel.more_menu_open || s.plan_panel.harness_list_open || s.plan_panel.model_list_open;
  if (!cancel_plan_transients(editor, lists)) return false;
  // Leaving the focused block also lets go of its field (the panel salts the editor's ids so),
  // so the next Escape leaves the pane.
  if (!transient && !list_open && active)
    ui::clear_text_editor_focus(plan_widget_id("plan_block", s.session_key * 1000 + 999, *active));
  return true;
}

}  // namespace

// ---- sign-in gate ----

float sign_in_card_width(float column_width) { return std::min(column_width - 40.0f, 360.0f); }

void draw_sign_in_gate(AgentSession& s, ui::Rect col, float pane_bottom) {
  auto p = ui::window_painter();
  const ui::Rect area{{col.min.x, col.min.y + kHeaderHeight + 1.0f}, {col.max.x, pane_bottom}};
  p.rect(area, 0.0f, pane_bg(), ui::Stroke{});
  const float w = sign_in_card_width(col.width());
  const ui::Vec2 c = area.center();
  const float top = c.y - 78.0f;
  p.rect({{c.x - w / 2, top}, {c.x + w / 2, top + 156.0f}}, 10.0f,
         ui::themed(ui::rgb(0xFF, 0xFF, 0xFF), ui::rgb(0x16, 0x16, 0x16)), ui::Stroke{1.0f, rule_colour()});
  const ui::FontId title = ui::proportional_font(15.0f);
  const ui::FontId body = ui::proportional_font(12.0f);
  // The contents (118 points) sit in the middle of the card.
  float y = top + 19.0f + 8.0f;
  p.text({c.x, y + 9.0f}, "\xF0\x9F\x94\x92  Sign in to continue", title, primary_text_color());
  y += 18.0f + 6.0f;
  p.text({c.x, y + 8.0f}, "Sign in to your Drav account to use the hosted agent.", body, secondary_text_color());
  y += 16.0f + 14.0f;
  const ui::FontId button_font = ui::proportional_font(13.0f);
  const float bw = std::max(150.0f, ui::text_width("Sign in", button_font) + 24.0f);
  const ui::Rect button{{c.x - bw / 2, y}, {c.x + bw / 2, y + 32.0f}};
  ImGui::PushID(static_cast<int>(s.session_key ^ (s.session_key >> 32)));
  ImGui::SetCursorScreenPos(ImVec2(button.min.x, button.min.y));
  if (ImGui::InvisibleButton("signin_gate_button", ImVec2(button.width(), button.height()))) s.sign_in_request = true;
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  p.rect(button, 6.0f, ui::themed(ui::rgb(0x0F, 0x6E, 0x2A), ui::rgb(0xB4, 0xFA, 0x72)), ui::Stroke{});
  p.text(button.center(), "Sign in", button_font, ui::themed(ui::rgb(0xFF, 0xFF, 0xFF), ui::rgb(0x05, 0x05, 0x05)));
  y += 32.0f + 8.0f;
  const ui::FontId back_font = ui::proportional_font(11.5f);
  const float back_w = ui::text_width("Back to conversation", back_font);
  ImGui::SetCursorScreenPos(ImVec2(c.x - back_w / 2, y));
  if (ImGui::InvisibleButton("signin_gate_back", ImVec2(back_w, 16.0f))) s.sign_in_card = false;
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  p.text({c.x, y + 8.0f}, "Back to conversation", back_font, secondary_text_color());
  ImGui::PopID();
}

// ---- jobs ----

bool poll_plan_save_jobs(AgentSession& s) {
  std::vector<PlanSaveJob> jobs = std::move(s.pending_plan_saves);
  s.pending_plan_saves.clear();
  for (PlanSaveJob& job : jobs) {
    auto got = job.try_recv();
    if (got) {
      if (got->failure) push_toast("Could not save the plan to Drav Drive: " + *got->failure);
      else if (got->attached) {
        push_toast("Attached the plan to the active session");
        s.drive_attach_request = std::move(got->path);
      } else {
        push_toast("Saved the plan to Drav Drive \xE2\x96\xB8 Plans");
        s.drive_open_request = std::move(got->path);
      }
    } else if (got.error() == core::TryRecvError::Empty) {
      s.pending_plan_saves.push_back(std::move(job));
    } else {
      push_toast("Could not save the plan to Drav Drive");
    }
  }
  if (!s.pending_plan_saves.empty()) ui::request_repaint_after(std::chrono::milliseconds(100));
  return !s.pending_plan_saves.empty();
}

void poll_attachment_job(AgentSession& s) {
  if (!s.attach_job) return;
  auto got = s.attach_job->try_recv();
  if (!got) {
    if (got.error() == core::TryRecvError::Empty) ui::request_repaint_after(std::chrono::milliseconds(150));
    else s.attach_job.reset();
    return;
  }
  s.attach_job.reset();
  if (!got->failures.empty()) s.set_status_line(0, fmt::format("{}", fmt::join(got->failures, kStatusSeparator)));
  else if (!got->notes.empty()) s.set_status_line(1, fmt::format("{}", fmt::join(got->notes, kStatusSeparator)));
  else s.composer_notice.reset();
  for (ComposerAttachment& a : got->files) s.attachments.push_back(std::move(a));
}

// ---- the frame ----

bool draw_agent_pane(AgentSession& s, ui::Rect pane, const std::filesystem::path& folder,
                     const std::optional<std::string>& branch, bool focused, const DictationState& dictation,
                     const AgentPaneInput& in) {
  // Textures retired since the last frame go.
  for (const TextureHandle t : s.retired_textures) ui::release_texture(t);
  s.retired_textures.clear();
  // Fast-forward and background act only on a running turn.
  if (focused && s.turn_running) {
    if (in.fast_forward) s.fast_forward();
    if (in.background_agent) s.shows_terminal = true;
  }
  auto p = ui::window_painter();
  p.rect(pane, 0.0f, pane_bg(), ui::Stroke{});
  // The plan panel, when shown, takes its share first; the header strip spans the chat column.
  PaneColumns cols = pane_columns(pane, s.plan && !plan_hidden(s), s.plan_split, false);
  ui::Rect col = cols.column;
  p.rect({col.min, {col.max.x, col.min.y + kHeaderHeight}}, 0.0f, header_bg(), ui::Stroke{});
  ImGui::PushID(static_cast<int>(s.session_key ^ (s.session_key >> 32)));
  // The header's escape button goes back to the terminal; a running turn goes on there.
  bool result = true;
  if (draw_agent_header(s, col, in.handoff_code)) {
    if (s.turn_running) s.shows_terminal = true;
    else result = false;
  }
  // The window's side panel takes 310 points when the column can spare them.
  if (s.side_panel && col.width() - kSidePanelWidth >= kMinColumn) col.max.x -= kSidePanelWidth;
  if (focused) copy_key(s, in);
  // A full-screen program in place of the body; its requests wait for the owner.
  if (in.interactive) {
    const InteractiveViewOutcome r = in.interactive({{col.min.x, col.min.y + kHeaderHeight + 1.0f}, {col.max.x, pane.max.y}});
    if (r.open_explorer) s.explorer_requested = true;
    if (r.view_changes) s.code_review_requested = true;
    if (r.toggle_voice) s.dictation_toggle_requested = true;
    if (r.ssh_host) apply_ssh_handover(s, *r.ssh_host, r.ssh_args);
    ImGui::PopID();
    return result;
  }
  // Signed out, the sign-in gate takes the body's place.
  if (s.sign_in_card) {
    draw_sign_in_gate(s, col, pane.max.y);
    ImGui::PopID();
    return result;
  }
  // Enter and Escape decide what the turn waits for before they may leave the pane.
  bool decided = false;
  if (focused) decided = decision_keys(s, result, in);
  if (!decided) leave_and_escape(s, result, focused);
  if (focused && in.toggle_plan && s.plan) {
    if (plan_hidden(s)) s.plan_panel.hidden = false;
    else hide_plan(s.plan_panel, plan_editor_state(s), *s.plan);
  }
  // Finished plan saves and attachment picks land before the layout counts attachments.
  poll_plan_save_jobs(s);
  poll_attachment_job(s);
  VerticalFacts f;
  f.turn_running = s.turn_running;
  f.queued_message = s.queued_message.has_value();
  f.prompt_blank = core::ascii_trim(s.input_text).empty();
  f.attachments = !s.attachments.empty();
  if (s.composer_notice) {
    // Measured as the row draws it: its font, and its place beside or below the chips.
    const std::optional<float> chips_end =
        f.attachments ? std::optional<float>(attachment_chips_end(s, col.min.x)) : std::nullopt;
    const NoticePlace place = attach_notice_place(col.min.x, col.max.x, chips_end);
    ui::FontScope font(ui::proportional_font(11.0f));
    const float h = ImGui::CalcTextSize(s.composer_notice->text.c_str(), nullptr, false, place.wrap).y;
    if (!f.attachments) f.status_text_height = h;
    else if (place.below) f.notice_below_height = h;
  }
  // The chips' row moves its right group to a second line when the left one does not fit.
  f.tall_composer = s.composer.two_row_chips;
  f.expanded = s.composer_expanded;
  f.content_height = s.prompt_content_height;
  f.row_height = prompt_row_height();
  f.strip_height = cloud_strip_height(s, col.min.x, col.max.x);
  f.spawn_card = s.pending_spawn.has_value();
  f.run_details = s.worker_mark && !s.items.empty();
  const VerticalLayout v = vertical_layout(col, pane.max.y, f);
  // Strip, spawn card and run details, each only where the layout found room.
  if (v.strip) draw_cloud_strip(s, *v.strip, folder);
  if (v.spawn_card) draw_spawn_card(s, *v.spawn_card);
  if (v.run_details) draw_run_details(s, *v.run_details, folder);
  draw_transcript_area(s, v.transcript, folder);
  draw_select_text_window(s, in.copy_event);
  if (cols.plan) draw_plan_split(s, pane, *cols.plan, [&] { draw_plan_panel(s, *cols.plan); });
  draw_composer(s, v, col, folder, focused, branch, dictation);
  // The model panel over everything, while it is open.
  draw_model_panel(s, v.chips.min.y, col.min.x, col.max.x);
  ImGui::PopID();
  return result;
}

}  // namespace drav::agent
