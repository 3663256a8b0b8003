#include "drav/platform/credential_store.h"

#include <libsecret/secret.h>

#include <cstdlib>
#include <cstring>

namespace drav::platform {
namespace {

// Entries are told apart by the service word and the secret's name.
const SecretSchema* schema() {
  static const SecretSchema s = {
      "dev.drav.byok",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &s;
}

constexpr const char* kService = "drav-byok";

// Without a session bus libsecret would try to start one; there is no store to ask then.
bool has_session_bus() {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return bus != nullptr && *bus != '\0';
}

bool blank(std::string_view s) {
  for (const unsigned char c : s)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') return false;
  return true;
}

KeyErrorKind kind_of(const GError* error) {
  if (error && error->domain == G_DBUS_ERROR &&
      (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_ACCESS_DENIED))
    return KeyErrorKind::no_storage_access;
  return KeyErrorKind::platform_failure;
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
  return "platform_failure";
}

void wipe_secret(std::string& secret) {
  secret.resize(secret.capacity());
  ::explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

KeyRead credential_read(std::string_view name) {
  KeyRead out;
  if (name.empty()) {
    out.status = KeyRead::Status::failed;
    out.kind = KeyErrorKind::invalid;
    return out;
  }
  if (!has_session_bus()) return out;
  const std::string n(name);
  GError* error = nullptr;
  gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "service", kService, "name", n.c_str(), nullptr);
  if (error) {
    out.status = KeyRead::Status::failed;
    out.kind = kind_of(error);
    g_error_free(error);
    return out;
  }
  if (!found) return out;
  out.secret = found;
  secret_password_free(found);
  if (blank(out.secret)) {
    wipe_secret(out.secret);
    return out;
  }
  out.status = KeyRead::Status::found;
  return out;
}

bool credential_write(std::string_view name, std::string_view secret) {
  if (name.empty() || !has_session_bus()) return false;
  const std::string n(name);
  std::string value(secret);
  const std::string label = "Drav: " + n;
  GError* error = nullptr;
  const gboolean ok = secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                                 nullptr, &error, "service", kService, "name", n.c_str(), nullptr);
  wipe_secret(value);
  if (error) g_error_free(error);
  return ok == TRUE;
}

KeyDelete credential_delete(std::string_view name, KeyErrorKind* kind) {
  if (name.empty()) {
    if (kind) *kind = KeyErrorKind::invalid;
    return KeyDelete::failed;
  }
  if (!has_session_bus()) return KeyDelete::no_entry;
  const std::string n(name);
  GError* error = nullptr;
  const gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", kService, "name", n.c_str(),
                                                      nullptr);
  if (error) {
    if (kind) *kind = kind_of(error);
    g_error_free(error);
    return KeyDelete::failed;
  }
  return removed ? KeyDelete::deleted : KeyDelete::no_entry;
}

}  // namespace drav::platform
