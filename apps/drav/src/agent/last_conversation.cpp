/*
 * Remembers one conversation file per account folder, as a path in a small text file, with a
 * process-wide copy behind a mutex. Saving and clearing touch the disk first and the copy second;
 * reading goes to the disk only until the copy has been filled.
 */
#include "agent/last_conversation.h"

#include <mutex>
#include <system_error>

#include "agent/conversation_file.h"
#include "agent/conversation_store.h"
#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/utf8.h"
#include "settings/data_dirs.h"

namespace drav::agent {

namespace fs = std::filesystem;

namespace {

// loaded with an empty value means "known to be none", which is a full answer and stops further
// disk reads.
struct Cache {
  std::mutex lock;
  bool loaded = false;
  std::optional<fs::path> value;
};
Cache& cache() {
  static Cache c;
  return c;
}

std::string_view trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(b, e - b + 1);
}

fs::path last_conversation_file() { return settings::account_dir() / "last_conversation"; }

}  // namespace

void save_last_conversation(const fs::path& path) {
  auto target = last_conversation_file();
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  core::replace_file_or_log(target, core::from_utf8_lossy(path.native()));
  std::lock_guard g(cache().lock);
  cache().loaded = true;
  cache().value = path;
}

std::optional<fs::path> load_last_conversation() {
  auto text = core::read_whole_file(last_conversation_file());
  if (!text) return std::nullopt;
  auto trimmed = trim(*text);
  if (trimmed.empty()) return std::nullopt;
  fs::path path{std::string(trimmed)};
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  auto record = load_conversation_file(path);
  if (!record) return std::nullopt;
  // A record without an owner_uid is accepted under whichever account is current; one that names
  // an owner must match the current key exactly.
  if (!record->owner_uid.empty() && record->owner_uid != current_account_key_string()) return std::nullopt;
  return path;
}

void clear_last_conversation() {
  std::error_code ec;
  fs::remove(last_conversation_file(), ec);
  std::lock_guard g(cache().lock);
  cache().loaded = true;
  cache().value.reset();
}

std::optional<fs::path> last_conversation() {
  {
    std::lock_guard g(cache().lock);
    if (cache().loaded) return cache().value;
  }
  // File work outside the lock; a racing writer's value wins.
  auto loaded = load_last_conversation();
  std::lock_guard g(cache().lock);
  // Checked again because a save or clear may have run while the lock was free. Storing the disk
  // result regardless would put an older answer over the newer one.
  if (!cache().loaded) {
    cache().loaded = true;
    cache().value = loaded;
  }
  return cache().value;
}

namespace testing {
void reset_last_conversation_cache() {
  std::lock_guard g(cache().lock);
  cache().loaded = false;
  cache().value.reset();
}
}  // namespace testing

}  // namespace drav::agent
