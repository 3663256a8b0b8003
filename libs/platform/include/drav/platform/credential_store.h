#pragma once
// The desktop's credential store (the Secret Service through libsecret) for named secrets.
// Without a session bus nothing is stored there and every write is refused, so callers keep
// the secret in their own file instead.
#include <cstdint>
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
};

// A stored secret that is empty or only white space reads as not found.
KeyRead credential_read(std::string_view name);
// True when the store kept the secret.
bool credential_write(std::string_view name, std::string_view secret);
enum class KeyDelete : std::uint8_t { deleted, no_entry, failed };
KeyDelete credential_delete(std::string_view name, KeyErrorKind* kind = nullptr);

// Overwrites a secret's bytes, spare room included, before the text is dropped.
void wipe_secret(std::string& secret);

}  // namespace drav::platform
