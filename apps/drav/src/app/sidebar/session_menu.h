#pragma once
// The session menu of a sidebar row and the session details card: the facts they show, the
// actions they report, where the card goes, and their drawing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/sidebar/vertical_tabs.h"
#include "drav/ui/color.h"

namespace drav::app {

// Why a conversation cannot go to the phone, in the order they are checked; Available when
// it can.
enum class HandoffReason : std::uint8_t {
  NotSignedIn,
  LiveOnPhone,
  NoPhoneLinked,
  TermsNotAccepted,
  TurnRunning,
  EmptyConversation,
  Available,
};

// What the check reads beside the session; unknown Telegram states pass.
struct HandoffFacts {
  bool signed_in = false;
  std::optional<bool> phone_linked;
  std::optional<bool> terms_accepted;
};
HandoffReason handoff_availability(const agent::AgentSession& session, const HandoffFacts& facts);
// The facts as the process knows them now: the relay token and the cached Telegram states.
HandoffFacts current_handoff_facts();
// The account page stores what it last learned of the Telegram link here.
void set_cached_telegram_states(std::optional<bool> linked, std::optional<bool> terms_accepted);

// The text under "Continue on my phone…"; none when it can be continued. An absent reason
// (no conversation) reads as an empty conversation.
std::optional<std::string> handoff_reason_text(std::optional<HandoffReason> reason);

struct SessionMenuFacts {
  bool is_last_session = false;
  bool has_conversation = false;
  std::optional<HandoffReason> handoff_state;  // absent for a pane without an agent session
};
SessionMenuFacts session_menu_facts(const App& app, std::uint64_t pane_id, const HandoffFacts& handoff);

struct SessionMenuAction {
  std::uint8_t code = 0;  // 0 nothing, 1 rename, 2 close, 3 details, 4 export, 5 phone, 6 colour
  std::uint64_t pane_id = 0;
  std::optional<ui::Rgba> colour;
  friend bool operator==(const SessionMenuAction&, const SessionMenuAction&) = default;
};

// The i-th of the six tab colours (0-based) in the theme now in force, opaque.
ui::Rgba tab_swatch_colour(std::size_t i);
inline constexpr std::size_t kTabSwatchCount = 6;

const char* close_entry_label(bool is_last_session);

struct SessionMenuState {
  bool open = false;
  std::uint64_t pane_id = 0;
  float x = 0, y = 0;
};
// A request from the sidebar: the same pane closes the open menu, another pane moves it.
void toggle_session_menu(SessionMenuState& state, std::uint64_t pane_id, float x, float y);

// Draws the backdrop and the menu while it is open; a chosen entry or a click on the backdrop
// closes it. Returns the chosen entry (code 0 when none).
SessionMenuAction show_session_menu(SessionMenuState& state, const SessionMenuFacts& facts);

// --- Session details card ---------------------------------------------------------------

struct SessionInfo {
  std::string title;
  std::string started_by;
  std::string directory;
  std::string run_id;
  std::optional<std::string> first_input;
  std::optional<std::string> model;
  std::uint64_t created_at = 0;
  std::uint64_t tokens_in = 0, tokens_out = 0, tokens_cached = 0;
  std::uint64_t commands_run = 0;
  std::uint64_t run_time = 0;
  std::uint32_t turns = 0;
  bool is_agent = false;
  bool busy = false;
  bool needs_you = false;
  friend bool operator==(const SessionInfo&, const SessionInfo&) = default;
};

// `now` in seconds since 1970; `email` of the signed-in account, none when signed out.
SessionInfo build_session_info(const Pane& pane, const std::optional<std::string>& email, std::int64_t now);
// The same with the clock and the signed-in account.
SessionInfo build_session_info(const Pane& pane);

// 0 nothing, 1 close, 2 continue locally, 3 view runs, 4 export, 5 share.
using SessionInfoAction = std::uint8_t;

inline constexpr const char* kPaneTooNarrowNotice = "Pane too narrow for session details";

struct CardPlacement {
  std::optional<pane::Rect> card;  // set when the card shows
  bool notice = false;             // closed because it does not fit a pane wider than 1
};
CardPlacement place_session_card(const pane::Rect& pane_rect, bool is_agent);

struct CardStatus {
  const char* text = "";
  bool check = false;  // a check mark, else a dot
  ui::Rgba colour;
};
CardStatus session_status_chip(const SessionInfo& info);

// "in {} · out {} · cached {} · {} turn{}".
std::string tokens_detail_line(const SessionInfo& info);
// The title's first 80 characters, the first input's first 700 (no ellipsis).
std::string card_title_text(const SessionInfo& info);
std::string card_first_input_text(const std::string& first_input);

// The card in a floating layer of its own at the rectangle; returns the clicked action.
SessionInfoAction show_session_info_card(const SessionInfo& info, const pane::Rect& card);

struct SessionCardState {
  bool open = false;
  std::uint64_t pane_id = 0;
};
// Places and shows the card for one frame; closes it (and sets the notice) when the pane is
// gone or too small. Returns the card's action.
SessionInfoAction run_session_card(App& app, SessionCardState& state);

}  // namespace drav::app
