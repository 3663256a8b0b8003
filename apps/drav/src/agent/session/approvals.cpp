// Approval answers: the kind table, "always allow" and "/always-ask".
#include "agent/around_turn.h"

namespace drav::agent {

namespace {
// The leading space belongs to the text, because always_ask appends this directly to a finished
// sentence.
constexpr std::string_view kAPlusReminder =
    " A\xE2\x81\xBA (autonomous mode) is still on and approves every step \xE2\x80\x94 click A\xE2\x81\xBA by the input "
    "to turn it off.";
}

// The number is an index into the table, so the order of the words must stay in step with the
// numbers tested below, such as 2 for edits and 3 for connectors. A number past the end reads as
// "outside": 9 gives kText[6].
std::string_view approval_kind_text(std::uint8_t kind) {
  static constexpr std::string_view kText[] = {"command", "background", "edit", "connector", "secret", "danger", "outside"};
  return kind < 7 ? kText[kind] : kText[6];
}

std::string_view approval_item_kind(std::uint8_t kind, bool user_server) {
  return kind == 3 && user_server ? std::string_view("mcp_server") : approval_kind_text(kind);
}

// Kinds 3, 4 and 5, and unknown numbers too, fall to "command"; 6 shares the word of an edit.
std::string_view approval_phone_kind(std::uint8_t kind) {
  switch (kind) {
    case 1: return "background_command";
    case 2:
    case 6: return "edit";
    default: return "command";
  }
}

// Turns on auto-approval for the group the kind belongs to and says so in the conversation. Kinds
// 0 and 1 share one switch and 2 has its own.
void permission_kind_label(AgentSession& s, std::uint8_t kind) {
  bool* sw = nullptr;
  std::string_view label;
  if (kind <= 1) {
    sw = &s.auto_approve_commands;
    label = "Commands and background processes";
  } else if (kind == 2) {
    sw = &s.auto_approve_edits;
    label = "File edits";
  }
  // Kinds from 3 up have no switch and leave here unchanged; a switch that is already on leaves
  // too, so the notice is not repeated.
  if (!sw || *sw) return;
  *sw = true;
  s.notice(std::string(label) + " in this conversation will no longer ask for approval. Type /always-ask to be asked again.");
  s.scroll_to_latest = true;
}

void AgentSession::always_ask() {
  // Read before the switches are cleared, since the wording depends on which of them were on.
  const bool edits = auto_approve_edits, commands = auto_approve_commands;
  auto_approve_edits = false;
  auto_approve_commands = false;
  std::string text = edits && commands ? "Drav will ask before file edits and commands again in this conversation."
                     : edits           ? "Drav will ask before file edits again in this conversation."
                     : commands        ? "Drav will ask before commands again in this conversation."
                                       : "This conversation already asks before file edits and commands.";
  // Autonomous mode is left as it is, so the text must not suggest that questions are back while
  // it still approves.
  if (autonomous) text += kAPlusReminder;
  notice(std::move(text));
  scroll_to_latest = true;
}

void approval_kind_label(AgentSession& s, std::string detail, std::uint8_t kind, std::optional<bool> approved,
                         const std::optional<std::string>& mcp_server) {
  // The server name is kept only for kind 3; for other kinds a name passed in is dropped and the
  // item gets an empty one.
  const bool user_server = kind == 3 && mcp_server;
  s.push_item(ChatItem(std::in_place_index<kApproval>,
                       chat::Approval{std::move(detail), std::string(approval_item_kind(kind, user_server)), approved,
                                      std::nullopt, user_server ? *mcp_server : std::string()}));
}

}  // namespace drav::agent
