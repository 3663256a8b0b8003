/*
 * Remembers one conversation path in a small text file of the account folder, with a process-wide
 * copy behind a mutex. Saving and clearing touch the file first and then set the copy, while the
 * first read fills it from the file after checking that the path still leads to a loadable
 * conversation of the current account. Later reads return the copy without repeating those checks.
 */
#include "agent/saved/last_conversation.h"

#include <mutex>
#include <system_error>

#include "agent/saved/conversation_file.h"
#include "agent/saved/conversation_store.h"
#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "settings/data_dirs.h"

namespace drav::agent {

namespace fs = std::filesystem;

namespace {

struct Cache {
  std::mutex lock;
  // True with an empty value means it is known that there is none, so the file is not read again.
  bool loaded = false;
  std::optional<fs::path> value;
};
Cache& last_cache() {
  static Cache c;
  return c;
}

fs::path last_conversation_file() { return settings::account_dir() / "last_conversation"; }

}  // namespace

void save_last_conversation(const fs::path& path) {
  auto target = last_conversation_file();
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  core::replace_file_or_log(target, core::from_utf8_lossy(path.native()));
  std::lock_guard g(last_cache().lock);
  last_cache().loaded = true;
  last_cache().value = path;
}

std::optional<fs::path> load_last_conversation() {
  auto text = core::read_whole_file(last_conversation_file());
  if (!text) return std::nullopt;
  auto trimmed = core::ascii_trim(*text);
  if (trimmed.empty()) return std::nullopt;
  fs::path path{std::string(trimmed)};
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  auto record = load_conversation_file(path);
  if (!record) return std::nullopt;
  // A record with no owner passes for whichever account is current; only a different named owner
  // is turned away.
  if (!record->owner_uid.empty() && record->owner_uid != current_account_key_string()) return std::nullopt;
  return path;
}

void clear_last_conversation() {
  std::error_code ec;
  fs::remove(last_conversation_file(), ec);
  std::lock_guard g(last_cache().lock);
  last_cache().loaded = true;
  last_cache().value.reset();
}

std::optional<fs::path> last_conversation() {
  {
    std::lock_guard g(last_cache().lock);
    if (last_cache().loaded) return last_cache().value;
  }
  // File work outside the lock; a racing writer's value wins.
  auto loaded = load_last_conversation();
  std::lock_guard g(last_cache().lock);
  // A save or clear during the load has already set this, and its result must outlast the older
  // file read.
  if (!last_cache().loaded) {
    last_cache().loaded = true;
    last_cache().value = loaded;
  }
  return last_cache().value;
}

namespace testing {
void reset_last_conversation_cache() {
  std::lock_guard g(last_cache().lock);
  last_cache().loaded = false;
  last_cache().value.reset();
}
}  // namespace testing

}  // namespace drav::agent
