// The deletion book of an account and the pass that carries its pending deletions out.
#include <cerrno>
#include <mutex>

#include "agent/relay_client/channel/relay_http.h"
#include "agent/relay_client/sync/convo_sync.h"
#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/json/record.h"
#include "drav/core/log_sink.h"
#include "drav/core/sha256.h"
#include "drav/core/url_encode.h"
#include "settings/data_dirs.h"
#include "settings/session.h"

namespace drav::relay {

namespace fs = std::filesystem;

// The descriptor is a function-local static, so the first caller builds it once, even with several
// threads, and the returned reference stays valid until the program ends. The strings are the key
// names in the stored book, so renaming one changes how existing books are read.
const json::TypeDesc& json_desc(json::Tag<Pending>) {
  static const json::TypeDesc d = json::record<Pending>("Pending")
                                      .field<&Pending::id>("id")
                                      .field<&Pending::uid>("uid")
                                      .field<&Pending::at>("at")
                                      .no_array_form()
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<Settled>) {
  static const json::TypeDesc d = json::record<Settled>("Settled")
                                      .field<&Settled::h>("h")
                                      .field<&Settled::at>("at")
                                      .no_array_form()
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<Book>) {
  static const json::TypeDesc d = json::record<Book>("Book")
                                      .field<&Book::pending>("pending", json::defaulted)
                                      .field<&Book::settled>("settled", json::defaulted)
                                      .no_array_form()
                                      .done();
  return d;
}

namespace {

// Held by settle_delete_tombstones and record_pending_deletion across their whole load, change and
// store. Without it two threads could load the same book, and the later store would lose the
// earlier one's entry.
std::mutex& book_lock() {
  static std::mutex m;
  return m;
}

// A clock set before 1970 gives a negative count, which would turn into a huge unsigned number, so
// it becomes 0.
std::uint64_t unix_now(const core::Clock& clock) {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(clock.system_now().time_since_epoch()).count();
  return s < 0 ? 0 : static_cast<std::uint64_t>(s);
}

void log_delete(std::string_view outcome, long code) {
  std::string line = "{\"event\":\"convo_delete\",\"outcome\":";
  core::append_json_string(line, outcome);
  line += ",\"code\":" + std::to_string(code) + "}";
  core::write_log_line(std::move(line));
}

fs::path backup_path(const fs::path& book) { return fs::path(book).concat(".bak"); }

// Moves an unparsable book to the first free quarantine name, never over an existing copy.
void quarantine(const fs::path& path) {
  const fs::path base = fs::path(path).concat(".corrupt");
  // The names tried end in ".corrupt", then ".corrupt.1" up to ".corrupt.99". Only a taken name
  // leads to the next try; after any other error the bad book stays where it is.
  for (int n = 0; n < 100; ++n) {
    const fs::path to = n == 0 ? base : fs::path(base).concat("." + std::to_string(n));
    if (core::rename_no_replace(path.c_str(), to.c_str()) == 0) {
      log_delete("book_quarantined", 0);
      return;
    }
    if (errno != EEXIST) return;
  }
}

std::optional<Book> parse_book(std::string_view text) {
  auto b = json::from_json<Book>(text);
  if (!b) return std::nullopt;
  return std::move(*b);
}

struct Loaded {
  Book book;
  std::optional<std::string> good_bytes;  // the main file's bytes when they parsed
};

// The backup is read only when the main book is missing, unreadable or unparsable; with neither,
// the result is an empty book. good_bytes is set only when the main book parsed, which tells
// store_book whether there is something worth backing up.
Loaded load_book(const fs::path& path) {
  auto bytes = core::read_whole_file(path);
  if (bytes) {
    if (auto b = parse_book(*bytes)) return Loaded{std::move(*b), std::move(*bytes)};
    quarantine(path);
  }
  // A missing book after a quarantine, or an unparsable one: the last good copy keeps the
  // deleted conversations from coming back.
  if (auto bak = core::read_whole_file(backup_path(path)))
    if (auto b = parse_book(*bak)) return Loaded{std::move(*b), std::nullopt};
  return {};
}

// Replaces the book, keeping the good book it replaces as the ".bak".
bool store_book(const fs::path& path, const Loaded& before, const Book& after) {
  // The backup is written before the book is replaced, and a failed backup stops the store, so a
  // good book is not overwritten without a copy. When good_bytes is not set, the existing backup
  // is left as it is.
  if (before.good_bytes && !core::replace_file_atomically(backup_path(path), *before.good_bytes)) return false;
  return static_cast<bool>(core::replace_file_atomically(path, write_book(after)));
}

fs::path account_book_path() { return settings::account_conversations_dir() / kBookName; }

}  // namespace

// Takes at most n bytes and writes two lower-case digits for each: the byte 0xAF gives "af". The
// cast to unsigned char keeps bytes above 0x7F from becoming negative indexes.
std::string hex_string(std::string_view bytes, std::size_t n) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  n = std::min(n, bytes.size());
  out.reserve(n * 2);
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

// Keeps the first 16 bytes of the SHA-256 digest, which gives 32 hex digits. Settled entries are
// stored and compared by this key alone, so another length or hash would stop the existing ones
// from matching.
std::string tombstone_key(std::string_view id) {
  const auto d = core::sha256(id);
  return hex_string(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()), 16);
}

std::string write_book(const Book& book) { return json::to_json_pretty(book); }

Book load_tombstones(const fs::path& path) { return load_book(path).book; }

Book load_account_tombstones() { return load_tombstones(account_book_path()); }

// Pending ids match as plain text, whatever account they belong to. The hash is computed only when
// there are settled entries to compare it with.
bool is_tombstoned(const Book& book, std::string_view id) {
  for (const auto& p : book.pending)
    if (p.id == id) return true;
  if (book.settled.empty()) return false;
  const std::string k = tombstone_key(id);
  for (const auto& s : book.settled)
    if (s.h == k) return true;
  return false;
}

std::vector<std::string> pending_deletion_ids(std::string_view account_key) {
  std::vector<std::string> ids;
  // The loop keeps the returned temporary book alive, and nobody else holds it, so its ids can be
  // moved out.
  for (auto& p : load_account_tombstones().pending)
    if (p.uid == account_key) ids.push_back(std::move(p.id));
  return ids;
}

// Moves an id from pending to settled. An id that is already settled keeps its place and its first
// time. If the store fails, the id is still pending on disk and a later pass sends its deletion
// again.
void settle_delete_tombstones(std::string_view account_key, std::string_view id) {
  std::lock_guard g(book_lock());
  const fs::path path = account_book_path();
  const Loaded before = load_book(path);
  Book book = before.book;
  std::erase_if(book.pending, [&](const Pending& p) { return p.id == id && p.uid == account_key; });
  const std::string k = tombstone_key(id);
  const bool known = std::any_of(book.settled.begin(), book.settled.end(), [&](const Settled& s) { return s.h == k; });
  if (!known) book.settled.push_back(Settled{k, unix_now(core::system_clock())});
  // New entries are appended, so the oldest are at the front; with two entries over the limit, the
  // first two go.
  if (book.settled.size() > kSettledLimit)
    book.settled.erase(book.settled.begin(),
                       book.settled.begin() + static_cast<std::ptrdiff_t>(book.settled.size() - kSettledLimit));
  if (!store_book(path, before, book)) log_delete("settle_unsaved", 0);
}

// True means the deletion is in the book, from this call or an earlier one; false means no
// account, an unsafe id or a failed store.
bool record_pending_deletion(std::string_view id) {
  auto key = settings::current_account_key();
  if (!key || !is_safe_relay_id(id)) return false;
  {
    std::lock_guard g(book_lock());
    const fs::path path = account_book_path();
    const Loaded before = load_book(path);
    Book book = before.book;
    const bool known = std::any_of(book.pending.begin(), book.pending.end(),
                                   [&](const Pending& p) { return p.id == id && p.uid == *key; });
    if (!known) {
      book.pending.push_back(Pending{std::string(id), *key, unix_now(core::system_clock())});
      if (!store_book(path, before, book)) return false;
    }
  }
  wake_convo_sync();
  return true;
}

// Sends one DELETE for each pending id of the account that started the pass. Returns a time 60
// seconds ahead when at least one id should be tried again, otherwise nothing. A refused id stays
// pending but does not ask for a retry by itself.
std::optional<std::chrono::steady_clock::time_point> delete_remote_conversation(const core::Clock& clock) {
  if (!settings::relay_token()) return std::nullopt;
  const auto pass_key = settings::current_account_key();
  if (!pass_key) return std::nullopt;
  bool retry = false;
  for (const std::string& id : pending_deletion_ids(*pass_key)) {
    // Checked again before each request, because the user can sign out or switch accounts while an
    // earlier one is running, and these ids belong to the first account.
    const auto key = settings::current_account_key();
    if (!settings::relay_token() || !key || *key != *pass_key) {
      log_delete("signed_out", 401);
      return std::nullopt;
    }
    core::HttpRequest req;
    req.method = "DELETE";
    req.url = relay_base_url() + "/v1/conversations/" + core::percent_encode(id);
    req.total_timeout = account_limits().conversations;
    auto r = send_relay_request(add_relay_auth(std::move(req)));
    if (!r) {
      log_delete("retry", 0);
      retry = true;
    } else if (r->status >= 200 && r->status <= 299) {
      settle_delete_tombstones(*pass_key, id);
      log_delete("deleted", 200);
    } else if (r->status == 429 || r->status >= 500) {
      log_delete("retry", 0);
      retry = true;
    } else if (r->status == 401) {
      log_delete("signed_out", 401);
      return std::nullopt;
    } else {
      log_delete("refused", r->status);
    }
  }
  if (retry) return clock.steady_now() + std::chrono::seconds(60);
  return std::nullopt;
}

}  // namespace drav::relay
