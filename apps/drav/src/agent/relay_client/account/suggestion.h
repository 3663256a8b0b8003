#pragma once
// The relay's inline completion of a prompt being typed (POST /v1/suggest).
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "drav/core/channel.h"

namespace drav::relay {

inline constexpr std::chrono::milliseconds kSuggestTimeout{6000};

// The text asked about travels with the answer, so a late answer for older text is told apart.
struct SuggestionReply {
  std::string partial;
  std::optional<std::string> suggestion;  // "" is a proposal too
};

// Blocking; no proposal for any failure. Asks the relay without probing it first.
std::optional<std::string> fetch_suggestion(const std::string& partial, const std::string& cwd,
                                            const std::vector<std::string>& recent,
                                            std::chrono::milliseconds limit = kSuggestTimeout);
// Worker body: sends one reply; nobody listening drops it.
void fetch_suggestion_job(core::Sender<SuggestionReply> tx, std::string partial, std::string cwd,
                          std::vector<std::string> recent, std::chrono::milliseconds limit = kSuggestTimeout);

}  // namespace drav::relay
