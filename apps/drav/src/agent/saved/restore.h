#pragma once
// Reopening a saved conversation: the pieces of the restore that tests and neighbours reuse.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "agent/convo/saved_conversation.h"
#include "agent/relay_client/wire/wire_msg.h"

namespace drav::agent {

struct AgentSession;

inline constexpr const char* kExactContextNotice =
    "Restored after Drav stopped unexpectedly \xE2\x80\x94 this run did not finish. Everything up to the last "
    "completed step is here, including the agent's exact context; the final few seconds before the stop are not. "
    "Send a message to pick it up where it left off.";
inline constexpr const char* kRebuiltContextNotice =
    "Resumed from disk \xE2\x80\x94 the agent's context was rebuilt from this transcript. Tool outputs, commands "
    "and diffs are carried across as a summary, not verbatim; ask it to re-read a file or re-run a command if it "
    "needs the exact contents.";
inline constexpr const char* kWorkersNotice =
    "\xE2\x9A\xA0 The workers from the previous session are no longer running \xE2\x80\x94 Drav does not restore "
    "terminal sessions. Their pills are kept, marked as from a previous session; click one to open that worker's "
    "own conversation and continue it there. Auto-approval was not restored \xE2\x80\x94 this conversation asks "
    "before it writes.";

void drop_restore_notices(std::vector<ChatItem>& items);
// Removes empty messages (the leading system one, tool results, calls and images stay);
// `examined` counts every message looked at. Returns the number removed.
std::size_t heal_wire_messages(std::vector<relay::stored::WireMsg>& history, std::size_t& examined);
std::vector<std::string> render_task_lines(const std::vector<TaskEntry>& entries);
void restore_worker_panes(AgentSession& s, const std::vector<SavedWorker>& workers);
std::size_t cut_at_char_boundary(std::string_view text, std::size_t limit);
// The recap messages of a transcript, appended to the history.
void build_recap(const std::vector<ChatItem>& items, std::vector<relay::stored::WireMsg>& history);
std::string tail_clip(std::string_view text);

}  // namespace drav::agent
