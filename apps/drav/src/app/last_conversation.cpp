/*
 * Remembers the last conversation's path in a file under the account's directory and in a
 * mutex-guarded cache, and counts the conversations saved while signed out. Saving and clearing
 * touch the file first and then the cache. Reading goes to the file only while the cache is not
 * loaded, and accepts the stored path only after checking the file it names and the account it
 * belongs to.
 */
#include "app/last_conversation.h"

#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "agent/conversation_file.h"
#include "drav/core/atomic_file.h"
#include "drav/core/json/record.h"
#include "drav/core/utf8.h"
#include "settings/data_dirs.h"

namespace drav::app {

namespace fs = std::filesystem;

const json::TypeDesc& json_desc(json::Tag<AdoptedFile>) {
  static const json::TypeDesc d =
      json::record<AdoptedFile>("AdoptedFile").field<&AdoptedFile::from>("from").field<&AdoptedFile::to>("to").done();
  return d;
}

namespace {

struct Cache {
  std::mutex lock;
  // True once the answer is known, even when the answer is that there is no conversation; an empty
  // value alone could not tell that from a file not read yet.
  bool loaded = false;
  std::optional<fs::path> value;
};
Cache& cache() {
  static Cache c;
  return c;
}

std::optional<std::string> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return buf.str();
}

std::string_view trim(std::string_view s) {
  auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(b, e - b + 1);
}

fs::path last_conversation_file() { return settings::account_dir() / "last_conversation"; }

}  // namespace

fs::path signed_out_conversations_dir() {
  return settings::user_data_root() / "accounts" / "local" / "conversations";
}

std::uint64_t signed_out_conversation_count() {
  // Without an account the signed-out folder is already the active history, so nothing in it waits
  // to be adopted.
  if (!settings::current_account_key()) return 0;
  return settings::count_json_files(signed_out_conversations_dir());
}

std::vector<AdoptedFile> read_adopted_list() {
  auto text = read_file(settings::account_dir() / "adopted_from_local.json");
  if (!text) return {};
  auto list = json::from_json<std::vector<AdoptedFile>>(*text);
  if (!list) return {};
  return std::move(*list);
}

std::optional<std::string> adopt_signed_out_conversations(std::optional<AdoptionOffer>& slot) {
  if (!settings::current_account_key())
    return std::string("Sign in first — signed-out conversations are already your active history.");
  // The cached folder counts are forgotten before the count below is taken, so the order of these
  // two lines matters.
  forget_cached_conversations_dir();
  auto waiting = signed_out_conversation_count();
  auto adopted = read_adopted_list().size();
  // Waiting files win over earlier adoptions: 3 waiting and 5 adopted give a Waiting offer of 3,
  // while 0 and 5 give an Adopted offer of 5.
  if (waiting > 0)
    slot = AdoptionOffer{AdoptionKind::Waiting, waiting};
  else if (adopted > 0)
    slot = AdoptionOffer{AdoptionKind::Adopted, adopted};
  else
    return std::string("No conversations were saved while you were signed out.");
  return std::nullopt;
}

void forget_cached_conversations_dir() { settings::forget_conversation_folder_counts(); }

void save_last_conversation(const fs::path& path) {
  auto target = last_conversation_file();
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  (void)core::replace_file_atomically(target, core::from_utf8_lossy(path.native()));
  // The outcome of the write is ignored, so this process goes on with the new path even when it
  // could not be stored.
  std::lock_guard g(cache().lock);
  cache().loaded = true;
  cache().value = path;
}

std::optional<fs::path> load_last_conversation() {
  auto text = read_file(last_conversation_file());
  if (!text) return std::nullopt;
  auto trimmed = trim(*text);
  if (trimmed.empty()) return std::nullopt;
  fs::path path{std::string(trimmed)};
  std::error_code ec;
  // The remembered file may be gone by now; the error code overload turns a failed lookup into no
  // conversation instead of an exception.
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  auto head = agent::quarantine_conversation_file(path);
  if (!head) return std::nullopt;
  // A conversation without an account key is accepted under whichever account is current; one with
  // a key must match it.
  if (!head->account_key.empty() && head->account_key != agent::current_account_key_string())
    return std::nullopt;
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

}  // namespace drav::app
