#include "agent/connector_wiring.h"

#include "agent/connectors/connector_hooks.h"
#include "agent/connectors/registry_fetch.h"
#include "agent/mcp/key_store.h"
#include "settings/hooks.h"

namespace drav::agent {

void install_connector_hooks() {
  connectors::ConnectorSecrets s;
  s.get = [](const std::string& name) -> std::optional<std::string> {
    auto got = mcp::keystore_get(name);
    if (got.state != mcp::CachedSecret::State::present) return std::nullopt;
    return std::move(got.value);
  };
  s.file_has = [](const std::string& name) { return mcp::keys_file_has(name); };
  s.file_all = [] { return mcp::read_keys_file(); };
  s.put = [](const std::string& name, const std::string& value) {
    return mcp::keystore_put_scoped(name, value) != mcp::kNotStored;
  };
  s.remove = [](const std::string& name) { return mcp::keystore_delete(name); };
  s.bump_generation = [] { mcp::bump_keys_generation(); };
  s.names_with_prefix = [](std::string_view prefix) { return mcp::saved_provider_key_ids(prefix); };
  connectors::set_connector_secrets(std::move(s));
  settings::set_account_reset_hook(settings::AccountResetStep::ConnectorFetch, [] {
    connectors::remember_registry_etag(std::nullopt);
    connectors::forget_registry_freshness();
  });
}

}  // namespace drav::agent
