#pragma once
// The Connectors page: its view state, the rules that pick what the Available section shows
// and in what order, the refresh pacing, and the page itself.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "agent/connectors/connector_jobs.h"
#include "agent/connectors/recommended_connectors.h"
#include "app/settings_view/custom_server_form.h"

namespace drav::library {
struct McpServerEntry;
}
namespace drav::agent::mcp {
struct McpConfig;
using library::McpServerEntry;
}

namespace drav::app {

struct ConnectJob {
  core::Receiver<connectors::ConnectJobMessage> receiver;
  std::string id, name;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
};

struct KeyForm {
  std::string id, name, key;
  std::optional<std::string> error;
  bool record_consent = false;
};

struct ConnectorsPageState {
  std::string search;
  std::optional<core::Receiver<connectors::RegistryRefreshResult>> refresh;
  std::optional<std::string> registry_error;
  std::vector<std::string> evicted;
  std::optional<std::string> status;
  bool refreshed_once = false;
  std::optional<std::string> disclosure_for;
  std::optional<ConnectJob> connect_job;
  std::optional<KeyForm> key_form;
  std::optional<core::Receiver<std::string>> disconnect_job;
  std::string disconnect_name;
  std::optional<CustomServerForm> server_form;
  std::optional<core::Receiver<connectors::ServerJobMessage>> server_job;
  // The last server list read off the GUI thread, and the read under way.
  std::shared_ptr<const agent::mcp::McpConfig> own_servers;
  std::optional<core::Receiver<std::shared_ptr<const agent::mcp::McpConfig>>> servers_load;
  bool servers_stale = true;
  std::vector<std::size_t> own_rows;  // the servers the search shows, kept between frames
  // Each Available card's height as last drawn, by place in the catalogue, at one width.
  struct {
    const void* list = nullptr;
    float width = 0;
    std::vector<float> by_item;
  } card_heights;
  // A failed refresh starts no other by itself until "Retry" or the page is shown anew.
  bool refresh_paused = false;
  int last_drawn_frame = -2;
  // The sign-in as of the session's last change, so a frame reads no file for it.
  std::optional<std::uint64_t> session_seen;
  bool signed_in = false;
  // The key file's set asides as of the last frame, and the line telling of the latest, so a
  // frame copies no path while nothing changes.
  std::uint64_t key_asides_seen = 0;
  std::optional<std::string> key_file_aside_note;
};

inline constexpr std::string_view kSignInToUseConnectors = "Sign in to use connectors.";

enum class AvailableState { signed_out, refresh_failed, loading, empty, no_match, list };

struct AvailableList {
  AvailableState state = AvailableState::loading;
  std::vector<std::size_t> order;  // indices into the catalogue: recommended first
  bool recommended_line = false;
};

// Trimmed, then lower-cased.
std::string connector_query(std::string_view search);
bool connector_item_shown(const connectors::ConnectorListItem& item, std::string_view query,
                          const ConnectorsPageState& page);
AvailableList available_list(bool signed_in, const ConnectorsPageState& page, const connectors::ConnectorCatalogue& cat,
                             std::string_view query, const connectors::RecommendedConnectors& recommended);
std::string connectors_no_match_text(std::string_view search);

// True when the page should start a refresh now.
bool registry_refresh_due(const ConnectorsPageState& page,
                          std::optional<std::chrono::steady_clock::time_point> last_success,
                          std::chrono::steady_clock::time_point now);

// True when the team's shared-items snapshot exists and grants writing.
bool team_write_access();

bool connector_ready(const connectors::ConnectorEntry& entry);
// Only an absolute https: address with a host goes to the system opener.
bool docs_url_openable(std::string_view url);
// True when the stored consent covers the entry's disclosure (version at least 1).
bool connector_consent_covers(const connectors::ConnectorEntry& entry, std::uint32_t accepted);
// The larger text width plus 28, at least `min_width`.
float state_button_width(float face_text, float hover_text, float min_width);

namespace connector_action {
struct ShowDisclosure { std::string id; };
struct Connect { std::string id; };
struct AcceptAndConnect { std::string id; };
struct CancelDisclosure { std::string id; };
struct Disconnect { std::string id; };
struct CancelSignIn {};
struct CancelKeyForm {};
struct SaveKeyAndConnect {};
struct OpenCustomServerForm {};
struct CloseCustomServerForm {};
struct AddCustomServer {};
struct RemoveCustomServer { std::string name; };
}  // namespace connector_action
using ConnectorAction =
    std::variant<connector_action::ShowDisclosure, connector_action::Connect, connector_action::AcceptAndConnect,
                 connector_action::CancelDisclosure, connector_action::Disconnect, connector_action::CancelSignIn,
                 connector_action::CancelKeyForm, connector_action::SaveKeyAndConnect,
                 connector_action::OpenCustomServerForm, connector_action::CloseCustomServerForm,
                 connector_action::AddCustomServer, connector_action::RemoveCustomServer>;

// "Not now" on a busy card: with the key form open it closes the form, else it cancels the sign-in.
ConnectorAction busy_card_cancel(bool key_form_open);
// Connect when the stored consent covers the disclosure, else open the consent panel.
ConnectorAction connect_or_disclose(const connectors::ConnectorEntry& entry);
// The catalogue's name for the id, else the id.
std::string connector_display_name(std::string_view id);
void start_connect(ConnectorsPageState& page, std::string_view id, bool record_consent);
void carry_out_connector_action(ConnectorsPageState& page, ConnectorAction action);
// Reads the connect, disconnect and own-server jobs' messages; true while one still waits.
bool take_connector_jobs(ConnectorsPageState& page);

// The last list read; starts a read on a worker when none is under way and the list is stale.
const std::vector<agent::mcp::McpServerEntry>* own_server_list(ConnectorsPageState& page);

void start_registry_refresh(ConnectorsPageState& page);
// Reads a finished refresh into the page; true when one arrived.
bool take_registry_refresh(ConnectorsPageState& page);

void connectors_page(ConnectorsPageState& page);

}  // namespace drav::app
