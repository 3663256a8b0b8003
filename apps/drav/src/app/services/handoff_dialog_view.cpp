// Drawing of the hand-off window: the choices, the steps while the hand-off runs, and its
// outcome with the buttons that go with it.
#include <imgui.h>

#include <utility>

#include "agent/remote/handoff.h"
#include "app/chrome/external_open.h"
#include "app/dialogs/dialog_frame.h"
#include "app/services/handoff_dialog.h"
#include "app/services/handoff_rules.h"
#include "app/settings_view/widgets.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/ui/color.h"
#include "drav/ui/fonts.h"
#include "drav/ui/repaint.h"

namespace drav::app {

namespace {

constexpr float kHandoffWidth = 420.0f;

ui::Rgba warning() { return ui::themed(ui::rgb(173, 33, 102), ui::rgb(244, 114, 182)); }
ui::Rgba accent() { return ui::themed(ui::rgb(2, 38, 251), ui::rgb(129, 147, 255)); }

// Wrapped text gets the width the window holds. With wrap off the width passed is 0, as the step
// rows ask for when SameLine puts a label beside its mark.
void line(std::string_view text, float size, ui::Rgba colour, bool wrap = true) {
  sheet_text(text, ui::proportional_font(size), colour, wrap ? kHandoffWidth : 0);
}

// One static record shared by the drawing functions here. handoff_window empties it before drawing
// the body, the buttons and the time field fill it in, and handoff_buttons_drawn hands out a copy,
// so a caller sees the rectangles from the last frame drawn.
HandoffButtons& drawn() {
  static HandoffButtons b;
  return b;
}

// The kind, not the label, names the ID scope, so the primary button keeps its scope while its
// label changes with the chosen duration.
ControlResponse handoff_button(const char* kind, std::string_view label, bool primary, bool enabled) {
  ImGui::PushID(kind);
  const ControlResponse r = hover_text_button(label, label, primary, enabled);
  ImGui::PopID();
  return r;
}

// Steps count from 0, as handoff_progress_steps loops over them; anything above 2 reads as the
// last one.
const char* step_label(std::uint8_t step) {
  switch (step) {
    case 0: return "Sending the conversation";
    case 1: return "Booking the time";
    case 2: return "Checking the repository";
    default: return "Starting Drav in the cloud";
  }
}

}  // namespace

HandoffButtons handoff_buttons_drawn() { return drawn(); }

// Records where the button landed and whether it was enabled, then reports a click only for an
// enabled one. handoff_form_buttons relies on that when it dereferences its seconds after a true
// result.
bool handoff_primary_button(std::string_view label, bool enabled) {
  const ControlResponse r = handoff_button("handoff_primary", label, true, enabled);
  drawn().primary = r.rect;
  drawn().primary_enabled = enabled;
  return enabled && r.clicked;
}

bool handoff_secondary_button(std::string_view label) {
  const ControlResponse r = handoff_button("handoff_secondary", label, false, true);
  drawn().secondary = r.rect;
  return r.clicked;
}

void handoff_choice_radio(int& choice, int value, std::string_view label) {
  // ImGui shows a label up to "##" but derives the ID from the whole string, so the value sets the
  // ID apart without being displayed.
  const std::string id = std::string(label) + "##handoff_choice_" + std::to_string(value);
  if (ImGui::RadioButton(id.c_str(), choice == value) && choice != value) choice = value;
}

// Keeps the radios and the typed time on one choice: 0 and 1 are fixed lengths, 2 takes its end
// from until_text. The style pushes are popped in reverse order; one left unmatched would carry
// over into whatever is drawn next.
void handoff_duration_choice(int& choice, std::string& until_text) {
  ui::FontScope f(ui::proportional_font(12));
  ImGui::PushStyleColor(ImGuiCol_Text, ui::strong_text_color().packed());
  push_sheet_control_colours();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("For:");
  ImGui::SameLine(0, 6);
  handoff_choice_radio(choice, 0, "30 minutes");
  ImGui::SameLine();
  handoff_choice_radio(choice, 1, "2 hours");
  ImGui::SameLine();
  handoff_choice_radio(choice, 2, "Until");
  ImGui::SameLine();
  // A 20-point high field: the frame's padding around the 12-point text.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(ImGui::GetStyle().FramePadding.x, 4));
  ImGui::SetNextItemWidth(58);
  // ImGui draws the hint in the disabled-text colour, so this tints the "18:00" shown while the
  // field is empty.
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, ui::muted_text_color().packed());
  // copy writes no terminator; the zeroed buffer supplies it, and the size less one keeps room for
  // it. At most 31 bytes of the text enter the field.
  char buf[32] = {};
  until_text.copy(buf, sizeof buf - 1);
  if (ImGui::InputTextWithHint("##handoff_until_time", "18:00", buf, sizeof buf)) {
    until_text = buf;
    choice = 2;
  }
  // Clicking into the field is enough to pick "Until", before anything is typed. This test and the
  // rectangle calls below refer to the last item submitted, so they must stay directly after the
  // input.
  if (ImGui::IsItemActive()) choice = 2;
  drawn().until_field = {{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y},
                         {ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y}};
  ImGui::PopStyleColor();
  ImGui::PopStyleVar();
  pop_sheet_control_colours();
  ImGui::PopStyleColor();
}

// Leaves action untouched unless a button is clicked. Choice 1 with 7200 seconds gives "Hand off
// for 2 hours", choice 2 with " 18:00 " gives "Hand off until 18:00", and without a valid duration
// the label stays "Hand off" on a disabled button.
void handoff_form_buttons(std::optional<std::uint64_t> seconds, const HandoffDialog& d, HandoffAction& action) {
  std::string label = "Hand off";
  if (seconds)
    label = d.duration_choice == 2 ? "Hand off until " + std::string(core::trim(d.until_text))
                                   : "Hand off for " + format_duration(*seconds);
  if (handoff_primary_button(label, seconds && d.repo_check))
    action = {HandoffActionKind::Start, build_handoff_request(d, *seconds), {}};
  ImGui::SameLine(0, 10);
  if (handoff_secondary_button("Not now")) action = {HandoffActionKind::Close, {}, {}};
}

// Draws the form for one frame and returns what was clicked. The duration choice is drawn before
// its value is worked out, so an edit reaches the price, the error line and the button label in
// the same frame.
HandoffAction handoff_dialog(HandoffDialog& d) {
  HandoffAction action;
  // Unattended runs confirm themselves once the folder is checked.
  if (d.repo_check)
    if (auto secs = handoff_test_confirm_seconds()) return {HandoffActionKind::Start, build_handoff_request(d, *secs), {}};
  line("Drav in the cloud takes over this conversation. You steer it from Telegram, and this computer can close.", 12,
          ui::muted_text_color());
  sheet_space(14);
  handoff_duration_choice(d.duration_choice, d.until_text);
  sheet_space(2);
  // Worked out again each frame against the current clock, so a typed time can go stale while the
  // window is open: 18:00 is accepted at 17:30 as 30 minutes, but at 17:31 the remaining 29 are
  // too short.
  const HandoffDuration duration = handoff_duration_of(d.duration_choice, d.until_text, local_minutes_now());
  if (duration.error) line(until_error_text(*duration.error), 10.5f, warning());
  else line("Up to 8 hours.", 10.5f, ui::muted_text_color());
  sheet_space(12);
  // An unknown rate hides the price but does not disable the hand-off button.
  if (duration.seconds && d.cloud_rate) {
    line(std::to_string(*d.cloud_rate) +
                " credits per hour of cloud time, billed by the minute, plus the usual model credits. Up to " +
                std::to_string(handoff_max_credits(*duration.seconds, *d.cloud_rate)) + " for " +
                format_duration(*duration.seconds) + ".",
            11.5f, ui::strong_text_color());
    sheet_space(8);
  }
  if (!d.repo_check) {
    line("Checking this folder\u2026", 11.5f, ui::muted_text_color());
    // Asks for another frame at once, so the finished check shows without waiting for input.
    ui::request_repaint_after(std::chrono::milliseconds(0));
  } else if (!has_github_repo(*d.repo_check)) {
    line("No GitHub repo here \u2014 Drav in the cloud starts in an empty folder. Files on this computer stay here.",
            11.5f, ui::muted_text_color());
  } else {
    // Repository and branch are both dereferenced here, so has_github_repo may pass only a context
    // that holds the two.
    line("Works on a fresh clone of " + *d.repo_check->github_repo + " @ " + *d.repo_check->branch +
                ". Uncommitted changes on this computer stay here.",
            11.5f, ui::muted_text_color());
    for (const std::string& w : handoff_repo_warnings(*d.repo_check)) {
      sheet_space(4);
      line("\u26a0 " + w, 11, warning());
    }
  }
  sheet_space(8);
  line("Drav's replies and questions will go to your Telegram chat. Telegram can read them.", 10.5f,
          ui::themed(ui::Rgba{86, 87, 93, 230}, ui::Rgba{140, 140, 140, 230}));
  sheet_space(16);
  handoff_form_buttons(duration.seconds, d, action);
  return action;
}

void handoff_step_row(std::string_view mark, ui::Rgba mark_colour, std::uint8_t row, std::uint8_t step) {
  line(mark, 12, mark_colour, false);
  ImGui::SameLine(0, 6);
  line(step_label(row), 12, row > step ? ui::muted_text_color() : ui::strong_text_color(), false);
}

// Draws one row per step: ticked before the current one, in progress at it, muted after it. At
// step 3 without a GitHub repository the rows are 0 and 1 ticked and 3 in progress.
void handoff_progress_steps(std::uint8_t step, const HandoffDialog& d) {
  const bool repo = d.repo_check && has_github_repo(*d.repo_check);
  for (std::uint8_t i = 0; i < 4; ++i) {
    // The repository row is skipped, not renumbered, so step means the same with or without a
    // repository.
    if (i == 2 && !repo) continue;
    if (i < step) handoff_step_row("\u2713", accent(), i, step);
    else if (i == step) handoff_step_row("\u27f3", ui::strong_text_color(), i, step);
    else handoff_step_row("\u00b7", ui::muted_text_color(), i, step);
    sheet_space(2);
  }
  sheet_space(6);
  line("This takes a few seconds. Don't close Drav yet.", 10.5f, ui::muted_text_color());
}

// Errors that can be settled elsewhere get a primary button leading there; the others get Close
// alone. SameLine sits inside the branches because it needs a button before it to share the row
// with.
void handoff_failed_buttons(const HandoffError& e, HandoffAction& action) {
  if (std::holds_alternative<handoff_error::TelegramTermsPending>(e) ||
      std::holds_alternative<handoff_error::PhoneNotLinked>(e)) {
    if (handoff_primary_button("Open Telegram settings", true)) action = {HandoffActionKind::OpenTelegramSettings, {}, {}};
    ImGui::SameLine(0, 10);
  } else if (std::holds_alternative<handoff_error::GitHubAppMissing>(e)) {
    if (handoff_primary_button("Install the Drav app on GitHub", true))
      action = {HandoffActionKind::OpenUrl, {}, kGitHubAppInstallUrl};
    ImGui::SameLine(0, 10);
  }
  if (handoff_secondary_button("Close")) action = {HandoffActionKind::Close, {}, {}};
}

HandoffAction handoff_failed_view(const HandoffError& e) {
  HandoffAction action;
  line(handoff_error_text(e), 12, ui::strong_text_color());
  sheet_space(14);
  handoff_failed_buttons(e, action);
  return action;
}

HandoffAction handoff_done_view(const Handoff& record) {
  HandoffAction action;
  line("Drav in the cloud has this conversation until " + relay::format_clock_hhmm(record.deadline) +
              ". Message it from Telegram; send stop to end it.",
          12, ui::strong_text_color());
  sheet_space(14);
  if (handoff_primary_button("Done", true)) action = {HandoffActionKind::Close, {}, {}};
  return action;
}

void handoff_window(HandoffDialog& d, HandoffAction& action) {
  hold_contents_width(kHandoffWidth);
  {
    ui::FontScope f(ui::bold_font(16));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::strong_text_color().packed());
    ImGui::TextUnformatted("Continue on your phone");
    ImGui::PopStyleColor();
  }
  sheet_space(4);
  line(core::truncate_chars(d.title, 70), 11.5f, ui::muted_text_color(), false);
  sheet_space(12);
  // Has to precede the body, so that a button the current state does not draw leaves no rectangle
  // from an earlier frame.
  drawn() = {};
  // std::visit needs an overload for each state, so adding a state without handling it here fails
  // to compile.
  struct V {
    HandoffDialog& d;
    HandoffAction operator()(handoff_state::Form&) const { return handoff_dialog(d); }
    HandoffAction operator()(handoff_state::Running& r) const {
      handoff_progress_steps(r.step, d);
      // The step is not advanced by this code, so frames keep being requested to show the change
      // when it comes.
      ui::request_repaint_after(std::chrono::milliseconds(0));
      return {};
    }
    HandoffAction operator()(handoff_state::Failed& f) const { return handoff_failed_view(f.error); }
    HandoffAction operator()(handoff_state::Done& done) const { return handoff_done_view(done.record); }
  };
  action = std::visit(V{d}, d.state);
}

// Closing by the veil or Escape is ignored while the hand-off runs. Otherwise it outranks whatever
// the window's own buttons returned in the same frame.
HandoffAction show_handoff_window(HandoffDialog& d, bool escape) {
  HandoffAction action;
  const bool running = handoff_running(d);
  const bool veil = modal_backdrop("##handoff_veil", 150);
  // exchange clears the flag on the first frame, clicked or not, so the veil can close the window
  // from the second frame on.
  if (std::exchange(d.just_opened, false)) {
    // The click that opened the dialog is not a click on its veil.
  } else if (veil && !running) {
    action.kind = HandoffActionKind::Close;
  }
  if (escape && !running) action.kind = HandoffActionKind::Close;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const DialogArea area{"##handoff_window", DialogLayer::Tooltip,
                        {vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f}, {0.5f, 0.5f}};
  // Applies to the next window begun, so it has to come before show_styled_window.
  ImGui::SetNextWindowFocus();
  HandoffAction inner;
  show_styled_window(area, dialog_frame_style(DialogKind::Handoff), [&] { handoff_window(d, inner); });
  if (action.kind == HandoffActionKind::None) action = std::move(inner);
  return action;
}

}  // namespace drav::app
