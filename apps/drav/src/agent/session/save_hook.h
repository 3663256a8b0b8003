#pragma once
// The save hook's pieces that other code reuses: the record a save writes and its hash.
#include <cstdint>
#include <string>
#include <string_view>

#include "agent/convo/saved_conversation.h"

namespace drav::agent {

struct AgentSession;

// The record a save of the session writes, with the settled owner and the save time.
SavedConversation conversation_snapshot(const AgentSession& s, const std::string& owner, std::uint64_t now_secs);
// SipHash-1-3, both keys zero.
std::uint64_t fingerprint_bytes(std::string_view bytes);

inline constexpr const char* kAccountChangedNotice =
    "\xE2\x9A\xA0 This conversation is no longer being saved: the signed-in account changed since it started. Use "
    "\xE2\x8B\xAF \xE2\x96\xB8 Export conversation to keep it, or sign back in to the account that started it.";

}  // namespace drav::agent
