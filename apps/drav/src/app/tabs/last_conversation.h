#pragma once
// Conversations saved while signed out, and the offer to adopt them into the account.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent/convo/saved_conversation.h"
#include "agent/saved/last_conversation.h"

namespace drav::app {

std::filesystem::path signed_out_conversations_dir();
std::uint64_t signed_out_conversation_count();

using AdoptedFile = agent::AdoptedFile;
std::vector<AdoptedFile> read_adopted_list();

enum class AdoptionKind : std::uint8_t { Waiting, Adopted };
struct AdoptionOffer {
  AdoptionKind kind = AdoptionKind::Waiting;
  std::uint64_t count = 0;
  friend bool operator==(const AdoptionOffer&, const AdoptionOffer&) = default;
};
// Fills `slot` with an offer, or returns the message for the window notice.
std::optional<std::string> adopt_signed_out_conversations(std::optional<AdoptionOffer>& slot);

void forget_cached_conversations_dir();

// The last conversation's file store is the agent's.
using agent::clear_last_conversation;
using agent::last_conversation;
using agent::load_last_conversation;
using agent::save_last_conversation;
namespace testing {
using agent::testing::reset_last_conversation_cache;
}

}  // namespace drav::app
