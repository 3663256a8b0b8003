#pragma once
// Hook slots through which the subsystems that own per-account state take part in
// sign-in, sign-out and the first data-root lookup. An empty slot does nothing.
#include <cstddef>
#include <filesystem>
#include <functional>

namespace drav::settings {

// The steps of reset_account_caches, in the order they run.
enum class AccountResetStep : std::size_t {
  AccountFigures,    // credits, personal credits, label, three of the four limits
  UsageRows,         // cached thirty-day usage
  RefreshTimes,      // last account refresh, then last billing/usage refresh
  DisplayNames,      // composed display name, then display_name
  TelegramCaches,    // links cache, then state cache
  EmailResultsFlag,  // back to unknown
  TeamSharedMirror,  // items, etag, refresh time
  ConfigFilesSeen,   // mark_config_files_seen
  ConnectorFetch,    // registry etag and last refresh, so the next fetch is unconditional
};
inline constexpr std::size_t kAccountResetStepCount = 9;

void set_account_reset_hook(AccountResetStep step, std::function<void()> hook);

// Conversation sync: woken after sign-in, told about sign-out.
void set_wake_convo_sync_hook(std::function<void()> hook);
void set_convo_sync_sign_out_hook(std::function<void()> hook);
void wake_convo_sync();
void notify_convo_sync_sign_out();

// Conversation store: its listing cache is emptied when the account key changes.
void set_conversation_list_invalidator(std::function<void()> hook);
void invalidate_conversation_list_cache();

// The move of conversations saved in older layouts, run once on the first data-root lookup
// after the legacy data carry-over. The conversation store installs it at start-up.
using FolderHook = std::function<void(const std::filesystem::path&)>;
void set_conversation_migration(FolderHook hook);
void migrate_conversations_to_account(const std::filesystem::path& root);

// Runs the installed reset hooks in step order; a hook that throws is skipped.
void run_account_reset_hooks();

}  // namespace drav::settings
