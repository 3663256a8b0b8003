#pragma once
// The conversation most recently opened or left in a pane, kept in the account folder.
#include <filesystem>
#include <optional>

namespace drav::agent {

void save_last_conversation(const std::filesystem::path& path);
std::optional<std::filesystem::path> load_last_conversation();
void clear_last_conversation();
// The cached last conversation, loaded on first use.
std::optional<std::filesystem::path> last_conversation();

namespace testing {
void reset_last_conversation_cache();
}

}  // namespace drav::agent
