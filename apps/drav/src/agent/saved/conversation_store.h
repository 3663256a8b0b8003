#pragma once
// Conversation files on disk: the one safe loader (setting broken files aside), the writer,
// list entries and the cached listing of the account's folder, the one-time move out of the
// old single folder, and adoption of conversations saved while signed out.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/convo/saved_conversation.h"
#include "drav/core/atomic_file.h"
#include "drav/core/result.h"

namespace drav::agent {

struct ConversationListEntry {
  std::filesystem::path path = {};
  std::string title = {};
  std::string cwd = {};
  std::string last_model = {};
  std::vector<std::string> models = {};
  std::uint32_t tool_calls = 0;
  float context_used = 0;
  std::uint32_t files_changed = 0;
  std::uint32_t lines_added = 0;
  std::uint32_t lines_deleted = 0;
  std::uint32_t commands_run = 0;
  std::chrono::system_clock::time_point time = {};
  std::uint64_t total_ms = 0;
  std::uint32_t tokens = 0;
  std::uint32_t turns = 0;
  ConversationSource source = ConversationSource::App;
};
using ConversationList = std::shared_ptr<const std::vector<ConversationListEntry>>;

// ---- one file ----
// The record in the file, or none. Text that is not JSON is renamed to `<stem>.corrupt`
// (then `.corrupt.1` to `.corrupt.99`) and logged; JSON that does not fit the record stays and
// is logged once per path and size.
std::optional<SavedConversation> load_conversation_file(const std::filesystem::path& path);
// Pretty text through the atomic writer (mode 0600); the outcome is not reported.
// Every write of the store: owner-only, through the target's one reusable temporary, so a kill
// leaves at most one per file and the next write takes it over; older per-write leftovers of
// the same file go too.
[[nodiscard]] core::WriteResult replace_store_file(const std::filesystem::path& path, std::string_view bytes,
                                                   bool no_replace = false);
// Once per start: a killed writer's leftovers in every account's conversation folder.
void sweep_conversation_folders(const std::filesystem::path& root);
void write_conversation_file(const std::filesystem::path& path, const SavedConversation& c);

// ---- listing ----
std::vector<std::string> list_json_file_names(const std::filesystem::path& folder);
std::optional<ConversationListEntry> conversation_list_entry(const std::filesystem::directory_entry& entry);
std::vector<ConversationListEntry> collect_conversation_list_entries(const std::filesystem::path& folder);
// The signed-in account's conversations, newest first (stable for equal times).
std::vector<ConversationListEntry> list_conversations();

// ---- the process-wide cache ----
// The cached list at once; starts a background refresh when stale, never read or 15 s old.
ConversationList conversation_list_snapshot();
void refresh_conversation_list();
void invalidate_conversation_list_cache();
void refresh_conversation_list_now();
// Sync hooks of the save hook: the list is stale; the sync worker may pick the file up.
void mark_conversation_list_changed();
void notify_conversation_saved(const std::filesystem::path& path);
// Installs the invalidator and the migration into the settings' hook slots.
void install_conversation_store_hooks();

// ---- folders ----
std::filesystem::path signed_out_conversations_dir();
// Folder used for a new conversation file: the first free of stem, stem-2, stem-3...: no
// `.json`, `.ckpt` or `.events.jsonl` of that name, and no session of this process holding it.
// The answer is held from then on.
std::filesystem::path free_conversation_path(const std::filesystem::path& folder, const std::string& stem);
// A path a session of this process writes; kept out of free_conversation_path's answers.
void hold_conversation_path(const std::filesystem::path& path);

// ---- the one-time move ----
void migrate_conversations_to_account(const std::filesystem::path& root);
inline constexpr const char* kMigratedFileName = "MIGRATED.txt";

// ---- adoption ----
std::vector<AdoptedFile> read_adopted_files();
// Each file moved goes into `moved` as (old path, new path), so that an open conversation
// can follow its file.
struct AdoptedMove {
  std::filesystem::path from;
  std::filesystem::path to;
};
Result<std::uint64_t> adopt_local_conversations(std::vector<AdoptedMove>* moved = nullptr);
// Moves one signed-out conversation file into the signed-in account as the adoption above
// does, recorded with the others; its new path, or none when it is not such a file or stays.
std::optional<std::filesystem::path> adopt_signed_out_file(const std::filesystem::path& file);
Result<std::uint64_t> move_back_adopted();
// Never replaces an existing destination; across file systems it copies into a new file and
// checks the length. True when the file is at the destination.
bool move_file(const std::filesystem::path& from, const std::filesystem::path& to);
Status copy_dir_recursive(const std::filesystem::path& from, const std::filesystem::path& to);

namespace testing {
// Waits for a running background refresh to end first.
void reset_conversation_store();
// Moves the list's clock on; reset_conversation_store puts it back.
void advance_conversation_list_clock(std::chrono::milliseconds by);
}  // namespace testing

}  // namespace drav::agent
