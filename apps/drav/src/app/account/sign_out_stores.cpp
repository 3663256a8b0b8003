#include "app/account/sign_out_stores.h"

#include "agent/mcp/connector_catalogue.h"
#include "agent/mcp/key_store.h"
#include "agent/mcp/provider_keys.h"
#include "agent/mcp/sources.h"
#include "app/chrome/external_open.h"
#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"
#include "settings/data_dirs.h"

namespace drav::app {
namespace fs = std::filesystem;
namespace {

bool connector_id_ok(std::string_view id) {
  if (id.size() < 2 || id.size() > 32) return false;
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

// Each name out of the credential store, its cache and keys.json; other processes are told
// once. The number of names that were stored anywhere.
std::size_t remove_names(const std::vector<std::string>& names) {
  std::size_t removed = 0;
  for (const auto& n : names) removed += agent::mcp::keystore_delete(n) ? 1 : 0;
  if (removed > 0) agent::mcp::bump_keys_generation();
  return removed;
}

}  // namespace

std::size_t forget_provider_keys() { return agent::mcp::forget_provider_keys(); }

std::vector<std::string> cached_connector_ids() {
  std::vector<std::string> ids;
  for (auto& c : agent::mcp::read_cached_connector_registry())
    if (connector_id_ok(c.id)) ids.push_back(std::move(c.id));
  return ids;
}

std::size_t forget_connector_sign_ins() {
  SecretStore store;
  store.names = [](std::string_view prefix) { return agent::mcp::saved_provider_key_ids(prefix); };
  store.remove = [](const std::string& name) -> Result<bool> { return remove_names({name}) == 1; };
  // The catalogue and the sources must stop showing the forgotten sign-ins.
  return forget_connector_secrets(cached_connector_ids(), store, [] { agent::mcp::refresh_mcp_sources(); });
}

}  // namespace drav::app
