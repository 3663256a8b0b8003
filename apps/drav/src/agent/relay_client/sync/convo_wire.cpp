// The relay's conversation resource: list, fetch and upload, the upload rules, the packing of
// a file (gzip, Base64) and the local side of a download.
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "agent/context/classify.h"
#include "agent/relay_client/channel/relay_http.h"
#include "agent/relay_client/sync/convo_sync.h"
#include "agent/relay_client/pdf/pdf_html.h"
#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/json/document.h"
#include "drav/core/json/value.h"
#include "drav/core/log_sink.h"
#include "drav/core/unicode.h"
#include "drav/core/url_encode.h"
#include "drav/core/utf8.h"
#include "settings/data_dirs.h"
#include "settings/session.h"
#include "settings/settings_store.h"

namespace drav::relay {

namespace fs = std::filesystem;

namespace {

// Read by the workers' requests while a test may set them.
struct LimitsSlot {
  // Held by account_limits() and set_account_limits() for the whole copy, so a reader never sees a
  // half-written set of limits.
  std::mutex lock;
  AccountLimits limits;
};
LimitsSlot& limits_slot() {
  // A function-local static is built on first use, under the language's own guard against two
  // threads doing it at once.
  static LimitsSlot l;
  return l;
}

std::mutex& links_mutex() {
  static std::mutex m;
  return m;
}
ConvoStoreLinks& links_slot() {
  static ConvoStoreLinks l;
  return l;
}
// Returns a copy, so the callbacks run after the mutex is released. A callback may then call
// set_convo_store_links() without deadlocking on links_mutex().
ConvoStoreLinks store_links() {
  std::lock_guard g(links_mutex());
  return links_slot();
}

// The top-level members the upload and the scan read, from one pass that still checks that
// the whole text is one JSON value.
struct TopFields {
  std::string owner_uid;
  std::string title;
  std::optional<std::uint64_t> updated_at;
};

// Walks the text token by token instead of building a tree, and reads values only for the three
// wanted keys. A repeated key overwrites the earlier one: with "title":"A" followed by "title":[1]
// the title ends up empty. A root that is no object yields empty fields, not a failure.
std::optional<TopFields> read_top_fields(std::string_view bytes) {
  json::Reader r(bytes);
  using T = json::Reader::Token;
  TopFields f;
  T t = r.next();
  if (t == T::Error) return std::nullopt;
  if (t == T::BeginObject) {
    for (;;) {
      t = r.next();
      if (t == T::EndObject) break;
      if (t != T::Key) return std::nullopt;
      const std::string_view k = r.str();
      // The key is turned into a number before the reader moves on, because k is only a view of
      // the reader's text.
      const int which = k == "owner_uid" ? 1 : k == "title" ? 2 : k == "updated_at" ? 3 : 0;
      const int b = r.peek_byte();
      const bool scalar = b != '{' && b != '[';
      // An object or array is skipped as a whole. For one of the three keys it also clears what an
      // earlier duplicate had set, just as a scalar of the wrong type does below.
      if (which == 0 || !scalar) {
        if (r.skip_value() == T::Error) return std::nullopt;
        if (which == 1) f.owner_uid.clear();
        if (which == 2) f.title.clear();
        if (which == 3) f.updated_at.reset();
        continue;
      }
      t = r.next();
      if (t == T::Error) return std::nullopt;
      if (which == 1) f.owner_uid = t == T::String ? std::string(r.str()) : std::string();
      if (which == 2) f.title = t == T::String ? std::string(r.str()) : std::string();
      // Only an unsigned integer counts. A string, a negative number or a fraction leaves the
      // field unset, and conversation_updated_at() then falls back to the file's time.
      if (which == 3)
        f.updated_at = t == T::Number && r.num_class() == json::NumClass::U64 ? std::optional(r.u64()) : std::nullopt;
    }
  } else if (t == T::BeginArray) {
    // Not a conversation, but still one value: pass over it as a whole.
    for (;;) {
      const int b = r.peek_byte();
      if (b == ']') {
        t = r.next();
        break;
      }
      if (r.skip_value() == T::Error) return std::nullopt;
    }
    if (t != T::EndArray) return std::nullopt;
  }
  // Anything after the first value makes the whole text invalid.
  if (r.next() != T::End) return std::nullopt;
  return f;
}

// Shared by list, fetch and upload, so all of them get the same time limit, body cap and sign-in
// data. An empty id addresses the collection, any other id one conversation.
core::HttpRequest conversation_request(std::string method, std::string_view id) {
  core::HttpRequest req;
  req.method = std::move(method);
  req.url = relay_base_url() + "/v1/conversations";
  if (!id.empty()) req.url += "/" + core::percent_encode(id);
  req.total_timeout = account_limits().conversations;
  req.max_body_bytes = kDownloadCap;
  return add_relay_auth(std::move(req));
}

// The id is the file name without its last extension: "a.b.json" gives "a.b". A file named just
// ".json" has the stem ".json", which is refused for its leading dot.
std::optional<std::string> file_id(const fs::path& path) {
  if (!path.has_stem()) return std::nullopt;
  std::string id = path.stem().string();
  // The id goes back to the relay as a path segment and may come back as a file name.
  if (!is_safe_relay_id(id)) return std::nullopt;
  return id;
}

// Compares whole path components after normalising both sides, so "/data/ab" does not count as
// lying under "/data/a", and "/data/a/../b" is seen as "/data/b".
bool starts_with_path(const fs::path& path, const fs::path& prefix) {
  const fs::path p = path.lexically_normal(), q = prefix.lexically_normal();
  auto a = p.begin();
  for (auto b = q.begin(); b != q.end(); ++b, ++a) {
    if (b->empty()) continue;  // a trailing separator
    if (a == p.end() || *a != *b) return false;
  }
  return true;
}

// The pointer leads into v and is valid only while v lives. A value that is no object gives null,
// which lets callers pass the null value left by an unparsable answer.
const json::Value* member(const json::Value& v, const char* key) {
  if (!v.is_object()) return nullptr;
  auto it = v.find(key);
  return it == v.end() ? nullptr : &*it;
}

std::string sync_text_member(const json::Value& v, const char* key) {
  auto* m = member(v, key);
  return m && m->is_string() ? m->get<std::string>() : std::string();
}

// symlink_status does not follow links, so a dangling link still counts as a taken name. A failed
// lookup counts as free, and the rename that follows has the last word.
bool superseded_name_free(const fs::path& p) {
  std::error_code ec;
  const auto st = fs::symlink_status(p, ec);
  return ec || st.type() == fs::file_type::not_found;
}

// Deep equality of two parsed values. Array order matters, the order of object members does not.
bool same_node(const json::Node& a, const json::Node& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case json::Kind::Null: return true;
    case json::Kind::Bool: return a.boolean == b.boolean;
    case json::Kind::String: return a.str == b.str;
    case json::Kind::Number:
      // Numbers of different classes are unequal even when their values match, so an integer never
      // equals a floating-point number here.
      if (a.num != b.num) return false;
      if (a.num == json::NumClass::U64) return a.u64 == b.u64;
      if (a.num == json::NumClass::I64) return a.i64 == b.i64;
      return a.f64 == b.f64;
    case json::Kind::Array: {
      auto x = a.elements(), y = b.elements();
      if (x.size() != y.size()) return false;
      for (std::size_t i = 0; i < x.size(); ++i)
        if (!same_node(x[i], y[i])) return false;
      return true;
    }
    case json::Kind::Object: {
      auto x = a.object(), y = b.object();
      if (x.size() != y.size()) return false;
      // The sizes are already equal, so finding each member of a in b with an equal value is
      // enough.
      for (std::size_t i = 0; i < x.size(); ++i) {
        // Members in the same order are the common case; otherwise look the key up.
        const json::Node* other = y[i].key == x[i].key ? &y[i].value : b.find(x[i].key);
        if (!other || !same_node(x[i].value, *other)) return false;
      }
      return true;
    }
  }
  return false;
}

// The result points into the parsed document, which must outlive it. Null means there is no
// "items" array.
const json::Node* items_of(const json::Node& root) {
  const json::Node* items = root.find("items");
  return items && items->is_array() ? items : nullptr;
}

}  // namespace

AccountLimits account_limits() {
  LimitsSlot& slot = limits_slot();
  std::lock_guard g(slot.lock);
  return slot.limits;
}

void set_convo_store_links(ConvoStoreLinks links) {
  std::lock_guard g(links_mutex());
  links_slot() = std::move(links);
}

void note_conversation_list_changed() {
  auto links = store_links();
  if (links.list_changed) links.list_changed();
}
void set_account_limits(AccountLimits limits) {
  LimitsSlot& slot = limits_slot();
  std::lock_guard g(slot.lock);
  slot.limits = limits;
}

// UTF-8 is checked first, and the loop relies on it: in valid text the byte C2 can only start a
// two-byte character. So C2 85 (U+0085) is refused, while C2 A0 (U+00A0) and C3 A9 (é) pass.
bool is_safe_relay_id(std::string_view id) {
  if (id.empty() || id.size() > 200 || id.front() == '.' || !core::is_valid_utf8(id)) return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const auto c = static_cast<unsigned char>(id[i]);
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    // C1 controls (U+0080 to U+009F) are C2 80 to C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < id.size() && static_cast<unsigned char>(id[i + 1]) <= 0x9F) return false;
  }
  return true;
}

bool convo_sync_disabled_by_env() {
  const char* v = std::getenv("DRAV_DISABLE_CONVO_SYNC");
  if (!v) return false;
  const std::string_view s(v);
  // Only these two exact spellings switch syncing off; "TRUE", "yes" or an empty value leave it to
  // the setting.
  return s == "1" || s == "true";
}

bool convo_sync_on() {
  if (convo_sync_disabled_by_env()) return false;
  auto s = settings::settings_snapshot();
  // Without a settings snapshot syncing counts as off.
  return s && s->sync_conversations;
}

// A field of 0 is treated like a missing one. The fallback gives whole seconds since 1970, or 0
// when the file time can't be read or lies before 1970.
std::uint64_t conversation_updated_at(const fs::path& path, std::optional<std::uint64_t> field) {
  if (field && *field != 0) return *field;
  std::error_code ec;
  const auto t = fs::last_write_time(path, ec);
  if (ec) return 0;
  // The file clock may count from another epoch, so the time is moved to the system clock before
  // seconds are taken.
  const auto sys = std::chrono::file_clock::to_sys(t);
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

std::optional<std::string> gzip_bytes(std::string_view bytes, int level) {
  z_stream zs{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own;
  // gunzip_bytes() asks for the same format.
  if (deflateInit2(&zs, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  std::string out;
  // deflateBound gives the worst-case size for this stream's settings, so one deflate call with
  // Z_FINISH can complete. Any result other than Z_STREAM_END is a failure.
  out.resize(deflateBound(&zs, static_cast<uLong>(bytes.size())) + 32);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  const std::size_t n = zs.total_out;
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::nullopt;
  out.resize(n);
  return out;
}

// Inflates through a fixed 64 KiB buffer, so memory grows with the real output and not with a size
// the sender claims. Leaving the loop with anything but Z_STREAM_END drops the partial output.
std::optional<std::string> gunzip_bytes(std::string_view gz, std::size_t cap) {
  z_stream zs{};
  if (inflateInit2(&zs, 15 + 16) != Z_OK) return std::nullopt;
  std::string out;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  zs.avail_in = static_cast<uInt>(gz.size());
  char buf[64 * 1024];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    const std::size_t got = sizeof buf - zs.avail_out;
    // A small answer must not fill memory: past the cap the whole download is refused.
    if (out.size() + got > cap) {
      rc = Z_DATA_ERROR;
      break;
    }
    out.append(buf, got);
    if (rc == Z_OK && got == 0 && zs.avail_in == 0) {
      rc = Z_DATA_ERROR;  // the stream ends before its trailer
      break;
    }
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

std::optional<std::string> conversation_upload_body(std::string_view bytes, std::string_view title,
                                                    std::uint64_t updated_at) {
  auto gz = gzip_bytes(bytes, 6);
  if (!gz) return std::nullopt;
  std::string b64 = base64_encode(*gz);
  // The compressed bytes are freed before the body is built, so at most two packed copies exist at
  // once.
  gz.reset();
  std::string body;
  // The fixed text, the title's quotes and two numbers of up to 20 digits take at most 94 bytes,
  // so 96 is enough unless the title needs escaping.
  body.reserve(b64.size() + title.size() + 96);
  body += "{\"body_gz_b64\":\"";
  body += b64;  // the Base64 alphabet needs no escaping
  // raw_len is the size before compression. For the two bytes {} with the title "Hi" and time 5,
  // the tail is "raw_len":2,"title":"Hi","updated_at":5.
  body += "\",\"raw_len\":" + std::to_string(bytes.size()) + ",\"title\":";
  core::append_json_string(body, title);
  body += ",\"updated_at\":" + std::to_string(updated_at) + "}";
  return body;
}

// Does not look at the sync switch or the sign-in; push_conversation_now() does that first. The
// local checks run from cheap to costly, and each one that fails returns Skipped before anything
// is sent.
PushOutcome push_conversation(std::string_view account_key, const fs::path& path) {
  const auto id = file_id(path);
  if (!id) return push::Skipped{"no conversation id in the filename"};
  if (is_tombstoned(load_account_tombstones(), *id)) return push::Skipped{"the user deleted this conversation"};
  auto bytes = core::read_whole_file(path, kUploadCap);
  if (!bytes) {
    if (bytes.error().kind == IoKind::FileTooLarge) return push::Skipped{"larger than the relay's cap"};
    return push::Skipped{"the file is gone"};
  }
  const auto top = read_top_fields(*bytes);
  if (!top) return push::Skipped{"the file on disk is not valid JSON"};
  // A file that names no owner is accepted only inside the current account's folder. One that
  // names an owner must match account_key, wherever it lies.
  const bool owned = top->owner_uid.empty() ? starts_with_path(path, settings::account_dir())
                                            : top->owner_uid == account_key;
  if (!owned) return push::Skipped{"owned by a different account"};
  auto body = conversation_upload_body(*bytes, top->title, conversation_updated_at(path, top->updated_at));
  if (!body) return push::Skipped{"could not be compressed"};
  // The body already holds the packed copy, so up to 8 MB of raw text is released before the slow
  // request.
  bytes->clear();
  bytes->shrink_to_fit();
  core::HttpRequest req = conversation_request("PUT", *id);
  req.headers.emplace_back("Content-Type", "application/json");
  req.body = std::move(*body);
  auto r = send_relay_request(req);
  if (!r) return push::Unreachable{r.error().message};
  auto v = json::parse_value(r->body);
  // An answer that is not JSON becomes null. The lookups below then find nothing, and the status
  // alone decides.
  const json::Value answer = v ? std::move(*v) : json::Value();
  if (r->status >= 200 && r->status <= 299) {
    auto* stored = member(answer, "stored");
    // Only an explicit false means NotStored. A success without the member, or with one of another
    // type, counts as Stored.
    if (stored && stored->is_boolean() && !stored->get<bool>()) return push::NotStored{};
    return push::Stored{};
  }
  // A 409 for any other reason falls through to Rejected.
  if (r->status == 409 && sync_text_member(answer, "reason") == "leased") {
    push::Leased l;
    auto* h = member(answer, "holder");
    l.holder = h && h->is_string() ? h->get<std::string>() : std::string("another device");
    auto* e = member(answer, "expires_at");
    if (e && e->is_number_unsigned()) l.expires_at = e->get<std::uint64_t>();
    return l;
  }
  push::Rejected rej;
  rej.status = static_cast<std::uint16_t>(r->status);
  auto* m = member(answer, "message");
  auto* e = member(answer, "error");
  // "message" wins over "error"; with neither as a string the text stays empty.
  rej.message = m && m->is_string() ? m->get<std::string>() : e && e->is_string() ? e->get<std::string>() : "";
  return rej;
}

// The switch is tested before the sign-in, so a signed-out user with syncing off gets SyncOff.
PushOutcome push_conversation_now(const fs::path& path) {
  if (!convo_sync_on()) return push::SyncOff{};
  auto key = settings::current_account_key();
  if (!settings::relay_token() || !key) return push::SignedOut{};
  return push_conversation(*key, path);
}

// None means the request failed or the answer was not JSON. An answer without a "conversations"
// array gives an empty list instead, so callers must keep the two apart.
std::optional<std::vector<RemoteConversationEntry>> list_remote_conversations() {
  auto r = send_relay_request(conversation_request("GET", {}));
  if (!r || r->status < 200 || r->status > 299) return std::nullopt;
  auto v = json::parse_value(r->body);
  if (!v) return std::nullopt;
  std::vector<RemoteConversationEntry> out;
  auto* list = member(*v, "conversations");
  if (!list || !list->is_array()) return out;
  for (const auto& e : *list) {
    auto* id = member(e, "id");
    if (!id || !id->is_string()) continue;
    RemoteConversationEntry entry{id->get<std::string>(), 0};
    // A listed id becomes a file name: only a safe one is taken.
    if (!is_safe_relay_id(entry.id)) continue;
    auto* u = member(e, "updated_at");
    // An entry without a usable time is kept with 0.
    if (u && u->is_number_unsigned()) entry.updated_at = u->get<std::uint64_t>();
    out.push_back(std::move(entry));
  }
  return out;
}

std::optional<std::string> fetch_conversation_body(std::string_view id) {
  // This also rules out the empty id, which would turn the request into the list call.
  if (!is_safe_relay_id(id)) return std::nullopt;
  auto r = send_relay_request(conversation_request("GET", id));
  if (!r || r->status < 200 || r->status > 299) return std::nullopt;
  std::string b64;
  {
    auto v = json::parse_value(r->body);
    if (!v) return std::nullopt;
    auto* m = member(*v, "body_gz_b64");
    if (!m || !m->is_string()) return std::nullopt;
    // Copied out because the parsed answer is destroyed at the end of this block, which frees one
    // large copy before decoding starts.
    b64 = std::string(core::trim(m->get_ref<const std::string&>()));
  }
  r->body.clear();
  std::string gz;
  if (!agent::decode_base64(b64, gz)) return std::nullopt;
  b64.clear();
  b64.shrink_to_fit();
  auto bytes = gunzip_bytes(gz, kDownloadCap);
  if (!bytes) return std::nullopt;
  json::Document doc;
  // The parse is only a check. The caller gets the relay's bytes unchanged, not a rewritten form.
  if (!doc.parse(*bytes)) return std::nullopt;
  return bytes;
}

// For "abc.json" the names tried are "abc.superseded", then "abc.superseded.1" up to
// "abc.superseded.99".
std::optional<fs::path> superseded_copy_path(const fs::path& path) {
  const fs::path base = fs::path(path).replace_extension(".superseded");
  for (int n = 0; n < 100; ++n) {
    const fs::path to = n == 0 ? base : fs::path(base).concat("." + std::to_string(n));
    if (!superseded_name_free(to)) continue;
    // Never over a copy that appeared meanwhile.
    if (core::rename_no_replace(path.c_str(), to.c_str()) == 0) {
      auto links = store_links();
      if (links.invalidate_list) links.invalidate_list();
      return to;
    }
    // EEXIST means another file took the name after the check, so the next number is tried. Any
    // other error would likely repeat, and the search ends.
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

// True when the local items are a prefix of the remote ones. Local [A, B] is extended by [A, B,
// C], but not by [A] or [A, X, C]. Only "items" is compared, so a changed title alone does not
// count as a difference. Text that doesn't parse, or has no such array, gives false.
bool remote_extends_local(std::string_view local, std::string_view remote) {
  json::Document a, b;
  auto ra = a.parse(local);
  if (!ra) return false;
  auto rb = b.parse(remote);
  if (!rb) return false;
  const json::Node* li = items_of(**ra);
  const json::Node* ri = items_of(**rb);
  if (!li || !ri) return false;
  auto x = li->elements(), y = ri->elements();
  if (y.size() < x.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i)
    if (!same_node(x[i], y[i])) return false;
  return true;
}

bool store_pulled_conversation(std::string_view id, std::string_view bytes) {
  if (!is_safe_relay_id(id)) return false;
  const fs::path path = settings::account_conversations_dir() / (std::string(id) + ".json");
  return static_cast<bool>(core::replace_file_atomically(path, bytes));
}

StoreResult replace_with_relay_copy(std::string_view id, std::string_view remote) {
  if (!is_safe_relay_id(id)) return {};
  const fs::path path = settings::account_conversations_dir() / (std::string(id) + ".json");
  StoreResult out;
  auto local = core::read_whole_file(path);
  // An empty file holds nothing worth keeping and is simply overwritten.
  if (local && !local->empty() && !remote_extends_local(*local, remote)) {
    // What only this device had is kept beside the relay's copy; with no free name left the
    // local file stays and nothing is stored.
    if (!superseded_copy_path(path)) return {};
    out.superseded = true;
  }
  out.stored = store_pulled_conversation(id, remote);
  // Noted only when a local file was read before, since a conversation new to this device replaces
  // nothing. A failed write after the move leaves superseded true and stored false.
  if (out.stored && local) add_refreshed_conversation(std::string(id));
  return out;
}

bool pull_conversation(std::string_view id) {
  // The deletion book is asked before the download, so a conversation the user deleted is not
  // brought back.
  if (!is_safe_relay_id(id) || is_tombstoned(load_account_tombstones(), id)) return false;
  auto body = fetch_conversation_body(id);
  if (!body) return false;
  return replace_with_relay_copy(id, *body).stored;
}

bool pull_conversation_now(std::string_view id) {
  if (!convo_sync_on() || !settings::relay_token() || !settings::current_account_key()) return false;
  return pull_conversation(id);
}

// The order is whatever the directory yields. An error partway ends the scan and keeps the entries
// found so far.
std::vector<LocalConversationEntry> scan_local_conversations(const fs::path& folder) {
  std::vector<LocalConversationEntry> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return out;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::path& p = it->path();
    // This also leaves out the set-aside copies, whose names end in ".superseded" or a number.
    if (p.extension() != ".json") continue;
    auto id = file_id(p);
    if (!id) continue;
    auto bytes = core::read_whole_file(p);
    if (!bytes) continue;
    auto top = read_top_fields(*bytes);
    if (!top) continue;
    out.push_back(LocalConversationEntry{std::move(*id), std::move(top->owner_uid),
                                         conversation_updated_at(p, top->updated_at), p});
  }
  return out;
}

std::string push_outcome_text(const PushOutcome& o) {
  // One overload per alternative: a new outcome type without a matching overload stops std::visit
  // from compiling.
  struct V {
    std::string operator()(const push::Stored&) const { return "Stored"; }
    std::string operator()(const push::NotStored&) const { return "NotStored"; }
    std::string operator()(const push::Leased& l) const { return "Leased(" + l.holder + ")"; }
    std::string operator()(const push::SignedOut&) const { return "SignedOut"; }
    std::string operator()(const push::Skipped& s) const { return "Skipped(" + s.reason + ")"; }
    std::string operator()(const push::Rejected& r) const {
      return "Rejected(" + std::to_string(r.status) + ", " + r.message + ")";
    }
    // The transport error's text is left out here; only the outcome itself carries it.
    std::string operator()(const push::Unreachable&) const { return "Unreachable"; }
    std::string operator()(const push::SyncOff&) const { return "SyncOff"; }
  };
  return std::visit(V{}, o);
}

}  // namespace drav::relay
