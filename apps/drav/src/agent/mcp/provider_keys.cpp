#include "agent/mcp/provider_keys.h"

#include <mutex>
#include <optional>

#include "agent/mcp/key_store.h"

namespace drav::agent::mcp {
namespace {
std::mutex& keys_mu() {
  static std::mutex m;
  return m;
}
std::optional<std::map<std::string, std::string>>& test_keys() {
  static std::optional<std::map<std::string, std::string>> k;
  return k;
}
}  // namespace

std::map<std::string, std::string> saved_provider_keys() {
  {
    std::lock_guard g(keys_mu());
    if (test_keys()) return *test_keys();
  }
  // Provider keys are the bare names; scoped secrets of servers and connectors hold ":".
  std::map<std::string, std::string> out;
  for (auto& [name, value] : read_keys_file())
    if (!name.empty() && name.find(':') == std::string::npos && !value.empty()) out.emplace(name, value);
  return out;
}

void set_saved_provider_keys_for_tests(std::map<std::string, std::string> k) {
  std::lock_guard g(keys_mu());
  test_keys() = std::move(k);
}

}  // namespace drav::agent::mcp
