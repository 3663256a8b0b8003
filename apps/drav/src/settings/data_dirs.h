#pragma once
// Where per-user files live: the configuration folder, the data root, the signed-in
// account's folders, and the counts of conversations saved outside the current account.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace drav::core {
class Clock;
}

namespace drav::settings {

// `config` in `drav` under APPDATA, else `.drav` under HOME, USERPROFILE or the current
// folder. Worked out once, and again only when those variables change.
const std::filesystem::path& config_dir();
// The folder for those values (each absent when unset, empty or not valid UTF-8).
std::filesystem::path resolve_config_dir(const std::optional<std::string>& appdata,
                                         const std::optional<std::string>& home,
                                         const std::optional<std::string>& userprofile);

// `drav` under XDG_DATA_HOME or APPDATA, else `.local/share/drav` under HOME, USERPROFILE
// or the current folder. Worked out once, and again only when those variables change.
const std::filesystem::path& user_data_root();
// The same folder for the given values (each absent when unset or empty), with no caching.
std::filesystem::path user_data_root_from(const std::optional<std::string>& xdg_data_home,
                                          const std::optional<std::string>& home,
                                          const std::optional<std::string>& appdata,
                                          const std::optional<std::string>& userprofile);

// Trimmed, fully lower-cased, SHA-256, first 16 hex digits.
std::string account_dir_key(std::string_view email);

std::optional<std::string> current_account_key();
// Whether an account is signed in, without copying its key (for callers on every frame).
bool has_current_account_key();
// Counts changes of the current account key, so what is derived from it is redone only then.
std::uint64_t account_key_changes();
void set_current_account_key(std::optional<std::string> key);
std::optional<std::string> account_key_from_session(const std::filesystem::path& folder);

// The key when it is 16 lowercase hex digits, else "local".
std::string account_folder_name(const std::optional<std::string>& key);

std::filesystem::path account_dir();
// Created when missing; a failure to create it is left for the writer to meet.
std::filesystem::path account_conversations_dir();

struct ConversationFolderCounts {
  std::uint64_t other_conversations = 0;
  std::uint64_t other_accounts = 0;
  std::uint64_t local_conversations = 0;
  std::uint64_t legacy_conversations = 0;
  friend bool operator==(const ConversationFolderCounts&, const ConversationFolderCounts&) = default;
};

ConversationFolderCounts conversation_folder_counts();
std::uint64_t count_json_files(const std::filesystem::path& folder);
void forget_conversation_folder_counts();

// The account's last-opened conversation, filled and read by the empty-pane panel.
struct LastConversation {
  std::string id;
  std::uint8_t flag = 0;
  friend bool operator==(const LastConversation&, const LastConversation&) = default;
};
struct LastConversationCache {
  bool loaded = false;
  std::optional<LastConversation> value;
};
// Runs fn on the cache under its lock; false when the lock is poisoned.
bool with_last_conversation_cache(const std::function<void(LastConversationCache&)>& fn);

// How long a count stays fresh.
inline constexpr std::chrono::seconds kConversationCountsTtl{10};

namespace testing {
void set_counts_clock(const core::Clock* clock);  // null restores the system clock
void reset_account_cells();                   // key not computed, caches empty, no poison
void poison_current_key_cell();
void poison_counts_cache();
}  // namespace testing

}  // namespace drav::settings
