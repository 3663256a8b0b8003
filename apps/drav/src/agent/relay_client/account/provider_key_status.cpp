/*
 * Builds one status row for each masked key returned for the provider table's ids, and hands the
 * rows to a listener through a channel.
 */
#include "agent/relay_client/account/provider_key_status.h"

#include <chrono>

#include "drav/ui/repaint.h"

namespace drav::relay {

std::vector<ProviderKeyStatus> collect_provider_key_statuses() {
  std::vector<std::string> ids;
  for (const auto& p : agent::mcp::PROVIDERS) ids.emplace_back(p.id);
  std::vector<ProviderKeyStatus> out;
  for (auto& m : agent::mcp::masked_provider_keys(ids)) {
    ProviderKeyStatus row;
    // The hint stays unset without a key, which keeps "no key" distinct from a key whose hint is
    // empty.
    if (m.source != agent::mcp::KeySource::NotSet) row.hint = std::move(m.masked);
    row.provider = std::move(m.id);
    row.refused = m.refused;
    row.source = m.source;
    out.push_back(std::move(row));
  }
  return out;
}

void provider_key_status_job(core::Sender<std::vector<ProviderKeyStatus>> tx) {
  if (tx.send(collect_provider_key_statuses())) ui::request_repaint_after(std::chrono::milliseconds(0));
}

}  // namespace drav::relay
