#include "agent/mcp/provider_keys.h"

#include <mutex>

namespace drav::agent::mcp {
namespace {
std::mutex& keys_mu() {
  static std::mutex m;
  return m;
}
std::map<std::string, std::string>& keys() {
  static std::map<std::string, std::string> k;
  return k;
}
}  // namespace

std::map<std::string, std::string> saved_provider_keys() {
  std::lock_guard g(keys_mu());
  return keys();
}

void set_saved_provider_keys_for_tests(std::map<std::string, std::string> k) {
  std::lock_guard g(keys_mu());
  keys() = std::move(k);
}

}  // namespace drav::agent::mcp
