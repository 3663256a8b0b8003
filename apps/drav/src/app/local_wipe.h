#pragma once
// The device half of "Delete all my data": saved conversations and what lives beside them.
#include <cstdint>
#include <string_view>

namespace drav::app {

enum class WipeEntry : std::uint8_t { Companion, Conversation, Keep };
// How the wipe treats a file of this name in the conversation folder.
WipeEntry classify_wipe_entry(std::string_view file_name);

// Removes the account's conversations and their companions, the evicted copies, the MCP task
// records and the support logs. Returns the number of conversation files removed; never fails.
std::uint64_t delete_local_data();

}  // namespace drav::app
