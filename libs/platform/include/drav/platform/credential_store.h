#pragma once
// The desktop's credential store (the Secret Service through libsecret) for named secrets.
// Without a session bus or a Secret Service nothing is stored there: a read finds no secret
// (and says the store is missing), a delete finds none, and every write is refused, so callers
// keep the secret in their own file instead. Tests put a memory store or one that refuses
// everything in its place.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace drav::platform {

enum class KeyErrorKind : std::uint8_t {
  platform_failure,
  no_storage_access,
  no_entry,
  bad_encoding,
  too_long,
  invalid,
  ambiguous,
};

// "platform_failure", "no_storage_access", …: the texts the support log shows.
std::string_view key_error_text(KeyErrorKind kind);

struct KeyRead {
  enum class Status : std::uint8_t { found, not_found, failed };
  Status status = Status::not_found;
  std::string secret;  // found
  KeyErrorKind kind = KeyErrorKind::platform_failure;  // failed
  bool no_store = false;  // not_found because no credential store answers on this machine
};

enum class KeyDelete : std::uint8_t { deleted, no_entry, failed };

// The most UTF-16 code units a stored secret may have.
inline constexpr std::size_t kMaxSecretUnits = 1280;
// UTF-16 code units of a UTF-8 text (an invalid byte counts as one unit).
std::size_t utf16_units(std::string_view text);

class CredentialBackend {
 public:
  virtual ~CredentialBackend() = default;
  virtual KeyRead read(std::string_view name) = 0;
  // Nothing on success, else why the store refused.
  virtual bool write(std::string_view name, std::string_view secret, KeyErrorKind* kind) = 0;
  virtual KeyDelete remove(std::string_view name, KeyErrorKind* kind) = 0;
};

// The Secret Service: each secret an item of the default collection (schema "drav-byok",
// attribute name, label "{name}.drav-byok"). Never prompts to unlock; a call that takes more
// than `timeout_ms` is cancelled.
std::unique_ptr<CredentialBackend> make_secret_service_backend(unsigned timeout_ms = 5000);
// Secrets held in this process only.
std::unique_ptr<CredentialBackend> make_memory_credential_backend();
// Refuses every read, write and delete with the kind given.
std::unique_ptr<CredentialBackend> make_refusing_credential_backend(KeyErrorKind kind);

// Replaces the process's backend (tests); nullptr restores the Secret Service.
void set_credential_backend(std::unique_ptr<CredentialBackend> backend);

// A stored secret that is empty or only white space reads as not found; an empty name and a
// secret over kMaxSecretUnits are refused before the store is asked.
KeyRead credential_read(std::string_view name);
// True when the store kept the secret.
bool credential_write(std::string_view name, std::string_view secret);
KeyDelete credential_delete(std::string_view name, KeyErrorKind* kind = nullptr);

// Overwrites a secret's bytes, spare room included, before the text is dropped.
void wipe_secret(std::string& secret);

// A text that wipes itself when it goes.
class SecretString {
 public:
  SecretString() = default;
  explicit SecretString(std::string s) : s_(std::move(s)) {}
  SecretString(const SecretString&) = default;
  SecretString& operator=(const SecretString&) = default;
  SecretString(SecretString&& o) noexcept : s_(std::move(o.s_)) {}
  SecretString& operator=(SecretString&& o) noexcept {
    if (this != &o) {
      wipe_secret(s_);
      s_ = std::move(o.s_);
    }
    return *this;
  }
  ~SecretString() { wipe_secret(s_); }
  const std::string& str() const { return s_; }
  std::string& str() { return s_; }
  bool empty() const { return s_.empty(); }

 private:
  std::string s_;
};

}  // namespace drav::platform
