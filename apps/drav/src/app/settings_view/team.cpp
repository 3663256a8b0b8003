/*
 * Runs the Team page: blocking relay calls on worker threads, and the per-frame drawing of the
 * team record they return. start_team_fetch and start_team_action each open a channel, keep the
 * receiver in TeamPageState and hand the sender to a named thread, which sends one message and
 * wakes the window. take_team_outcomes drains both slots before the rows are drawn, so
 * TeamPageState is touched by the drawing side alone and the jobs work on copied arguments. An
 * occupied slot means work in flight, and the action slot also disables the page's action buttons.
 * A successful change clears fetch_started, which lets the next start_team_fetch read the record
 * again.
 */
#include "app/settings_view/team.h"

#include <imgui.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "agent/relay_client/account/account_texts.h"
#include "agent/relay_client/account/json_fields.h"
#include "agent/relay_client/team_shared/team_shared.h"
#include "app/chrome/external_open.h"
#include "app/settings_view/page_labels.h"
#include "app/settings_view/team_shared.h"
#include "app/settings_view/widgets.h"
#include "app/window/x11_wait.h"
#include "drav/core/json/value.h"
#include "drav/core/thread.h"
#include "drav/core/utf8.h"
#include "drav/ui/repaint.h"
#include "drav/ui/rtl_row.h"
#include "drav/ui/widgets.h"
#include "settings/session.h"

namespace drav::app {
namespace {

namespace C = settings_colour;
using relay::TeamAnswer;
using team_outcome::Checkout;
using team_outcome::InviteLink;
using team_outcome::Notice;

// The job's answer when the call failed or was team_refusal; none on a 2xx answer.
std::optional<Notice> team_refusal(const Result<TeamAnswer>& answer) {
  // A call that got no answer has no status or body, so this test must precede the ones that
  // dereference the answer.
  if (!answer) return Notice{answer.error().message, false};
  // The whole 2xx range passes, so a 204 is a success while a 302 or a 409 becomes a failed notice
  // worded from the status and the body.
  if (answer->status < 200 || answer->status > 299)
    return Notice{relay::team_error_text(answer->status, std::string_view(answer->body)), false};
  return std::nullopt;
}

std::string team_body_text(const json::Value& v) { return json::write_value_text(v); }

// A notice with the answer's message, else the job's own text.
TeamActionOutcome team_message_or(const Result<TeamAnswer>& answer, std::string_view fallback) {
  // The refusal check comes first because the line after it reads answer->body, which exists only
  // when the call itself succeeded.
  if (auto no = team_refusal(answer)) return *no;
  return Notice{relay::answer_message(answer->body).value_or(std::string(fallback)), true};
}

ui::Rgba team_error_red() { return ui::themed(ui::rgb(179, 36, 47), ui::rgb(224, 108, 117)); }

// The line takes the available width up to 600, which keeps hints at a readable length in a wide
// window.
void team_hint_line(std::string_view text) {
  page_label(text, ui::proportional_font(12), C::muted_text(), std::min(ImGui::GetContentRegionAvail().x, 600.0f));
}

// Gates the admin's New link, Update and Remove controls. A team whose payment is due keeps them;
// a pending, canceled or unrecognised status turns them off.
bool team_active_or_past_due(const relay::TeamDetails& t) { return t.status == "active" || t.status == "past_due"; }

// Turns whatever the job does into exactly one message. An exception is caught here because one
// that escapes a thread's function ends the process; it becomes a failed notice instead, so the
// page leaves its busy state.
void run_team_action_job(core::Sender<TeamActionOutcome> tx, TeamJob job) {
  std::optional<TeamActionOutcome> out;
  try {
    out.emplace(job());
  } catch (...) {
    out.emplace(Notice{std::string(relay::kAccountJobStartFailed), false});
  }
  (void)tx.send(std::move(*out));
  // The wake follows the send, so the frame it causes finds the message already in the channel.
  wake_window();
}

}  // namespace

// Gives either a TeamInfo or an error text, and take_team_fetch tells the two apart by the
// variant's type.
TeamFetchMessage fetch_team_job() {
  auto answer = relay::team_api_call("GET", "/v1/team", std::nullopt);
  if (!answer) return answer.error().message;
  // A 404 counts as an answer and not as an error: the page gets a default TeamInfo and shows no
  // retry button.
  if (answer->status == 404) return TeamInfo{};
  auto body = json::parse_value(answer->body);
  // A body that isn't JSON becomes a default value, so both the error text and read_team_info
  // below still have something to read.
  const json::Value v = body ? std::move(*body) : json::Value();
  if (answer->status != 200) return relay::team_error_text(answer->status, v);
  return relay::read_team_info(v);
}

TeamActionOutcome revoke_team_invite_job() {
  auto answer = relay::team_api_call("DELETE", "/v1/team/invite", std::nullopt);
  if (auto no = team_refusal(answer)) return *no;
  return Notice{"Invite link revoked. Nobody new can join with it.", true};
}

// The outcome is an InviteLink and not a Notice because the page must keep the url: it shows the
// link, offers Copy and asks for a new read of the record.
TeamActionOutcome create_team_invite_job() {
  auto answer = relay::team_api_call("POST", "/v1/team/invite", std::nullopt);
  if (auto no = team_refusal(answer)) return *no;
  InviteLink link;
  if (auto v = json::parse_value(answer->body); v && v->is_object()) {
    link.url = relay::json_text(*v, "url");
    link.expires_at = relay::json_i64(*v, "expires_at", 0);
  }
  return link;
}

TeamActionOutcome update_team_seats_job(std::int64_t seats) {
  return team_message_or(relay::team_api_call("POST", "/v1/team/seats", team_body_text(json::Value{{"seats", seats}})),
                    "Seats updated.");
}

// Success here means that a checkout page was offered, not that the team exists. The outcome is
// therefore a Checkout, which take_team_outcomes shows as text without resetting the page's edits
// or asking for a new read.
TeamActionOutcome create_team_job(const std::string& name, std::int64_t seats, bool annual) {
  auto answer = relay::team_api_call(
      "POST", "/v1/team", team_body_text(json::Value{{"name", name}, {"seats", seats}, {"annual", annual}}));
  if (auto no = team_refusal(answer)) return *no;
  std::string url;
  if (auto v = json::parse_value(answer->body); v && v->is_object()) url = relay::json_text(*v, "url");
  // Only a web address goes to the opener: a file path or another scheme would run locally.
  if (url.empty() || !relay::is_checkout_url(url)) return Notice{std::string(relay::kTeamNoPaymentLink), false};
  (void)open_external(url);
  return Checkout{relay::answer_message(answer->body)
                      .value_or("Opened Stripe checkout in your browser. Your team goes live when the payment "
                                "completes.")};
}

// The shared team data is dropped only after the server accepted the request; a refused or failed
// leave returns earlier and keeps it.
TeamActionOutcome leave_team_job() {
  auto answer = relay::team_api_call("POST", "/v1/team/leave", std::nullopt);
  if (auto no = team_refusal(answer)) return *no;
  relay::forget_team_shared_data();
  return Notice{relay::answer_message(answer->body).value_or("You left the team."), true};
}

// The token is what team_join_token took out of the pasted link, so the request carries the token
// as "code" and not the user's raw text.
TeamActionOutcome join_team_job(const std::string& token) {
  return team_message_or(relay::team_api_call("POST", "/v1/team/join", team_body_text(json::Value{{"code", token}})),
                    "You joined the team.");
}

TeamActionOutcome remove_team_member_job(const std::string& email) {
  auto answer = relay::team_api_call("POST", "/v1/team/remove", team_body_text(json::Value{{"email", email}}));
  if (auto no = team_refusal(answer)) return *no;
  return Notice{fmt::format("Removed {}. Their seat is free again.", email), true};
}

// Called every frame, so the checks must make repeats cheap and harmless. The slot is tested
// besides the flag because an action's success can clear fetch_started while an older read is
// still running; the new read then waits until that slot is emptied.
void start_team_fetch(TeamPageState& state) {
  if (state.fetch_started || state.fetch_slot) return;
  // Returning before the flag is set means that a later sign-in starts the read without any other
  // reset.
  if (!settings::signed_in_email()) return;
  state.fetch_started = true;
  auto [tx, rx] = core::unbounded_channel<TeamFetchMessage>();
  // The receiver is stored before the thread starts, and the thread gets only the sender, so it
  // holds no reference to the page's state.
  state.fetch_slot = std::move(rx);
  const auto started = core::spawn_named("team-fetch", [tx = std::move(tx)]() mutable {
    std::optional<TeamFetchMessage> out;
    try {
      out.emplace(fetch_team_job());
    } catch (...) {
      out.emplace(std::string(relay::kTeamNoAnswer));
    }
    (void)tx.send(std::move(*out));
    wake_window();
  });
  // fetch_started stays true after a failed start, so the page doesn't try to start a thread every
  // frame. The error is shown until "Try again" clears both fields.
  if (!started) state.fetch_slot.reset(), state.load_error = std::string(relay::kAccountJobStartFailed);
}

// The return value says whether the action was accepted. When the thread can't be started the
// result is still true, and the failure reaches the user as a notice. The old notice goes only
// after the in-flight check, so a refused call leaves the page as it was.
bool start_team_action(TeamPageState& state, TeamJob job) {
  if (state.action_slot) return false;
  state.notice.reset();
  auto [tx, rx] = core::unbounded_channel<TeamActionOutcome>();
  state.action_slot = std::move(rx);
  const auto started = core::spawn_named(
      "team-action", [tx = std::move(tx), job = std::move(job)]() mutable { run_team_action_job(std::move(tx), std::move(job)); });
  if (!started) {
    state.action_slot.reset();
    state.notice = std::string(relay::kAccountJobStartFailed);
    state.notice_ok = false;
  }
  return true;
}

// An empty channel changes nothing and the slot stays for the next frame. A failed read sets
// load_error but keeps an earlier info, so a page that already has a record goes on showing it.
void take_team_fetch(TeamPageState& s) {
  if (s.fetch_slot) {
    auto got = s.fetch_slot->try_recv();
    if (got) {
      s.fetch_slot.reset();
      if (auto* info = std::get_if<TeamInfo>(&*got)) {
        // Seeds the stepper from the paid seats only when no edit exists, so a read that arrives
        // while the admin is changing the count doesn't overwrite the choice.
        if (info->team && !s.seats_edit) s.seats_edit = info->team->seats;
        s.info = std::move(*info);
        s.load_error.reset();
      } else {
        s.load_error = std::get<std::string>(std::move(*got));
      }
    } else if (got.error() == core::TryRecvError::Disconnected) {
      // Disconnected means that the sender went away without a message. Without this branch the
      // slot would stay occupied and start_team_fetch would never read again.
      s.fetch_slot.reset();
      s.load_error = std::string(relay::kTeamNoAnswer);
    }
  }
}

// Applies the fetch first and the action second. A successful action clears fetch_started,
// seats_edit and the confirmations after the older record was stored, so the next read starts from
// a clean slate.
void take_team_outcomes(SettingsView& view) {
  TeamPageState& s = view.team_page;
  take_team_fetch(s);
  if (s.action_slot) {
    auto got = s.action_slot->try_recv();
    std::optional<TeamActionOutcome> outcome;
    if (got) outcome = std::move(*got);
    else if (got.error() == core::TryRecvError::Disconnected) outcome = Notice{std::string(relay::kTeamNoAnswer), false};
    if (outcome) {
      // The slot is emptied before the outcome is applied, which frees the buttons drawn later in
      // this same frame.
      s.action_slot.reset();
      if (auto* link = std::get_if<InviteLink>(&*outcome)) {
        s.new_invite_url = std::move(link->url);
        s.new_invite_expires_at = link->expires_at;
        // Asks for a new read, since the record's invite state and expiry have changed. The edited
        // seat count and the armed confirmations stay, as a new link has no bearing on them.
        s.fetch_started = false;
        s.notice = "New invite link ready \u2014 copy it now; the previous link has stopped working.";
        s.notice_ok = true;
      } else if (auto* checkout = std::get_if<Checkout>(&*outcome)) {
        s.notice = std::move(checkout->text);
        s.notice_ok = true;
      } else {
        auto& n = std::get<Notice>(*outcome);
        // Only a success resets the page. After a failure the seat edit and the armed Leave or
        // Remove button remain, so the user can try again without repeating the first click.
        if (n.ok) {
          relay::set_team_shared_etag(std::nullopt);
          relay::note_team_shared_refresh(std::nullopt);
          s.fetch_started = false;
          s.seats_edit.reset();
          s.confirm_leave = false;
          s.confirm_remove.reset();
          // A team change can alter the account record too, so that is marked as not loaded along
          // with the team's.
          view.account_loaded = false;
          view.account_error.reset();
        }
        s.notice = std::move(n.text);
        s.notice_ok = n.ok;
      }
    }
  }
  // A timed repaint while work is pending, so results and lost senders are noticed even in a frame
  // that no wake caused.
  if (s.fetch_slot || s.action_slot) ui::request_repaint_after(std::chrono::milliseconds(250));
}

// Maps the relay's status word to the badge. Only "active" is highlighted, and a word not listed
// gives "Unknown". The texts are literals, so the returned view stays valid.
TeamStatusLabel team_status_label(std::string_view status) {
  if (status == "active") return {"Active", true};
  if (status == "pending") return {"Waiting for payment", false};
  if (status == "past_due") return {"Payment due", false};
  if (status == "canceled") return {"Canceled", false};
  return {"Unknown", false};
}

namespace {
// Saturates on overflow: factors of different signs give INT64_MIN, others INT64_MAX. Signed
// overflow would be undefined, and the seat counts and prices come from the server's offer.
std::int64_t team_mul(std::int64_t a, std::int64_t b) {
  std::int64_t out;
  if (__builtin_mul_overflow(a, b, &out)) return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
  return out;
}
}  // namespace

// The per-seat price is a monthly one in both plans; yearly multiplies the total by 12. With 5
// seats at $20, monthly totals 100 a month and yearly 5 × 20 × 12 = 1200 a year. The credits are
// per month in either case.
std::string team_price_text(std::int64_t seats, bool annual, const relay::TeamOffer& offer) {
  const relay::TeamPrice& p = annual ? offer.yearly : offer.monthly;
  const std::string total = annual ? "$" + relay::format_credit_amount(team_mul(team_mul(seats, p.usd_per_seat_month), 12)) + " a year"
                                   : "$" + relay::format_credit_amount(team_mul(seats, p.usd_per_seat_month)) + " a month";
  return fmt::format("{} seats \u00d7 ${} a month = {} \u00b7 {} credits a month for the team", seats,
                     p.usd_per_seat_month, total, relay::format_credit_amount(team_mul(seats, p.credits_per_seat_month)));
}

std::string team_credits_description(const relay::TeamPool& pool) {
  std::string out = "of " + relay::format_credit_amount(pool.credits_allotment) + " this month";
  // The reset date and the add-on part are each left out when their value is below 1, so a zero
  // reset time doesn't show as a date.
  if (pool.credits_reset_at >= 1) out += " \u00b7 resets " + relay::format_calendar_date(pool.credits_reset_at);
  if (pool.personal_remaining >= 1)
    out += " \u00b7 " + relay::format_credit_amount(pool.personal_remaining) + " add-on credits";
  return out;
}

std::string elide_middle(std::string_view text, ui::FontId font, float width) {
  if (ui::text_width(text, font) <= width) return std::string(text);
  // Character starts, so a cut never splits one.
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size();) {
    starts.push_back(i);
    // A step is at least one byte, so the loop advances even if the decoder reports a length of
    // zero.
    i += std::max<std::size_t>(1, core::decode_utf8_char(text, i).length);
  }
  const std::size_t n = starts.size();
  // Fewer than 9 characters that don't fit give a bare ellipsis, because the loop below keeps at
  // least 8 of them and always drops at least one.
  if (n < 9) return "\u2026";
  auto prefix = [&](std::size_t k) { return text.substr(0, k < n ? starts[k] : text.size()); };
  auto suffix = [&](std::size_t k) { return text.substr(k == 0 ? text.size() : starts[n - k]); };
  std::string candidate;
  // Tries the longest cut first and drops one character at a time, measuring each, so the first
  // that fits is the longest. With 12 characters the first try keeps 11, 5 in front and 6 behind;
  // the last keeps 4 and 4.
  for (std::size_t kept = n - 1; kept >= 8; --kept) {
    const std::size_t h = kept / 2;
    candidate.assign(prefix(h));
    candidate += "\u2026";
    candidate += suffix(kept - h);
    if (ui::text_width(candidate, font) <= width) return candidate;
  }
  return "\u2026";
}

// The lower bound keeps a seat for every member. With 7 members, a minimum of 3, a maximum of 50
// and an edit of 2, the result is 7 to 50 with the value 7.
SeatBounds admin_seat_bounds(const relay::TeamDetails& team, const relay::TeamOffer& offer,
                             std::optional<std::int64_t> seats_edit) {
  SeatBounds b;
  b.lower = std::max(std::int64_t(team.members.size()), offer.min_seats);
  // Raised to at least the lower bound, since std::clamp is undefined when its bounds cross. With
  // 7 members and a maximum of 5, both bounds are 7.
  b.upper = std::max(b.lower, offer.max_seats);
  b.value = std::clamp(seats_edit.value_or(team.seats), b.lower, b.upper);
  return b;
}

namespace {

// The row fills from the right, so adding "+" first puts it at the right edge and the screen reads
// minus, count, plus. The count is drawn after the plus click and before the minus click. The
// caller decides the limits through the two flags.
void team_seat_stepper(ui::RightToLeftRow& row, std::int64_t& value, bool minus_on, bool plus_on) {
  if (row_button(row, "+", plus_on).clicked) ++value;
  row_value(row, std::to_string(value), ui::bold_font(13), C::primary_text());
  if (row_button(row, "\u2212", minus_on).clicked) --value;
}

void team_create_form(TeamPageState& s, const relay::TeamOffer& offer) {
  const bool busy = s.action_slot.has_value();
  ImGui::PushID("team_create");
  settings_control_row("Billing",
                       fmt::format("${} a seat a month, or ${} a seat a month billed yearly. At least {} seats.",
                                   offer.monthly.usd_per_seat_month, offer.yearly.usd_per_seat_month, offer.min_seats),
                       200, [&](ui::RightToLeftRow& row) {
                         row.place({200, kSettingsInteractHeight});
                         const std::string_view options[] = {"Monthly", "Yearly"};
                         if (auto pick = settings_choice("team_billing", options, s.annual ? 1 : 0)) s.annual = *pick == 1;
                       });
  settings_control_row("Team name", "Shown to everyone you invite.", 240, [&](ui::RightToLeftRow& row) {
    row.place({220, kSettingsInteractHeight});
    (void)focus_text_field("team_name", s.new_team_name, "My team", false, false, 220);
  });
  // Keeps the bounds in order for both clamps even if the offer's maximum is below its minimum.
  const std::int64_t hi = std::max(offer.min_seats, offer.max_seats);
  std::int64_t seats = std::clamp(s.create_seats, offer.min_seats, hi);
  settings_control_row("Seats", team_price_text(seats, s.annual, offer), 150, [&](ui::RightToLeftRow& row) {
    team_seat_stepper(row, seats, offer.min_seats < seats, seats < offer.max_seats);
  });
  // The clamped count is stored every frame, so a value outside the offer never reaches the
  // payment request below.
  s.create_seats = std::clamp(seats, offer.min_seats, hi);
  page_gap(10);
  // The name, seats and period are copied into the job, because the user can go on editing the
  // fields while the request runs.
  if (settings_button("Continue to payment", !busy, 170, 30).clicked)
    start_team_action(s, [name = s.new_team_name, seats = s.create_seats, annual = s.annual] {
      return create_team_job(name, seats, annual);
    });
  page_gap(10);
  ImGui::PopID();
}

void team_join_row(TeamPageState& s) {
  const bool busy = s.action_slot.has_value();
  settings_control_row("Invite link", "Paste the link your team's admin sent you.", 320, [&](ui::RightToLeftRow& row) {
    // Parsed every frame, so Join lights up as soon as the text holds a usable token.
    const auto token = relay::team_join_token(s.join_link_text);
    if (row_button(row, "Join", token && !busy, 70, 30).clicked && token) {
      start_team_action(s, [t = *token] { return join_team_job(t); });
      // The field is emptied at once and not on success; the job already owns its copy of the
      // token.
      s.join_link_text.clear();
    }
    row.place({230, kSettingsInteractHeight});
    (void)focus_text_field("team_join", s.join_link_text, "https://\u2026/team/join#\u2026", false, false, 230);
  });
}

void team_status_rows(const relay::TeamDetails& t) {
  settings_control_row("Status", "", 180, [&](ui::RightToLeftRow& row) {
    const TeamStatusLabel l = team_status_label(t.status);
    row.place({ui::text_width(l.text, ui::proportional_font(11)) + 16, 20});
    settings_badge(l.text, l.highlighted);
  });
  settings_control_row("Seats",
                       fmt::format("{} of {} paid seats in use \u00b7 billed {}", t.seats_used, t.seats,
                                   t.period == "yearly" ? "yearly" : "monthly"),
                       180, [&](ui::RightToLeftRow& row) { row_value(row, std::to_string(t.seats), ui::proportional_font(13), C::primary_text()); });
  if (t.pool)
    settings_control_row("Team credits", team_credits_description(*t.pool), 180, [&](ui::RightToLeftRow& row) {
      row_value(row, relay::format_credit_amount(t.pool->credits_remaining), ui::bold_font(13), C::primary_text());
    });
}

// A freshly made link exists only in new_invite_url; the record tells just that a link is live and
// until when. The fresh one therefore decides the text first, and a link known only from the
// record can't be copied, only replaced or revoked.
void team_invite_rows(TeamPageState& s, const relay::TeamDetails& t) {
  const bool busy = s.action_slot.has_value();
  std::string description;
  if (s.new_invite_url)
    description = "Anyone with this link can join until " + relay::format_calendar_date(s.new_invite_expires_at) + ".";
  else if (t.invite_active)
    description = "A link is live until " + relay::format_calendar_date(t.invite_expires_at) +
                  ". Make a new one to copy it \u2014 the old one stops working.";
  else
    description = "Make a link and send it to your team. It joins them into a free seat.";
  settings_control_row("Invite people", description, 200, [&](ui::RightToLeftRow& row) {
    if (t.invite_active || s.new_invite_url)
      if (row_button(row, "Revoke", !busy).clicked) {
        // Forgotten at the click, before the server answers, so the link and its Copy button are
        // gone from this frame on.
        s.new_invite_url.reset();
        start_team_action(s, revoke_team_invite_job);
      }
    if (row_button(row, "New link", team_active_or_past_due(t) && !busy, 90, 30).clicked)
      start_team_action(s, create_team_invite_job);
  });
  if (!s.new_invite_url) return;
  page_gap(8);
  const ui::FontId font = ui::proportional_font(11.5f);
  // Leaves 70 for the Copy button beside the text but never goes below 80. Only the shown text is
  // shortened; Copy uses the full url.
  const std::string shown = elide_middle(*s.new_invite_url, font, std::max(ImGui::GetContentRegionAvail().x - 70, 80.0f));
  painted_label(shown, font, C::primary_text());
  ImGui::SameLine();
  if (settings_button("Copy", true, 0, 0).clicked) {
    ImGui::SetClipboardText(s.new_invite_url->c_str());
    s.notice = "Invite link copied.";
    s.notice_ok = true;
  }
  page_gap(8);
}

void team_admin_seats_row(TeamPageState& s, const relay::TeamDetails& t, const relay::TeamOffer& offer) {
  const bool busy = s.action_slot.has_value();
  const SeatBounds b = admin_seat_bounds(t, offer, s.seats_edit);
  std::int64_t value = b.value;
  ImGui::PushID("team_admin_seats");
  settings_control_row(
      "Paid seats",
      fmt::format("At least {}. Adding seats charges the prorated amount now; removing them credits your next invoice.",
                  b.lower),
      230, [&](ui::RightToLeftRow& row) {
        // Update is drawn before the stepper, so it sends the count the admin saw. It is off when
        // that count equals the paid seats, which would change nothing.
        if (row_button(row, "Update", team_active_or_past_due(t) && value != t.seats && !busy, 80, 30).clicked)
          start_team_action(s, [v = value] { return update_team_seats_job(v); });
        team_seat_stepper(row, value, b.lower < value, value < offer.max_seats);
      });
  ImGui::PopID();
  // Stores only a real step. A value that was merely clamped isn't written back, so seats_edit
  // keeps what the admin chose.
  if (value != b.value) s.seats_edit = value;
}

void team_leave_row(TeamPageState& s) {
  const bool busy = s.action_slot.has_value();
  settings_control_row("Leave", "Your turns go back to your own plan from the next one.", 200,
                       [&](ui::RightToLeftRow& row) {
                         if (row_button(row, s.confirm_leave ? "Click again to leave" : "Leave team", !busy).clicked) {
                           // The first click only arms the button and the second starts the
                           // request. A successful action clears the flag in take_team_outcomes.
                           if (!s.confirm_leave) s.confirm_leave = true;
                           else start_team_action(s, leave_team_job);
                         }
                       });
}

}  // namespace

void team_members_list(TeamPageState& s, const relay::TeamDetails& t, bool can_remove) {
  settings_section_heading("Members");
  const bool busy = s.action_slot.has_value();
  // The clicked member is remembered and the action starts after the loop, so every row of this
  // frame is drawn with the same busy state.
  std::optional<std::string> remove;
  for (std::size_t i = 0; i < t.members.size(); ++i) {
    const relay::TeamMember& m = t.members[i];
    ImGui::PushID(int(i));
    settings_control_row(m.email, m.is_admin ? "Admin \u00b7 pays for the team" : "Member", 220,
                         [&](ui::RightToLeftRow& row) {
                           if (m.is_admin || !can_remove) return;
                           // One address is armed at a time, so clicking Remove on another member
                           // disarms the first.
                           const bool armed = s.confirm_remove == m.email;
                           if (row_button(row, armed ? "Click again to remove" : "Remove", !busy).clicked) {
                             if (armed) remove = m.email;
                             else s.confirm_remove = m.email;
                           }
                         });
    ImGui::PopID();
  }
  page_gap(2);
  if (remove && !s.action_slot) start_team_action(s, [e = *remove] { return remove_team_member_job(e); });
}

void team_page(SettingsView& view) {
  TeamPageState& s = view.team_page;
  settings_page_header("Team",
                       "A Business team shares one pool of credits and one invoice. The admin invites people with a "
                       "link and chooses how many seats to pay for.");
  // Must run before anything reads notice, info or the slots, so a result appears in the frame
  // that receives it.
  take_team_outcomes(view);
  if (s.notice) {
    page_label(*s.notice, ui::proportional_font(11.5f), s.notice_ok ? C::accent() : team_error_red(),
          ImGui::GetContentRegionAvail().x);
    page_gap(8);
  }
  if (!s.info) {
    if (s.load_error) {
      page_label(*s.load_error, ui::proportional_font(11.5f), team_error_red(), ImGui::GetContentRegionAvail().x);
      page_gap(6);
      if (settings_button("Try again", true, 0, 0).clicked) {
        // The button starts no read itself. Clearing the flag lets the next start_team_fetch do
        // so, and until then the page shows the loading line.
        s.fetch_started = false;
        s.load_error.reset();
      }
    } else if (view.account_email) {
      team_hint_line("Loading your team\u2026");
    } else {
      team_hint_line("Sign in (Settings \u2192 Account) to start or join a team.");
    }
    return;
  }
  // A copy: an outcome taken below may replace the record.
  const TeamInfo info = *s.info;
  if (!info.enabled) {
    team_hint_line("Business seats aren't available yet.");
    return;
  }
  // Starting a team needs an offer with prices and limits; joining doesn't, so its row appears
  // either way.
  if (!info.team) {
    if (info.offer) {
      settings_section_heading("Start a Business team");
      team_create_form(s, *info.offer);
      page_gap(2);
    }
    settings_section_heading("Join a team");
    team_join_row(s);
    page_gap(2);
    return;
  }
  const relay::TeamDetails& t = *info.team;
  settings_section_heading(t.name);
  team_status_rows(t);
  page_gap(2);
  if (t.is_admin) {
    settings_section_heading("Invite link");
    team_invite_rows(s, t);
    page_gap(2);
    if (info.offer) {
      settings_section_heading("Seats");
      team_admin_seats_row(s, t, *info.offer);
      page_gap(2);
    }
    // The admin may remove members only while the team is active or past due; the member view
    // further down passes false and so draws no Remove button.
    team_members_list(s, t, team_active_or_past_due(t));
    team_shared_section(s);
    return;
  }
  team_hint_line(fmt::format(
      "Your turns use the team's credits, and {} manages billing. Your own plan isn't used while you're on the team.",
      t.admin));
  team_members_list(s, t, false);
  team_shared_section(s);
  settings_section_heading("Leave the team");
  team_leave_row(s);
  page_gap(2);
}

}  // namespace drav::app
