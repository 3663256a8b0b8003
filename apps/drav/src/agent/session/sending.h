#pragma once
// The composer's sending path beside the session's own operations.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/context/library_index.h"
#include "agent/session/composer_rules.h"

namespace drav::agent {

struct AgentSession;
class SteeringCell;

inline constexpr std::uint8_t kPlanApprovedStatus = 1;

// The steer text the running turn has not taken yet; the cell is left without it.
std::optional<std::string> take_undelivered_steer(SteeringCell& cell);
// Ends the running turn and merges what waited in front of the box's text; true when the
// plan was approved (it stays approved).
bool interrupt_and_merge(AgentSession& s);
// The folder's usable library prompts: enabled, one per name (the first wins), none named
// like a built-in command.
std::vector<LibraryPromptRow> usable_library_prompts(const std::filesystem::path& folder);
// The same from a library snapshot already taken.
std::vector<LibraryPromptRow> usable_library_prompts(const LibraryItems& items);
// The first user message (not blank after trimming) of each of the first n listed
// conversations, with the conversation's time in Unix seconds; unreadable files are left out.
std::vector<RecentPrompt> recent_conversation_prompts(std::size_t n);
std::vector<SlashEntry> library_slash_entries(const std::vector<LibraryPromptRow>& prompts);

}  // namespace drav::agent
