/*
 * Runs the blocking steps behind connecting, disconnecting and server changes, and reports each
 * outcome as a message followed by a repaint. The connect jobs share one path: consent is posted
 * to the relay if asked for, and only then is a key stored or a sign-in run. The work itself goes
 * through the hooks, the token functions and the registry fetch.
 */
#include "agent/connectors/connector_jobs.h"

#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/json/value.h"
#include "drav/core/thread.h"

namespace drav::connectors {
namespace {

// The message goes out before the repaint, so a page woken by the repaint can already find it.
// Callers with a variant channel name T themselves, because the sender and a bare alternative such
// as Connected would deduce different types.
template <class T>
void answer(core::Sender<T>& tx, T message, const Repaint& repaint) {
  (void)tx.send(std::move(message));  // a page that has gone drops it
  if (repaint) repaint();
}

// The consent step: true when the job's own work may go on.
bool consent_step(const ConnectInputs& in, core::Sender<ConnectJobMessage>& tx, const Repaint& repaint) {
  if (!in.record_consent) return true;
  auto r = accept_connector_disclosure(in.id, in.consent_version);
  if (!r) {
    answer<ConnectJobMessage>(tx, ConnectFailed{r.error().message}, repaint);
    return false;
  }
  // A job that records consent sends two messages when this step succeeds: this one, then
  // Connected or ConnectFailed. On failure the ConnectFailed above is the only one, so callers
  // return without answering again.
  answer<ConnectJobMessage>(tx, ConsentRecorded{*r}, repaint);
  return true;
}

void store_key(const ConnectInputs& in, std::string_view key, core::Sender<ConnectJobMessage>& tx,
               const Repaint& repaint) {
  if (auto s = save_connector_api_key(in.id, key); !s) answer<ConnectJobMessage>(tx, ConnectFailed{s.error().message}, repaint);
  else answer<ConnectJobMessage>(tx, Connected{}, repaint);
}

}  // namespace

// The id goes into the URL path unescaped, so it must have the form connector_id_ok accepts. A 2xx
// status alone is not success: the reply must also name a recorded version, and that one is
// returned, not the one sent.
Result<std::uint32_t> accept_connector_disclosure(const std::string& id, std::uint32_t version) {
  core::HttpRequest req;
  req.method = "POST";
  req.url = relay::relay_base_url() + "/v1/connectors/" + id + "/consent";
  req.total_timeout = kConnectorRequestTimeout;
  req.headers.emplace_back("content-type", "application/json");
  req.body = "{\"disclosure_version\":" + std::to_string(version) + "}";
  req = relay::add_relay_auth(std::move(req));
  auto r = relay::send_relay_request(req);
  if (!r) return fail("Drav could not reach the relay.");
  if (r->status >= 200 && r->status <= 299) {
    auto v = json::parse_value(r->body);
    if (v && v->is_object())
      if (auto dv = v->find("disclosure_version"); dv != v->end()) {
        // Zero stands for "no usable version": a negative number, a string such as "3" or a
        // literal 0 all leave it at zero and end in the failure below.
        std::uint32_t low = 0;
        if (dv->is_number_unsigned()) low = std::uint32_t(dv->get<std::uint64_t>());
        else if (dv->is_number_integer() && dv->get<std::int64_t>() >= 0) low = std::uint32_t(dv->get<std::int64_t>());
        if (low != 0) return low;
      }
    return fail("The relay did not record that you accepted.");
  }
  if (r->status == 400) return fail("That connector is not one Drav offers any more.");
  if (r->status == 401) return fail("Sign in to use connectors.");
  return fail("The relay refused (" + std::to_string(r->status) + ").");
}

void connect_without_credentials_job(ConnectInputs in, core::Sender<ConnectJobMessage> tx, Repaint repaint) {
  if (!consent_step(in, tx, repaint)) return;
  // The marker takes the same save path as a real key, so both ways of connecting answer alike.
  store_key(in, kNoCredentialMarker, tx, repaint);
}

void save_api_key_job(ConnectInputs in, std::string key, core::Sender<ConnectJobMessage> tx, Repaint repaint) {
  // No early return here, unlike the other connect jobs: the wipe below must also run when consent
  // fails, and only after store_key has finished reading the key.
  if (consent_step(in, tx, repaint)) store_key(in, key, tx, repaint);
  // The page's copy is wiped by the page; this one goes the same way.
  std::fill(key.begin(), key.end(), '\0');
}

void oauth_sign_in_job(ConnectInputs in, ConnectorEntry entry, std::shared_ptr<std::atomic<bool>> cancel,
                       core::Sender<ConnectJobMessage> tx, Repaint repaint) {
  // The cancel flag is not looked at during the consent step; it is only handed to the sign-in.
  if (!consent_step(in, tx, repaint)) return;
  if (auto err = oauth_sign_in(entry, std::move(cancel))) answer<ConnectJobMessage>(tx, ConnectFailed{*err}, repaint);
  else answer<ConnectJobMessage>(tx, Connected{}, repaint);
}

void registry_refresh_job(core::Sender<RegistryRefreshResult> tx, Repaint repaint) {
  answer(tx, fetch_connector_registry(), repaint);
}

void add_custom_server_job(CustomServer server, std::vector<SecretPair> secrets, core::Sender<ServerJobMessage> tx,
                           Repaint repaint) {
  auto err = add_mcp_server("servers", server, secrets);
  // Wiped after the add has read them and before the error check, so both outcomes pass through
  // it.
  for (auto& [_, value] : secrets) std::fill(value.begin(), value.end(), '\0');
  if (err) return answer<ServerJobMessage>(tx, ServerFailed{*err}, repaint);
  // Reloading comes before the answer, since the message says the tools can be called now.
  reload_mcp_sources();
  answer<ServerJobMessage>(tx, ServerDone{server.name + " added. Drav can call its tools now."}, repaint);
}

void remove_custom_server_job(std::string name, core::Sender<ServerJobMessage> tx, Repaint repaint) {
  if (auto err = save_mcp_servers(name)) return answer<ServerJobMessage>(tx, ServerFailed{*err}, repaint);
  answer<ServerJobMessage>(tx, ServerDone{name + " removed."}, repaint);
}

void disconnect_connector_job(std::string id, std::string display_name, core::Sender<std::string> tx,
                              Repaint repaint) {
  // The token goes first, so the reload already runs without it.
  delete_connector_token(id);
  reload_mcp_sources();
  answer(tx, display_name + ": disconnected. Its sign-in was removed from this computer.", repaint);
}

bool load_connector_catalogue_job(Repaint repaint) { return start_connector_catalogue_load(std::move(repaint)); }

void start_connector_job(std::string_view name, std::move_only_function<void()> body) {
  // The lambda is mutable because calling a move_only_function<void()> needs a non-const object.
  // The HTTP release must follow the body on this same thread, where the job made its requests.
  core::spawn_named_or_log(name, [body = std::move(body)]() mutable {
    body();
    core::release_thread_http();
  });
}

}  // namespace drav::connectors
