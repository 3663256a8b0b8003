#pragma once
// The Connectors page's blocking work, each a job that owns its inputs, answers over its own
// channel and then asks for a repaint; the page starts them and polls the receiving end.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "agent/connectors/connector_catalogue.h"
#include "agent/connectors/connector_hooks.h"
#include "agent/connectors/registry_fetch.h"
#include "drav/core/channel.h"
#include "drav/core/result.h"

namespace drav::connectors {

using Repaint = std::function<void()>;

struct ConsentRecorded {
  std::uint32_t version = 0;
  bool operator==(const ConsentRecorded&) const = default;
};
struct Connected {
  bool operator==(const Connected&) const = default;
};
struct ConnectFailed {
  std::string text;
  bool operator==(const ConnectFailed&) const = default;
};
using ConnectJobMessage = std::variant<ConsentRecorded, Connected, ConnectFailed>;

struct ServerDone {
  std::string text;
  bool operator==(const ServerDone&) const = default;
};
struct ServerFailed {
  std::string text;
  bool operator==(const ServerFailed&) const = default;
};
using ServerJobMessage = std::variant<ServerDone, ServerFailed>;

struct ConnectInputs {
  std::string id;
  std::uint32_t consent_version = 1;
  bool record_consent = false;
};

// POST /v1/connectors/<id>/consent: the version the relay recorded, or the failure text.
Result<std::uint32_t> accept_connector_disclosure(const std::string& id, std::uint32_t version);

// Job bodies, run on the job's own thread.
void connect_without_credentials_job(ConnectInputs in, core::Sender<ConnectJobMessage> tx, Repaint repaint);
void save_api_key_job(ConnectInputs in, std::string key, core::Sender<ConnectJobMessage> tx, Repaint repaint);
void oauth_sign_in_job(ConnectInputs in, ConnectorEntry entry, std::shared_ptr<std::atomic<bool>> cancel,
                       core::Sender<ConnectJobMessage> tx, Repaint repaint);
void registry_refresh_job(core::Sender<RegistryRefreshResult> tx, Repaint repaint);
void add_custom_server_job(CustomServer server, std::vector<SecretPair> secrets, core::Sender<ServerJobMessage> tx,
                           Repaint repaint);
void remove_custom_server_job(std::string name, core::Sender<ServerJobMessage> tx, Repaint repaint);
void disconnect_connector_job(std::string id, std::string display_name, core::Sender<std::string> tx, Repaint repaint);
// The catalogue load; false when one already runs.
bool load_connector_catalogue_job(Repaint repaint);

// Starts a job body on a detached, named thread; a thread that cannot start leaves the page a
// closed channel.
void start_connector_job(std::string_view name, std::move_only_function<void()> body);

}  // namespace drav::connectors
