/*
 * Reads and changes the saved sign-in. Lookups read the files in the data root on each call, with
 * DRAV_TOKEN taking precedence over the saved token. The two transitions deal with the files
 * first, then the account key, then the change counter, and last the per-account caches, so the
 * reset hooks run with the new key already in place.
 */
#include "settings/session.h"

#include <atomic>
#include <system_error>

#include "drav/core/file_read.h"
#include "drav/core/log.h"
#include "drav/core/unicode.h"
#include "startup/session_secrets.h"
#include "settings/data_dirs.h"
#include "settings/hooks.h"
#include "settings/session_file_writer.h"

namespace drav::settings {
namespace fs = std::filesystem;
namespace {

std::optional<std::string> read_trimmed(const fs::path& p) {
  auto text = core::read_utf8_file(p);
  if (!text) return std::nullopt;
  const std::string_view t = core::trim(*text);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

std::atomic<std::uint64_t> g_session_changes{0};

}  // namespace

std::uint64_t session_changes() { return g_session_changes.load(std::memory_order_acquire); }

std::optional<std::string> relay_token() {
  if (auto v = app::credential_env_var("DRAV_TOKEN")) {
    const std::string_view t = core::trim(*v);
    if (!t.empty()) return std::string(t);
  }
  return read_trimmed(user_data_root() / "auth_token");
}

std::optional<std::string> signed_in_email() {
  // An address left on disk without a token does not count as signed in.
  if (!relay_token()) return std::nullopt;
  return read_trimmed(user_data_root() / "auth_email");
}

Status save_session(std::string_view token, std::string_view email) {
  const fs::path root = user_data_root();
  const std::string_view trimmed_email = core::trim(email);
  if (auto r = write_file_atomically(root / "auth_token", core::trim(token), 0600); !r) {
    // Nothing else has changed yet: the account key, counter and caches still belong to the
    // previous session.
    return std::unexpected(Error{r.error().message, r.error().kind, r.error().os_code});
  }
  // The sign-in stands on the saved token; a lost address is logged rather than undoing it.
  if (auto r = write_file_atomically(root / "auth_email", trimmed_email); !r)
    log::warn("drav::settings", r.error().message);
  set_current_account_key(account_dir_key(trimmed_email));
  g_session_changes.fetch_add(1, std::memory_order_acq_rel);
  reset_account_caches();
  wake_convo_sync();
  return {};
}

void forget_saved_session() {
  // Comes first, while the token, address and account key are still there for the sync hook to
  // use.
  notify_convo_sync_sign_out();
  const fs::path root = user_data_root();
  std::error_code ec;
  // The error_code form does not throw on a filesystem error, so the steps after it still run.
  fs::remove(root / "auth_token", ec);
  fs::remove(root / "auth_email", ec);
  set_current_account_key(std::nullopt);
  g_session_changes.fetch_add(1, std::memory_order_acq_rel);
  reset_account_caches();
}

void reset_account_caches() { run_account_reset_hooks(); }

}  // namespace drav::settings
