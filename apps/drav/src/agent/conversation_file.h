#pragma once
// Reading a saved conversation file far enough to tell whose it is.
#include <filesystem>
#include <optional>
#include <string>

namespace drav::agent {

struct SavedConversationHead {
  std::optional<std::string> title;
  std::string account_key;  // empty when the file records no owner
};

// The parsed head of the file, or none when it cannot be read. A file that does not parse is
// moved into the `corrupt` folder beside it.
std::optional<SavedConversationHead> quarantine_conversation_file(const std::filesystem::path& path);

// The signed-in account's key, empty when signed out.
std::string current_account_key_string();

}  // namespace drav::agent
