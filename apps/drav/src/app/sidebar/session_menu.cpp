/*
 * Works out what the session menu and the details card show, without drawing anything. For the
 * menu, session_menu_facts finds the pane and combines its state with hand-off facts, partly taken
 * from a process-wide cache behind a mutex. For the card, build_session_info flattens a pane into
 * a SessionInfo, from which the small helpers derive the status, title and first input.
 * place_session_card decides separately whether the card fits beside the pane's content.
 */
#include "app/sidebar/session_menu.h"

#include <algorithm>
#include <mutex>

#include "agent/remote/remote.h"
#include "drav/core/utf8.h"
#include "drav/shell/login_env.h"
#include "settings/session.h"

namespace drav::app {

using ui::Rgba;
using ui::rgb;
using ui::themed;

namespace {

// An empty optional means the answer is not known, which handoff_availability treats differently
// from false. Both values are read and written under mu.
struct TelegramCache {
  std::mutex mu;
  std::optional<bool> linked;
  std::optional<bool> terms;
};
TelegramCache& telegram_cache() {
  static TelegramCache c;
  return c;
}

// The pointer refers into app.tabs, so it must not be kept once the tabs change.
const Tab* first_tab_holding(const App& app, std::uint64_t pane_id) {
  for (const auto& t : app.tabs)
    if (pane_tree_contains(t.root, pane_id)) return &t;
  return nullptr;
}

}  // namespace

// The first matching reason wins, so the order is the priority: a signed-out user with a running
// turn is told to sign in, not to wait.
HandoffReason handoff_availability(const agent::AgentSession& s, const HandoffFacts& f) {
  if (!f.signed_in) return HandoffReason::NotSignedIn;
  if (s.handoff_state || s.on_phone || s.handoff) return HandoffReason::LiveOnPhone;
  // True only when the optional holds false. An unknown state passes, here and for the terms, so
  // missing facts don't block the hand-off.
  if (f.phone_linked == false) return HandoffReason::NoPhoneLinked;
  if (f.terms_accepted == false) return HandoffReason::TermsNotAccepted;
  if (s.turn_running) return HandoffReason::TurnRunning;
  // Both must be empty: a non-zero item count is enough to count as a conversation even with no
  // transcript loaded.
  if (s.transcript.empty() && s.transcript_items == 0) return HandoffReason::EmptyConversation;
  return HandoffReason::Available;
}

HandoffFacts current_handoff_facts() {
  HandoffFacts f;
  f.signed_in = agent::has_relay_token_cached();  // asked every frame: no file read
  auto& c = telegram_cache();
  // One lock covers both copies, so the pair comes from the same update.
  std::lock_guard lock(c.mu);
  f.phone_linked = c.linked;
  f.terms_accepted = c.terms;
  return f;
}

// Replaces both values together; passing an empty optional turns a known state back to unknown.
void set_cached_telegram_states(std::optional<bool> linked, std::optional<bool> terms_accepted) {
  auto& c = telegram_cache();
  std::lock_guard lock(c.mu);
  c.linked = linked;
  c.terms = terms_accepted;
}

std::optional<std::string> handoff_reason_text(std::optional<HandoffReason> reason) {
  // No reason at all is shown as an empty conversation, which covers a pane without an agent. Of
  // the listed reasons only Available yields no text.
  switch (reason.value_or(HandoffReason::EmptyConversation)) {
    case HandoffReason::NotSignedIn:
      return "Sign in first — Drav in the cloud continues the conversation under your account.";
    case HandoffReason::LiveOnPhone: return "Live on your phone — use Take back on the banner to bring it here.";
    case HandoffReason::NoPhoneLinked: return "Link your phone first: Settings ▸ Account ▸ Telegram approvals.";
    case HandoffReason::TermsNotAccepted:
      return "Accept the updated Telegram terms first: Settings ▸ Account ▸ Telegram approvals.";
    case HandoffReason::TurnRunning:
      return "Wait for this turn to finish, or stop it — a running turn can't be handed off.";
    case HandoffReason::EmptyConversation:
      return "Say something first — an empty conversation has nothing to hand off.";
    case HandoffReason::Available: return std::nullopt;
  }
  return std::nullopt;
}

// If no tab holds the pane, the default facts are returned. Without an agent in the pane,
// handoff_state is left unset.
SessionMenuFacts session_menu_facts(const App& app, std::uint64_t pane_id, const HandoffFacts& handoff) {
  SessionMenuFacts f;
  const Tab* tab = first_tab_holding(app, pane_id);
  if (!tab) return f;
  const std::size_t visible = std::size_t(std::count_if(app.tabs.begin(), app.tabs.end(), [](const Tab& t) { return !t.hidden; }));
  // True only for the single pane of the single visible tab. Hidden tabs don't count: one visible
  // and two hidden tabs give visible = 1, and a pane in a hidden tab is not the last session.
  f.is_last_session = !tab->hidden && pane_count(tab->root) == 1 && visible < 2;
  const Pane* p = find_pane(tab->root, pane_id);
  f.has_conversation = p && p->agent;
  if (p && p->agent) f.handoff_state = handoff_availability(*p->agent, handoff);
  return f;
}

Rgba tab_swatch_colour(std::size_t i) {
  static constexpr Rgba dark[kTabSwatchCount] = {rgb(0xC8, 0xC8, 0xC8), rgb(0xCC, 0x50, 0x50), rgb(0x6F, 0xBF, 0x4E),
                                                  rgb(0x46, 0x80, 0xD0), rgb(0x45, 0xC8, 0xA0), rgb(0xA0, 0x55, 0xCC)};
  static constexpr Rgba light[kTabSwatchCount] = {rgb(0x4A, 0x4C, 0x52), rgb(0xB3, 0x24, 0x2F), rgb(0x2F, 0x6B, 0x1C),
                                                   rgb(0x12, 0x57, 0xC9), rgb(0x0F, 0x6B, 0x64), rgb(0x7B, 0x3B, 0xA8)};
  // An index past the end gets the last colour instead of reading outside the tables. The two
  // tables must keep the same order.
  i = std::min(i, kTabSwatchCount - 1);
  return themed(light[i], dark[i]);
}

const char* close_entry_label(bool is_last_session) {
  return is_last_session ? "Close and start a fresh session" : "Close";
}

// A second request for the same pane closes the menu, while one for another pane moves the open
// menu there with a fresh state.
void toggle_session_menu(SessionMenuState& state, std::uint64_t pane_id, float x, float y) {
  if (state.open && state.pane_id == pane_id) {
    state.open = false;
    return;
  }
  state = SessionMenuState{true, pane_id, x, y};
}

// --- Details card ---------------------------------------------------------------------------

SessionInfo build_session_info(const Pane& pane, const std::optional<std::string>& email, std::int64_t now) {
  SessionInfo info;
  info.started_by = email.value_or("Local user");
  info.directory = shell::display_path(pane.cwd.string());
  const std::string pane_run_id = "pane-" + std::to_string(pane.id);
  if (pane.agent) {
    const auto& a = *pane.agent;
    info.is_agent = true;
    info.title = a.conversation_title.value_or("");
    for (const auto& item : a.transcript) {
      // Keeps the earliest user item; later ones don't replace it.
      if (item.from_user && !info.first_input) info.first_input = item.text;
      // Items without usage add neither tokens nor a turn, so turns counts the items that report
      // usage.
      if (!item.usage) continue;
      info.tokens_in += item.usage->input;
      info.tokens_out += item.usage->output;
      info.tokens_cached += item.usage->cached;
      ++info.turns;
    }
    // A missing or empty conversation id falls back to the pane's own, such as "pane-7".
    info.run_id = a.conversation_id && !a.conversation_id->empty() ? *a.conversation_id : pane_run_id;
    info.model = a.auto_picked_model ? *a.auto_picked_model : a.model;
    // Zero or negative starts become 0, as casting a negative value would give a huge unsigned
    // time.
    info.created_at = a.started_at > 0 ? std::uint64_t(a.started_at) : 0;
    info.busy = a.turn_running;
    info.needs_you = a.waits_for_user();
  } else {
    info.title = pane.name.value_or("Terminal session");
    info.run_id = pane_run_id;
    if (!pane.blocks.empty()) info.first_input = pane.blocks.front().command;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(pane.created_at.time_since_epoch()).count();
    info.created_at = secs > 0 ? std::uint64_t(secs) : 0;
    info.commands_run = pane.blocks.size();
    for (const auto& b : pane.blocks) info.busy |= b.state == shell::BlockState::Running;
  }
  // The comparison guards the unsigned subtraction: now 1000 and created 940 give 60, while a
  // clock set back before the creation time gives 0 instead of wrapping.
  info.run_time = now > 0 && std::uint64_t(now) > info.created_at ? std::uint64_t(now) - info.created_at : 0;
  return info;
}

SessionInfo build_session_info(const Pane& pane) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  return build_session_info(pane, settings::signed_in_email(), std::max<std::int64_t>(0, now));
}

// Puts a 310 wide card at the pane's right edge, starting 35 lower for an agent pane. The result
// holds a card, or the flag for a notice, or neither.
CardPlacement place_session_card(const pane::Rect& r, bool is_agent) {
  CardPlacement out;
  float top = r.min_y + (is_agent ? 35.0f : 0.0f);
  // std::clamp requires low <= high, so an inverted rectangle takes the midpoint instead.
  if (r.min_y > r.max_y)
    top = (r.min_y + r.max_y) * 0.5f;
  else
    top = std::clamp(top, r.min_y, r.max_y);
  const pane::Rect card{r.max_x - 310.0f, top, r.max_x, r.max_y};
  // At least 320 must remain beside the card: a pane 700 wide leaves 390 and fits, one 600 wide
  // leaves 290 and doesn't. An agent pane only 30 high clamps top to its bottom edge, which leaves
  // no height and no card.
  if (r.width() - 310.0f >= 320.0f && card.width() > 0.0f && card.height() > 0.0f) {
    out.card = card;
    return out;
  }
  // A pane collapsed to 1 px or less gets no card and no notice.
  out.notice = r.width() > 1.0f;
  return out;
}

CardStatus session_status_chip(const SessionInfo& info) {
  const Rgba green = ui::success_color();
  if (info.is_agent) {
    // Waiting for the user outranks busy, so a running turn that needs approval doesn't read "In
    // progress".
    if (info.needs_you) return {"Needs your approval", false, green};
    if (info.busy) return {"In progress", false, ui::accent_color()};
    return {"Done", true, green};
  }
  if (info.busy) return {"Command running", false, ui::accent_color()};
  return {"Idle", true, green};
}

// The limits of 80 here and 700 below apply to the displayed copy; the SessionInfo keeps the full
// text.
std::string card_title_text(const SessionInfo& info) { return std::string(core::truncate_chars(info.title, 80)); }
std::string card_first_input_text(const std::string& first_input) {
  return std::string(core::truncate_chars(first_input, 700));
}

}  // namespace drav::app
