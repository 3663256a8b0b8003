#pragma once
// What the plan side panel holds: the conversation's plan or a document opened beside it.
#include <cstdint>
#include <optional>
#include <string>

namespace drav::agent {

// Plan status: 0 awaiting approval, 1 in progress, 2 completed (every held document), 3 abandoned.
struct SidePanelItem {
  std::string title = {};
  std::string markdown = {};
  std::string prompt = {};  // empty for documents
  std::optional<std::string> file = {};
  bool edited = false;  // the user changed the markdown of an item without a file
  std::uint8_t status = 0;
  bool operator==(const SidePanelItem&) const = default;
};

// Replaces whatever the slot holds with the document.
void hold_document(std::optional<SidePanelItem>& slot, std::string title, std::string markdown, std::string file);

}  // namespace drav::agent
