#pragma once
// What a transcript pass hands back to the pane, and the groups its items are drawn in.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "agent/relay_client/wire/records/word_sets.h"

namespace drav::agent {

// A run of items drawn as one group: tool calls with the empty replies between them.
struct TranscriptGroup {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  bool operator==(const TranscriptGroup&) const = default;
};

// A request to open the pane's text-selection window.
struct SelectTextRequest {
  std::string title, text;
};

// What a transcript pass hands back; the pane acts on it after the scroll area.
struct TranscriptRequests {
  struct Document {
    std::string title, markdown, file;
  };
  struct SettledEdit {
    std::string key;
    std::optional<std::string> text;  // none: drop the rule
  };
  std::optional<SelectTextRequest> select_text;
  std::optional<std::string> answer;
  std::optional<relay::ApprovalReply> approval_decision;
  std::optional<Document> open_document;
  std::optional<SettledEdit> settled_edit;
};

}  // namespace drav::agent
