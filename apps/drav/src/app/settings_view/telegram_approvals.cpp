// The "Telegram approvals" section of the Account page: linking the account to a Telegram chat
// with a one-time code, the consent to the Telegram terms, the link state and the unlink.
#include <imgui.h>

#include <chrono>
#include <ctime>

#include "agent/remote/remote.h"
#include "agent/relay_client/account/telegram_calls.h"
#include "app/chrome/external_open.h"
#include "app/settings_view/account_page.h"
#include "app/settings_view/account_parts.h"
#include "app/settings_view/widgets.h"
#include "drav/ui/repaint.h"
#include "drav/ui/theme.h"
#include "settings/settings_store.h"

namespace drav::app {
namespace {

using Clock = std::chrono::steady_clock;

ui::Rgba tg_prompt_frame() { return ui::themed(ui::rgb(0xC6, 0xCA, 0xD6), ui::rgb(0x31, 0x31, 0x31)); }

const std::string kTgUnreachable = "Drav could not reach the relay.";

// A start that fails goes to tg_check_error and not to tg_status, because that field is what makes
// telegram_approvals_section draw the warning with its retry button.
void start_tg_check(SettingsView& v) {
  using Answer = Result<std::optional<bool>>;
  if (!relay::start_account_job(
          v.tg_check_job, "tg-link-check",
          []() -> Answer {
            auto linked = agent::refresh_telegram_link();
            if (!linked) return std::unexpected(linked.error());
            return std::optional<bool>(*linked);
          },
          Answer(fail(kTgUnreachable))))
    v.tg_check_error = std::string(relay::kAccountJobStartFailed);
}

void start_tg_link(SettingsView& v) {
  // A second click while a code is being requested is dropped here, so callers may call this
  // without looking at the job first.
  if (v.tg_link_job.in_flight()) return;
  using Answer = Result<relay::TelegramLinkCode>;
  if (!relay::start_account_job(v.tg_link_job, "tg-link-start", [] { return relay::start_telegram_link(); },
                                Answer(fail(kTgUnreachable))))
    v.tg_status = std::string(relay::kAccountJobStartFailed);
}

void start_tg_consent(SettingsView& v) {
  using Answer = Status;
  if (!relay::start_account_job(
          v.tg_consent_job, "tg-consent",
          []() -> Answer {
            auto done = relay::accept_telegram_terms();
            // The cached state still holds the answer from before the acceptance, so it is dropped
            // once the relay has accepted; a failed call leaves it as it was.
            if (done) agent::clear_telegram_state_cache();
            return done;
          },
          Answer(fail(kTgUnreachable))))
    v.tg_status = std::string(relay::kAccountJobStartFailed);
}

// The answer keeps two successes apart: true when a link was removed, false when there was none.
// The Unlink button stays enabled during the job, so the guard on the first line is what keeps a
// second click from starting another one.
void start_tg_unlink(SettingsView& v) {
  if (v.tg_unlink_job.in_flight()) return;
  using Answer = Result<std::optional<bool>>;
  if (!relay::start_account_job(
          v.tg_unlink_job, "tg-unlink",
          []() -> Answer {
            auto unlinked = relay::unlink_telegram();
            // An error returns before the caches are touched, so a failed unlink does not leave
            // the agent side believing that the chat is gone.
            if (!unlinked) return std::unexpected(std::move(unlinked.error()));
            agent::clear_telegram_state_cache();
            agent::set_telegram_link_state(false);
            agent::clear_telegram_inbox_cache();
            return std::optional<bool>(*unlinked);
          },
          Answer(fail(kTgUnreachable))))
    v.tg_status = std::string(relay::kAccountJobStartFailed);
}

// Moves the answers of finished jobs into the view state; the section calls it before it picks
// what to draw, so an answer shows in the same frame. Each job ends in one of three ways: no
// message at all, which reads as unreachable, an error with its own text, or a value.
void take_telegram_answers(SettingsView& v) {
  const auto wait = std::chrono::milliseconds(150);
  if (auto polled = finished_account_job(v.tg_check_job, wait)) {
    if (!polled->message) v.tg_check_error = kTgUnreachable;
    else if (!*polled->message) v.tg_check_error = std::move(polled->message->error().message);
    else {
      // An empty optional counts as not linked. Either way tg_linked now holds a value, which ends
      // the "Checking" line.
      v.tg_linked = (*polled->message)->value_or(false);
      v.tg_check_error.reset();
      if (*v.tg_linked) {
        v.tg_link_code.reset();
        // The relay's record of the terms is renewed from the local consent without asking.
        if (!v.tg_consent_job.in_flight() && telegram_consent_current() && agent::telegram_terms_current_cached() == 0)
          start_tg_consent(v);
      }
    }
  }
  if (auto polled = finished_account_job(v.tg_link_job, wait)) {
    if (!polled->message) v.tg_status = kTgUnreachable;
    else if (!*polled->message) v.tg_status = std::move(polled->message->error().message);
    else {
      v.tg_link_code = std::move(**polled->message);
      // The countdown runs from the moment the answer is taken here, on the steady clock, so a
      // change of the system time neither shortens nor extends it.
      v.tg_link_code->issued_at = Clock::now();
      v.tg_status.reset();
    }
  }
  if (auto polled = finished_account_job(v.tg_consent_job, wait)) {
    if (!polled->message) v.tg_status = kTgUnreachable;
    else if (!*polled->message) v.tg_status = std::move(polled->message->error().message);
    else {
      // Consent is written locally only after the relay has accepted. If the call fails, the
      // settings keep their old record and the linked view goes on asking.
      record_telegram_consent();
      v.tg_status = "Accepted. Continue on my phone is available.";
    }
  }
  if (auto polled = finished_account_job(v.tg_unlink_job, wait)) {
    if (polled->message && *polled->message) {
      // Both successes end in the unlinked state; only the text differs. The local consent is not
      // withdrawn, so with a current consent the section next offers the plain "Link Telegram"
      // button and not the prompt.
      v.tg_status = (*polled->message)->value_or(false) ? "Unlinked." : "Nothing was linked.";
      v.tg_linked = false;
      // A code left from before would make the section show the link steps again instead of the
      // start of the flow.
      v.tg_link_code.reset();
    } else {
      // The relay may still forward approvals: the link stays shown and is checked again.
      v.tg_status = polled->message ? polled->message->error().message : kTgUnreachable;
      if (!v.tg_check_job.in_flight()) start_tg_check(v);
    }
  }
}

// The same text is shown before the first link and when the terms must be accepted again. Editing
// it does not ask anyone anew: telegram_consent_current compares only the stored version with
// kTelegramTermsVersion.
void telegram_privacy_notice() {
  static constexpr std::string_view kParagraphs[] = {
      "When Drav needs your permission it sends this chat a SHORT, masked summary \u2014 never the full command or a "
      "file. If you hand a conversation to Drav in the cloud, Drav's replies and questions come here too. Tool output, "
      "diffs, file contents and Drav's thoughts still never go to Telegram.",
      "Telegram can read these messages. Chats with a bot are not end-to-end encrypted \u2014 only Secret Chats are, "
      "and bots cannot use them. Telegram Messenger Inc. (British Virgin Islands) and Telegram FZ-LLC (UAE) store them "
      "under their own terms, outside the region every other part of Drav runs in.",
      "Anything Drav has already sent to Telegram is outside Drav's delete controls. Erasing your Drav data removes "
      "Drav's own records, but the messages in your Telegram chat stay there until you delete them in Telegram.",
      "Replies you send in that chat become messages in the conversation you replied to. They are carried word for "
      "word, and Drav still asks for permission before running anything \u2014 answering from your phone approves that "
      "ONE request, never future ones.",
      "You can unlink at any time in Settings \u25b8 Account. Signing out of all devices, changing your password, or "
      "erasing your Drav data all unlink the chat too.",
  };
  for (std::string_view p : kParagraphs) {
    account_wrapped(p, 12, account_muted_text(), 720);
    account_space(6);
  }
}

void tg_consent_prompt(SettingsView& v) {
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // The content is inset by 14 at the sides and 10 at the top, hence the item width of width - 28.
  ImGui::SetCursorScreenPos(ImVec2(top.x + 14, top.y + 10));
  ImGui::BeginGroup();
  ImGui::PushItemWidth(width - 28);
  account_painted_line("Send approval requests to Telegram?", ui::bold_font(13), account_primary());
  account_space(6);
  telegram_privacy_notice();
  account_space(4);
  if (hover_text_button("tg_consent_link", "Link Telegram and send approvals", true, true).clicked) {
    // Consent is recorded before the code is requested. The relay is not told of it here;
    // take_telegram_answers does that once a check finds the chat linked and the cached terms
    // state is 0.
    record_telegram_consent();
    v.tg_status.reset();
    start_tg_link(v);
  }
  ImGui::SameLine(0, 8);
  // Declining records nothing, so the prompt stays on the page with this line below it.
  if (hover_text_button("tg_not_now", "Not now", false, true).clicked)
    v.tg_status = "Telegram is not linked. Approvals stay in the app, exactly as before.";
  ImGui::PopItemWidth();
  ImGui::EndGroup();
  // The frame can be drawn only now, as the height of the wrapped text is known after EndGroup. It
  // has no fill, so it does not cover the text already painted. With content ending at y = 300 the
  // frame ends at 310.
  const float bottom = ImGui::GetItemRectMax().y + 10;
  settings_paint([&](ui::Painter& p) {
    p.rect(ui::Rect{{top.x, top.y}, {top.x + width, bottom}}, 6, ui::kNoFill, {1, tg_prompt_frame()});
  });
  ImGui::SetCursorScreenPos(ImVec2(top.x, bottom));
  // Moving the cursor alone does not extend ImGui's layout; the empty item makes the frame's width
  // and bottom count.
  ImGui::Dummy(ImVec2(width, 0));
  account_space(6);
}

// Needs a value in tg_link_code, which the section checks first. The reference stays good through
// the whole call, since a newly requested code is stored only by take_telegram_answers in a later
// frame.
void telegram_link_steps(SettingsView& v) {
  const relay::TelegramLinkCode& code = *v.tg_link_code;
  account_painted_line(code.code, ui::monospace_font(24), account_accent());
  account_space(4);
  thread_local std::string countdown;
  const bool running = relay::telegram_code_countdown(code, Clock::now(), countdown);
  if (running) {
    account_painted_line(countdown, ui::proportional_font(11.5f), account_muted_text());
    // Without input nothing else would redraw the window, and the countdown would stand still.
    // Once the code has expired no more repaints are asked for.
    ui::request_repaint_after(std::chrono::seconds(1));
  } else {
    account_painted_line("This code has expired \u2014 get another one.", ui::proportional_font(11.5f),
                         account_warning_text());
  }
  account_space(8);
  if (hover_text_button("tg_open", "Open Telegram", false, true).clicked)
    open_external_quietly(relay::telegram_chat_link(code));
  ImGui::SameLine(0, 8);
  if (hover_text_button("tg_copy_code", "Copy code", false, true).clicked) {
    ImGui::SetClipboardText(code.code.c_str());
    v.tg_status = "Copied.";
  }
  ImGui::SameLine(0, 8);
  // While a check is running the click is ignored as a whole, so the cache is not cleared under
  // it.
  if (hover_text_button("tg_linked_it", "I've linked it", false, true).clicked && !v.tg_check_job.in_flight()) {
    agent::clear_telegram_state_cache();
    start_tg_check(v);
  }
  // An expired code offers a fresh one.
  if (!running) {
    ImGui::SameLine(0, 8);
    if (hover_text_button("tg_link_again", "Link Telegram", false, !v.tg_link_job.in_flight()).clicked) start_tg_link(v);
  }
}

void tg_linked_view(SettingsView& v) {
  account_painted_line("\u2713 Linked to a Telegram chat.", ui::proportional_font(13), account_primary());
  account_space(8);
  // Both sides must agree: the local consent has to cover the current version and the cached relay
  // state must not be 0. Any other cached value passes, so the warning appears only on a definite
  // 0.
  const bool current = telegram_consent_current() && agent::telegram_terms_current_cached() != 0;
  if (!current) {
    account_space(2);
    account_wrapped("Telegram terms changed \u2014 with \u201cContinue on my phone\u201d, Drav's replies can reach your "
                    "chat. Accept again to use it.",
                    11.5f, account_warning_text(), 720);
    account_space(6);
    telegram_privacy_notice();
    account_space(4);
    const bool accepting = v.tg_consent_job.in_flight();
    if (hover_text_button("tg_accept", "Accept and keep Telegram linked", true, !accepting).clicked && !accepting) {
      v.tg_status.reset();
      start_tg_consent(v);
    }
    ImGui::SameLine(0, 8);
    if (hover_text_button("tg_keep", "Keep approvals only", false, true).clicked)
      v.tg_status = "Approvals still go to your phone, exactly as before. Continue on my phone stays off until you "
                    "accept.";
    account_space(8);
  }
  if (hover_text_button("tg_unlink", "Unlink", false, true).clicked) start_tg_unlink(v);
  account_space(6);
  account_painted_line("Signing out of all devices, or changing your password, also unlinks this chat.",
                       ui::proportional_font(10.5f), account_muted_text());
}

}  // namespace

// False when there is no snapshot or no consent record. A newer stored version also counts: were
// the constant 2, a stored 1 would fail while 2 and 3 would pass.
bool telegram_consent_current() {
  const settings::SettingsSnapshot s = settings::settings_snapshot();
  return s && s->tg_link_consent && s->tg_link_consent->version >= relay::kTelegramTermsVersion;
}

void record_telegram_consent() {
  const std::time_t now = std::time(nullptr);
  settings::update_settings([now](settings::DravSettings& s) {
    // std::time gives -1 on failure, which would turn into a huge number as an unsigned value; 0
    // is stored instead.
    s.tg_link_consent = settings::ConsentRecord{now > 0 ? std::uint64_t(now) : 0, relay::kTelegramTermsVersion};
  });
}

void telegram_approvals_section(SettingsView& v) {
  settings_section_heading("Telegram approvals");
  account_wrapped("Approve Drav's permission requests from your phone. Drav sends a short summary of what it wants to "
                  "do \u2014 never the full command \u2014 and the first answer wins, whether you give it here or there.",
                  12, account_muted_text(), 600);
  account_space(8);
  take_telegram_answers(v);
  if (!v.tg_checked_once && !v.tg_check_job.in_flight()) {
    // Set before the start, so a start that fails is not repeated in each frame; from then on the
    // retry button starts the check.
    v.tg_checked_once = true;
    start_tg_check(v);
  }
  if (v.tg_check_error) {
    if (account_warning_with_retry("tg_retry", *v.tg_check_error)) {
      v.tg_check_error.reset();
      start_tg_check(v);
    }
    // With the check failed the link state is in doubt, so no link or unlink controls are drawn,
    // nor tg_status.
    return;
  }
  // tg_linked has three states: empty before the first answer, then true or false. The order of
  // the branches matters: a confirmed link wins over a pending code, and a pending code wins over
  // the question of consent.
  if (!v.tg_linked) {
    account_painted_line("Checking\u2026", ui::proportional_font(11.5f), account_muted_text());
  } else if (*v.tg_linked) {
    tg_linked_view(v);
  } else if (v.tg_link_code) {
    telegram_link_steps(v);
  } else if (telegram_consent_current()) {
    if (hover_text_button("tg_link", "Link Telegram", false, true).clicked) start_tg_link(v);
  } else {
    account_space(4);
    tg_consent_prompt(v);
  }
  if (v.tg_status) {
    account_space(6);
    account_wrapped(*v.tg_status, 11.5f, account_muted_text(), 720);
  }
}

}  // namespace drav::app
