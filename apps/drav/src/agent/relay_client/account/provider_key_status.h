#pragma once
// Where each bring-your-own-key provider's key comes from, with a short hint of it, read on a
// worker for the AI settings page.
#include <optional>
#include <string>
#include <vector>

#include "agent/mcp/provider_keys.h"
#include "drav/core/channel.h"

namespace drav::relay {

struct ProviderKeyStatus {
  std::optional<std::string> hint;  // none without a key; "" for a key of three characters or fewer
  std::string provider;
  bool refused = false;  // the credential store refused to hand the key over
  agent::mcp::KeySource source = agent::mcp::KeySource::NotSet;
};

// One row per provider of the table, in its order; no key text leaves it.
std::vector<ProviderKeyStatus> collect_provider_key_statuses();
// Worker body: sends the rows once, then asks for a repaint; nobody listening drops them.
void provider_key_status_job(core::Sender<std::vector<ProviderKeyStatus>> tx);

}  // namespace drav::relay
