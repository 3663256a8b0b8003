#pragma once
// The user's bring-your-own-key provider keys: the provider table, where a key comes from,
// the saved ones a turn sends, forgetting them at sign-out and testing one against its API.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/channel.h"

namespace drav::agent::mcp {

struct ProviderInfo {
  std::string_view id;
  std::string_view display_name;
  std::string_view env_var;
  std::string_view base_url;
  bool key_headers = false;  // x-api-key and anthropic-version instead of a bearer token
};

extern const std::array<ProviderInfo, 11> PROVIDERS;
const ProviderInfo* find_provider(std::string_view id);

enum class KeySource : std::uint8_t { NotSet = 0, Environment = 1, CredentialStore = 2, LocalFile = 3 };
// "Not set", "From environment", "OS keychain", "Local file (0600)".
std::string_view key_source_label(KeySource s);

struct FoundKey {
  std::string key;
  KeySource source = KeySource::NotSet;
};
std::optional<FoundKey> provider_api_key(std::string_view id);

// Provider id -> key for every provider with a saved key (the environment is not asked).
std::map<std::string, std::string> saved_provider_keys();
// Tests: the keys to answer instead of the store's, until cleared.
void set_saved_provider_keys_for_tests(std::map<std::string, std::string> keys);
void clear_saved_provider_keys_for_tests();

std::size_t forget_provider_keys();

struct MaskedKey {
  std::string masked;
  std::string id;
  bool refused = false;
  KeySource source = KeySource::NotSet;
};
std::vector<MaskedKey> masked_provider_keys(const std::vector<std::string>& ids);

enum class KeyTestOutcome : std::uint8_t { Valid = 0, Rejected = 1, NoCredit = 2, Undecided = 3 };
KeyTestOutcome classify_key_test(long status, std::string_view body);
KeyTestOutcome test_provider_key(std::string_view id, const std::string& key);
void provider_key_worker(std::string id, std::string key, core::Sender<std::uint8_t> reply);

// Tests: a base address to use for every provider instead of the published ones.
void set_provider_base_for_tests(std::optional<std::string> base);

}  // namespace drav::agent::mcp
