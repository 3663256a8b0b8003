// The "Email me results" section of the Account page: the account's result e-mail switch on the
// relay, and a test mail through the request finished turns use.
#include <imgui.h>

#include <fmt/format.h>

#include "agent/remote/remote.h"
#include "agent/relay_client/account/account_calls.h"
#include "app/settings_view/account_page.h"
#include "app/settings_view/widgets.h"
#include "drav/ui/repaint.h"
#include "drav/ui/rtl_row.h"
#include "drav/ui/theme.h"

namespace drav::app {
namespace {

ui::Rgba email_muted() { return ui::themed(ui::rgb(0x5F, 0x61, 0x67), ui::rgb(0x9B, 0x9B, 0x9B)); }

// Wraps at the space left in the row, capped at 600 points: 800 points left wrap at 600, 250 left
// wrap at 250.
void email_text(std::string_view text, float size) {
  const float width = std::min(ImGui::GetContentRegionAvail().x, 600.0f);
  if (width > 0) return settings_label(text, ui::proportional_font(size), email_muted(), width);
  ui::FontScope f(ui::proportional_font(size));
  ImGui::PushStyleColor(ImGuiCol_Text, email_muted().packed());
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::min(ImGui::GetContentRegionAvail().x, 600.0f));
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// A choice made on this page wins over the loaded account record, so the switch stays where the
// user put it even while the record still holds the old value. With neither a choice nor a record
// it reads as off.
bool shown_position(const SettingsView& v) {
  if (v.email_results_choice) return *v.email_results_choice;
  return v.account && v.account->email_results;
}

// Does nothing until the job delivers a message. The message is itself a result: success carries
// what is known about the address, failure carries the text to show.
void take_preference_answer(SettingsView& v) {
  auto polled = finished_account_job(v.email_results_job, std::chrono::milliseconds(100));
  if (!polled || !polled->message) return;
  if (*polled->message) {
    // Three answers are possible: empty means the check gave no verdict, true means mail to the
    // address has bounced, false means no such record. The status text below needs all three, so
    // don't collapse this to a plain bool.
    const std::optional<bool> suppressed = **polled->message;
    if (v.email_results_choice.value_or(false)) {
      v.email_status = !suppressed ? "On. Drav could not check whether this address is deliverable \u2014 send a test "
                                     "email to be sure."
                       : *suppressed
                           ? "On \u2014 but this address has bounced before, so mail to it may not arrive. Send a "
                             "test email and check your inbox."
                           : "On. Drav will email you when a long turn finishes.";
    } else {
      v.email_status = "Turned off. Drav will not email you about turns.";
    }
    // Finished turns read the account's new preference.
    agent::set_email_results_enabled(v.email_results_choice.value_or(false));
  } else {
    // Back to what the relay stores, as far as the loaded record knows it.
    v.email_results_choice = v.account ? std::optional<bool>(v.account->email_results) : std::nullopt;
    v.email_status = polled->message->error().message;
  }
}

// The job builds its own sentence through test_email_status, so the answer is shown as it comes.
void take_test_answer(SettingsView& v) {
  auto polled = finished_account_job(v.test_email_job, std::chrono::milliseconds(100));
  if (polled && polled->message) v.email_status = std::move(*polled->message);
}

}  // namespace

// Turns each outcome into the sentence shown under the button. A refusal keeps its status number:
// 429 gives "The relay refused the test (429)."
std::string test_email_status(const agent::ResultEmailOutcome& o) {
  using K = agent::ResultEmailOutcome;
  switch (o.kind) {
    case K::Queued:
      return "Test email handed to the mail service. Check your inbox \u2014 if it does not arrive in a few minutes, "
             "tell us and we will look.";
    case K::PrefOff: return "Turn result emails on first, then send a test.";
    case K::Refused: return fmt::format("The relay refused the test ({}).", o.status);
    // Leaves the switch for the final return, which also covers a kind outside the listed ones.
    case K::Unreachable: break;
  }
  return "Drav could not reach the relay.";
}

void result_emails_section(SettingsView& v) {
  settings_section_heading("Email me results");
  email_text("When a long turn finishes \u2014 over two minutes, or one you sent to the background \u2014 Drav emails "
             "you the closing message and what the turn cost. Results only: Drav never asks you to approve anything "
             "by email.",
             12);
  ImGui::Dummy(ImVec2(0, 8));
  // Both answers are taken before the switch is read and the status is drawn, so a refused change
  // shows the restored position in the same frame.
  take_preference_answer(v);
  take_test_answer(v);
  bool on = shown_position(v);
  const bool changing = v.email_results_job.in_flight();
  if (settings_toggle_row("Email me when a long turn finishes", "", on, changing) && !changing) {
    // The choice is stored before the relay has answered, so the switch moves at once;
    // take_preference_answer puts it back if the relay reports an error. The old status is dropped
    // because it described the previous position.
    v.email_results_choice = on;
    v.email_status.reset();
    using Answer = Result<std::optional<bool>>;
    if (!relay::start_account_job(v.email_results_job, "email-results",
                                  [on] { return relay::set_email_results_preference(on); },
                                  Answer(fail("Drav could not reach the relay."))))
      v.email_status = std::string(relay::kAccountJobStartFailed);
  }
  ImGui::Dummy(ImVec2(0, 6));
  // Reads the position again, since the toggle above may just have changed it. Testing needs the
  // switch on, and the slot must be free because it holds one job at a time.
  const bool can_test = shown_position(v) && !v.test_email_job.in_flight() && !changing;
  if (hover_text_button("account_test_email", "Send test email", false, can_test).clicked) {
    v.email_status.reset();
    // The job sends a made-up result with a fixed conversation id and converts the outcome to text
    // there, which leaves the page with a plain string to display.
    if (!relay::start_account_job(
            v.test_email_job, "test-email",
            [] {
              agent::ResultEmail e;
              e.conversation_id = "settings-test-email";
              e.title = "Test";
              return test_email_status(agent::send_result_email(e, true));
            },
            std::string("Drav could not reach the relay.")))
      v.email_status = std::string(relay::kAccountJobStartFailed);
  }
  if (v.account && !v.account->email.empty()) {
    ImGui::SameLine(0, 8);
    thread_local std::string to;  // kept, so an idle frame allocates nothing
    to.assign("to ").append(v.account->email);
    email_text(to, 11.5f);
  }
  if (v.email_status) {
    ImGui::Dummy(ImVec2(0, 6));
    email_text(*v.email_status, 11.5f);
  }
}

}  // namespace drav::app
