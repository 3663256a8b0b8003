#pragma once
// The relay's connector registry: the conditional fetch, the cache file
// connectors-registry.json, the removal of sign-ins of withdrawn connectors, and what the
// program remembers between fetches.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent/connectors/connector_entry.h"
#include "drav/core/result.h"

namespace drav::connectors {

struct RegistryRefreshOutcome {
  std::vector<std::string> evicted;  // display names, in id order
  std::size_t published = 0;
  bool fetched = false;  // false: the relay said the cached list is current
  bool operator==(const RegistryRefreshOutcome&) const = default;
};

using RegistryRefreshResult = Result<RegistryRefreshOutcome>;

inline constexpr std::size_t kMaxRegistryBytes = 1'048'576;
inline constexpr std::chrono::milliseconds kConnectorRequestTimeout{6000};

std::filesystem::path connector_registry_path();

// Blocking: request, cache, eviction, reload of the MCP sources.
RegistryRefreshResult fetch_connector_registry();

// The cache file's entries; a missing, unreadable or malformed file gives none.
std::vector<ConnectorEntry> read_cached_connector_registry();

// The etag of the last stored answer; none also when its lock is poisoned.
std::optional<std::string> remembered_registry_etag();
void remember_registry_etag(std::optional<std::string> etag);
void mark_registry_refreshed();
std::optional<std::chrono::steady_clock::time_point> last_registry_refresh();
void forget_registry_freshness();

// An etag counts only when every byte is visible ASCII or a tab.
bool etag_is_usable(std::string_view etag);

// The start-up thread's body: one fetch, its outcome dropped.
void connector_registry_refresh_thread_main();
// Starts it on a detached, named thread.
void start_connector_registry_refresh();

}  // namespace drav::connectors
