#pragma once
// The device half of "Delete all my data": saved conversations and what lives beside them.
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/tabs/pane_tree.h"

namespace drav::app {

enum class WipeEntry : std::uint8_t { Companion, Conversation, Keep };
// How the wipe treats a file of this name in the conversation folder.
WipeEntry classify_wipe_entry(std::string_view file_name);

// Removes the account's conversations and their companions, the evicted copies, the MCP task
// records and the support logs. Returns the number of conversation files removed; never fails.
std::uint64_t delete_local_data();

// The pane no longer points at saved conversation files.
void forget_pane_conversation_files(pane::Pane& pane);
// The frame step: one wipe per raised request, then every pane of every tab forgets its files.
void run_local_wipe_request(bool& request, std::vector<Tab>& tabs);

}  // namespace drav::app
