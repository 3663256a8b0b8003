#include "app/account/sign_out_stores.h"

#include "agent/connectors/connector_catalogue.h"
#include "agent/connectors/connector_hooks.h"
#include "agent/connectors/registry_fetch.h"
#include "agent/mcp/key_store.h"
#include "agent/mcp/provider_keys.h"
#include "agent/mcp/sources.h"
#include "app/chrome/external_open.h"

namespace drav::app {
namespace {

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

std::size_t forget_connector_sign_ins() {
  SecretStore store;
  store.names = [](std::string_view prefix) { return agent::mcp::saved_provider_key_ids(prefix); };
  store.remove = [](const std::string& name) -> Result<bool> { return remove_names({name}) == 1; };
  std::vector<std::string> ids;
  for (const auto& entry : connectors::read_cached_connector_registry()) ids.push_back(entry.id);
  // The catalogue and the sources must stop showing the forgotten sign-ins.
  return forget_connector_secrets(ids, store, [] { connectors::reload_mcp_sources(); });
}

}  // namespace drav::app
