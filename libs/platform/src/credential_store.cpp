/*
 * Reads, writes and deletes named secrets, by default in the desktop's Secret Service. The
 * credential_ functions check their arguments and then go through backend(), which hands out the
 * installed CredentialBackend or makes the Secret Service one on first use. Each Secret Service
 * operation starts a CallDeadline, opens the service under its cancellable and passes the same
 * cancellable to the later calls, so one time limit covers the whole operation. The in-memory and
 * refusing backends answer through the same interface without any outside call. g_backend_mu
 * guards the choice of backend, not the calls made on it.
 */
#include "drav/platform/credential_store.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "drav/core/thread.h"

namespace drav::platform {
namespace {

const SecretSchema* schema() {
  // The schema name is part of what is matched, since SECRET_SCHEMA_NONE does not turn name
  // matching off: changing it would leave items already stored out of reach. The null entry ends
  // the attribute list.
  static const SecretSchema s = {"drav-byok",
                                 SECRET_SCHEMA_NONE,
                                 {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
                                 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

// libsecret would start a bus of its own without one; there is no store to ask then.
bool has_session_bus() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return bus != nullptr && *bus != '\0';
}

// An empty string counts as blank too, which lets credential_read treat a stored empty value as no
// key.
bool blank(std::string_view s) {
  for (const unsigned char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
  return true;
}

// The status stays at its default, so a machine without a store reads as having no key, and
// no_store tells that case from a store that was asked and had nothing.
KeyRead no_store_read() {
  KeyRead r;
  r.no_store = true;
  return r;
}

// Cancels the store call it guards once the time is up, so a hung service cannot hold a
// worker for ever.
class CallDeadline {
 public:
  explicit CallDeadline(unsigned ms) : cancel_(g_cancellable_new()) {
    // The thread uses this object's mutex, condition and flag. They are ready because members are
    // initialised before the constructor body runs, and the destructor joins the thread before any
    // of them goes away.
    auto watcher = core::spawn_joined("drav-key-timer", [this, ms] {
      std::unique_lock lock(mu_);
      // The predicate makes a spurious wake-up go back to waiting, and also ends the wait at once
      // if done_ was set before the thread got here.
      if (!cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; })) g_cancellable_cancel(cancel_);
    });
    // No watcher, no bound on the call: it is given up at once instead.
    if (watcher) watcher_ = std::move(*watcher);
    else g_cancellable_cancel(cancel_);
  }
  ~CallDeadline() {
    {
      // Setting done_ under the lock keeps the wake-up from falling between the watcher's test of
      // the flag and its going to sleep, which would make the join last for the full timeout.
      std::lock_guard lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
    // The join must come before the unref, since the watcher may be about to cancel through
    // cancel_.
    watcher_.join();
    g_object_unref(cancel_);
  }
  GCancellable* get() const { return cancel_; }

 private:
  GCancellable* cancel_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  core::JoinedThread watcher_;
};

GHashTable* attributes_for(const std::string& name) {
  // The table frees its keys and values with g_free, so both are inserted as g_strdup copies. The
  // caller owns the table and unrefs it after its last call.
  GHashTable* a = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
  g_hash_table_insert(a, g_strdup("name"), g_strdup(name.c_str()));
  return a;
}

class SecretServiceBackend final : public CredentialBackend {
 public:
  explicit SecretServiceBackend(unsigned timeout_ms) : timeout_ms_(timeout_ms) {}

  KeyRead read(std::string_view name) override {
    KeyRead out;
    KeyErrorKind kind{};
    // The clock starts here and runs over both opening the service and the search, not over each
    // one separately.
    CallDeadline deadline(timeout_ms_);
    bool missing = false;
    SecretService* service = open(deadline.get(), &kind, &missing);
    // No store at all is reported as nothing found, while a service that hung is a failure.
    if (!service) return missing ? no_store_read() : failed(kind);
    const std::string n(name);
    GHashTable* attrs = attributes_for(n);
    GError* error = nullptr;
    // No unlock flag: a locked item is reported, never prompted for.
    GList* items = secret_service_search_sync(service, schema(), attrs,
                                              static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS),
                                              deadline.get(), &error);
    g_hash_table_unref(attrs);
    g_object_unref(service);
    if (error) {
      g_error_free(error);
      return failed(KeyErrorKind::platform_failure);
    }
    for (GList* l = items; l; l = l->next) {
      auto* item = static_cast<SecretItem*>(l->data);
      // The first item decides the answer, whether it gives a secret or a failure; later ones are
      // passed over. With a locked item first and a readable one second the result is
      // platform_failure. The loop relies on a fresh KeyRead starting as not_found, which is also
      // what an empty list returns.
      if (out.status != KeyRead::Status::not_found) continue;
      if (secret_item_get_locked(item)) {
        out = failed(KeyErrorKind::platform_failure);
        continue;
      }
      SecretValue* value = secret_item_get_secret(item);
      if (!value) {
        out = failed(KeyErrorKind::platform_failure);
        continue;
      }
      gsize len = 0;
      const gchar* bytes = secret_value_get(value, &len);
      // The length is passed explicitly, so a secret holding a NUL byte is not cut short.
      std::string text(bytes ? bytes : "", bytes ? len : 0);
      secret_value_unref(value);
      if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        // The rejected bytes are still secret material, so they are cleared before the string is
        // dropped.
        wipe_secret(text);
        out = failed(KeyErrorKind::bad_encoding);
        continue;
      }
      out.status = KeyRead::Status::found;
      out.secret = std::move(text);
    }
    // Frees the list together with the reference held on every item, including those the loop
    // passed over, which is why the loop uses continue and never returns early.
    g_list_free_full(items, g_object_unref);
    return out;
  }

  bool write(std::string_view name, std::string_view secret, KeyErrorKind* kind) override {
    CallDeadline deadline(timeout_ms_);
    SecretService* service = open(deadline.get(), kind, nullptr);
    if (!service) return false;
    GError* error = nullptr;
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, deadline.get(), &error);
    bool ok = false;
    // The next call takes the same error variable, and GLib expects it to be null on entry. The
    // failure is not lost: without a collection ok stays false.
    if (error) g_clear_error(&error);
    // Storing into a locked collection would ask the person to unlock it.
    if (collection && !secret_collection_get_locked(collection)) {
      const std::string n(name);
      const std::string label = n + ".drav-byok";
      GHashTable* attrs = attributes_for(n);
      SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
      ok = secret_service_store_sync(service, schema(), attrs, SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                     deadline.get(), &error) == TRUE;
      secret_value_unref(value);
      g_hash_table_unref(attrs);
      if (error) g_clear_error(&error);
    }
    // One kind covers a missing default collection, a locked one and a failed store call. A
    // service that could not be opened has already had its kind set by open().
    if (!ok && kind) *kind = KeyErrorKind::platform_failure;
    if (collection) g_object_unref(collection);
    g_object_unref(service);
    return ok;
  }

  KeyDelete remove(std::string_view name, KeyErrorKind* kind) override {
    CallDeadline deadline(timeout_ms_);
    bool missing = false;
    SecretService* service = open(deadline.get(), kind, &missing);
    // With no store there is nothing to delete, so the caller gets no_entry, even though open()
    // has also written no_storage_access to kind.
    if (!service) return missing ? KeyDelete::no_entry : KeyDelete::failed;
    const std::string n(name);
    GHashTable* attrs = attributes_for(n);
    GError* error = nullptr;
    const gboolean removed = secret_service_clear_sync(service, schema(), attrs, deadline.get(), &error);
    // Clearing passes over items of a locked collection without a word: an item still there
    // was refused, not absent.
    bool locked_left = false;
    // The second search runs only when clearing reported neither an error nor a removal. It
    // separates "nothing there" (empty list, no_entry) from "still there" (items left, failed).
    if (!error && !removed) {
      GList* items =
          secret_service_search_sync(service, schema(), attrs, SECRET_SEARCH_ALL, deadline.get(), &error);
      locked_left = items != nullptr;
      g_list_free_full(items, g_object_unref);
    }
    g_hash_table_unref(attrs);
    g_object_unref(service);
    // This also catches an error from the second search: when the check itself fails, the absence
    // of the item is not proven, so no_entry would be a false claim.
    if (error || locked_left) {
      if (error) g_error_free(error);
      if (kind) *kind = KeyErrorKind::platform_failure;
      return KeyDelete::failed;
    }
    return removed ? KeyDelete::deleted : KeyDelete::no_entry;
  }

 private:
  static KeyRead failed(KeyErrorKind kind) {
    KeyRead r;
    r.status = KeyRead::Status::failed;
    r.kind = kind;
    return r;
  }

  // `missing`: no store answers here at all (no session bus, or no Secret Service on it), so
  // nothing can be stored in it either, which is no refusal of a secret it holds.
  static SecretService* open(GCancellable* cancel, KeyErrorKind* kind, bool* missing) {
    if (!has_session_bus()) {
      if (kind) *kind = KeyErrorKind::no_storage_access;
      if (missing) *missing = true;
      return nullptr;
    }
    GError* error = nullptr;
    // A session is needed for secrets to be passed to and from the service, so it is set up here,
    // within the deadline, and not during the first real call.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancel, &error);
    if (error || !service) {
      // A cancelled call is a hung service, not a missing one.
      const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
      if (kind) *kind = cancelled ? KeyErrorKind::platform_failure : KeyErrorKind::no_storage_access;
      if (missing) *missing = !cancelled;
      if (error) g_error_free(error);
      if (service) g_object_unref(service);
      return nullptr;
    }
    return service;
  }

  unsigned timeout_ms_;
};

// Keeps secrets in process memory under one mutex. Values are wiped before they are replaced,
// erased or destroyed, so freed memory does not keep them.
class MemoryBackend final : public CredentialBackend {
 public:
  ~MemoryBackend() override {
    for (auto& [n, v] : secrets_) wipe_secret(v);
  }
  KeyRead read(std::string_view name) override {
    std::lock_guard lock(mu_);
    KeyRead r;
    if (auto it = secrets_.find(std::string(name)); it != secrets_.end()) {
      r.status = KeyRead::Status::found;
      // The caller gets its own copy and has to wipe it; wiping the stored value later does not
      // reach that copy.
      r.secret = it->second;
    }
    return r;
  }
  bool write(std::string_view name, std::string_view secret, KeyErrorKind*) override {
    std::lock_guard lock(mu_);
    // A new name gets an empty slot here, for which the wipe has nothing secret to clear; an
    // existing one has its old value cleared before the new one is assigned.
    auto& slot = secrets_[std::string(name)];
    wipe_secret(slot);
    slot = std::string(secret);
    return true;
  }
  KeyDelete remove(std::string_view name, KeyErrorKind*) override {
    std::lock_guard lock(mu_);
    auto it = secrets_.find(std::string(name));
    if (it == secrets_.end()) return KeyDelete::no_entry;
    wipe_secret(it->second);
    secrets_.erase(it);
    return KeyDelete::deleted;
  }

 private:
  std::mutex mu_;
  std::map<std::string, std::string> secrets_;
};

// Fails every operation with the one kind it was built with, touching no store.
class RefusingBackend final : public CredentialBackend {
 public:
  explicit RefusingBackend(KeyErrorKind kind) : kind_(kind) {}
  KeyRead read(std::string_view) override {
    KeyRead r;
    r.status = KeyRead::Status::failed;
    r.kind = kind_;
    return r;
  }
  bool write(std::string_view, std::string_view, KeyErrorKind* kind) override {
    if (kind) *kind = kind_;
    return false;
  }
  KeyDelete remove(std::string_view, KeyErrorKind* kind) override {
    if (kind) *kind = kind_;
    return KeyDelete::failed;
  }

 private:
  KeyErrorKind kind_;
};

std::mutex g_backend_mu;
// Never destroyed: a detached key check may still read while the process exits.
std::shared_ptr<CredentialBackend>& backend_slot() {
  static auto* b = new std::shared_ptr<CredentialBackend>();
  return *b;
}

// Returns a shared pointer by value, so a call in progress keeps its backend alive even if
// set_credential_backend swaps in another meanwhile.
std::shared_ptr<CredentialBackend> backend() {
  std::lock_guard lock(g_backend_mu);
  auto& b = backend_slot();
  if (!b) b = make_secret_service_backend();
  return b;
}

}  // namespace

std::string_view key_error_text(KeyErrorKind kind) {
  switch (kind) {
    case KeyErrorKind::platform_failure: return "platform_failure";
    case KeyErrorKind::no_storage_access: return "no_storage_access";
    case KeyErrorKind::no_entry: return "no_entry";
    case KeyErrorKind::bad_encoding: return "bad_encoding";
    case KeyErrorKind::too_long: return "too_long";
    case KeyErrorKind::invalid: return "invalid";
    case KeyErrorKind::ambiguous: return "ambiguous";
  }
  // Reached only for a value outside the enumerators. With no default label in the switch,
  // compilers can warn when a new enumerator has no text.
  return "platform_failure";
}

// Counts the UTF-16 code units a UTF-8 text would take without converting it. Only a four-byte
// sequence needs a surrogate pair: one ASCII letter, one three-byte character and one four-byte
// character are 8 bytes and give 1 + 1 + 2 = 4 units.
std::size_t utf16_units(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte alone gives the length. A stray continuation byte such as 0x80 matches no lead
    // pattern and counts as one unit.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    // A sequence cut off by the end of the text is counted byte by byte, which also keeps i from
    // passing the end.
    if (i + len > text.size()) len = 1;
    units += len == 4 ? 2 : 1;
    i += len;
  }
  return units;
}

std::unique_ptr<CredentialBackend> make_secret_service_backend(unsigned timeout_ms) {
  return std::make_unique<SecretServiceBackend>(timeout_ms);
}
std::unique_ptr<CredentialBackend> make_memory_credential_backend() { return std::make_unique<MemoryBackend>(); }
std::unique_ptr<CredentialBackend> make_refusing_credential_backend(KeyErrorKind kind) {
  return std::make_unique<RefusingBackend>(kind);
}

// Passing null empties the slot, and the next backend() call makes the Secret Service backend
// again.
void set_credential_backend(std::unique_ptr<CredentialBackend> b) {
  std::lock_guard lock(g_backend_mu);
  backend_slot() = std::move(b);
}

void wipe_secret(std::string& secret) {
  // Growing to the capacity brings bytes left over from an earlier, longer value into range. It
  // does not reallocate, so the buffer being cleared is the one that held the secret.
  secret.resize(secret.capacity());
  ::explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

// The Windows store's limits, kept so a secret behaves the same wherever it is stored.
constexpr std::size_t kMaxNameChars = 513;

KeyRead credential_read(std::string_view name) {
  KeyRead out;
  if (name.empty()) {
    out.status = KeyRead::Status::failed;
    out.kind = KeyErrorKind::invalid;
    return out;
  }
  out = backend()->read(name);
  // A value of nothing but whitespace is wiped and reported as not_found, so callers never get a
  // found key that is blank.
  if (out.status == KeyRead::Status::found && blank(out.secret)) {
    wipe_secret(out.secret);
    out.status = KeyRead::Status::not_found;
  }
  return out;
}

bool credential_write(std::string_view name, std::string_view secret) {
  // Both limits count UTF-16 units, not bytes: a name of 513 ASCII letters passes and one of 514
  // is refused. These refusals and the backend's own all come back as plain false.
  if (name.empty() || utf16_units(name) > kMaxNameChars || utf16_units(secret) > kMaxSecretUnits) return false;
  KeyErrorKind kind{};
  return backend()->write(name, secret, &kind);
}

KeyDelete credential_delete(std::string_view name, KeyErrorKind* kind) {
  if (name.empty()) {
    if (kind) *kind = KeyErrorKind::invalid;
    return KeyDelete::failed;
  }
  KeyErrorKind k{};
  const KeyDelete d = backend()->remove(name, &k);
  // Copied out whatever the result, so kind means something only when the return value is failed.
  if (kind) *kind = k;
  return d;
}

}  // namespace drav::platform
