#pragma once
// The AI page's "Provider API keys": the providers with where each key comes from, a masked
// field to save a new key, its removal, and the check of a saved key against its provider.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "agent/mcp/provider_keys.h"
#include "agent/relay_client/account/provider_key_status.h"
#include "drav/core/channel.h"

namespace drav::app {

struct SettingsView;

struct KeyMessage {
  std::string text;
  bool ok = false;
};
struct PendingKeyCheck {
  std::string id, name;
  core::Receiver<std::uint8_t> verdict;
};
struct ProviderKeysState {
  std::optional<std::vector<relay::ProviderKeyStatus>> statuses;
  // Where saved keys are kept when no OS keychain answers here, taken as the statuses arrive.
  std::optional<std::string> key_file_note;
  // That the key file could not be read and where it was kept, taken as the statuses arrive.
  std::optional<std::string> key_file_aside_note;
  std::optional<core::Receiver<std::vector<relay::ProviderKeyStatus>>> load;
  bool load_started = false;
  std::map<std::string, std::string> typed_keys;
  std::set<std::string> revealed_keys;
  std::optional<PendingKeyCheck> pending_key_check;
  std::optional<KeyMessage> key_message;
  // Each provider row's height when last drawn, at the width they were drawn at.
  std::vector<float> row_heights;
  float row_heights_width = -1;
  ProviderKeysState() = default;
  ProviderKeysState(const ProviderKeysState&) = delete;
  ProviderKeysState& operator=(const ProviderKeysState&) = delete;
  // Typed keys are wiped over their whole capacity before the memory goes.
  ~ProviderKeysState();
};

// The page's line naming the local key file that keys go to without an OS keychain.
std::string key_file_note_text(std::string_view key_file);
// Four middle dots and the last four characters of the trimmed key; "" for three or fewer.
std::string masked_key_preview(std::string_view key);
// "Checking…" while unknown, "Not set", or the preview and where the key comes from.
std::string provider_key_status_line(const relay::ProviderKeyStatus* status, std::string_view key_variable);
std::string key_check_verdict_text(std::uint8_t verdict, std::string_view name);

// Starts the check of a saved key; tests swap the starter (none restores the worker thread).
using KeyCheckStarter = std::function<std::optional<core::Receiver<std::uint8_t>>(std::string id, std::string key)>;
void set_key_check_starter_for_tests(KeyCheckStarter starter);
// Shows tests each typed key's whole buffer (its capacity) as the state goes, after the wipe.
using TypedKeyWipeObserver = std::function<void(std::string_view id, std::string_view buffer)>;
void set_typed_key_wipe_observer_for_tests(TypedKeyWipeObserver observer);

// Every frame of the window: the status load while the AI page shows, the key check poll.
void drive_provider_keys(SettingsView& view);
void provider_keys_section(SettingsView& view);

}  // namespace drav::app
