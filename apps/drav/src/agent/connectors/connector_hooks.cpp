#include "agent/connectors/connector_hooks.h"

#include <mutex>

#include "agent/connectors/connector_catalogue.h"
#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "settings/data_dirs.h"

namespace drav::connectors {
namespace {

std::mutex g_mu;
ConnectorSecrets& secrets_slot() {
  static ConnectorSecrets s;
  return s;
}
McpHooks& hooks_slot() {
  static McpHooks h;
  return h;
}

McpHooks hooks() {
  std::lock_guard lock(g_mu);
  return hooks_slot();
}

std::filesystem::path mcp_file() { return settings::config_dir() / "mcp.json"; }

// mcp.json as an object: a missing file is an empty one; none when it does not parse.
std::optional<json::Value> read_mcp_file(bool& missing) {
  missing = false;
  auto text = core::read_whole_file(mcp_file());
  if (!text) {
    missing = true;
    return json::Value::object();
  }
  auto v = json::parse_value(*text);
  if (!v) return std::nullopt;
  return std::move(*v);
}

std::optional<std::string> write_mcp_file(const json::Value& v) {
  std::error_code ec;
  std::filesystem::create_directories(mcp_file().parent_path(), ec);
  if (auto w = core::replace_file_atomically(mcp_file(), json::write_value_text(v, true)); !w) {
    return "Drav could not save your server list (" + file_error_text(w.error()) + ").";
  }
  return std::nullopt;
}

// The least forms, until the MCP client's own are installed.
std::optional<std::string> least_add_mcp_server(const std::string& top_key, const CustomServer& server,
                                                const std::vector<SecretPair>& secrets) {
  bool missing = false;
  auto doc = read_mcp_file(missing);
  if (!doc || !doc->is_object()) return "Drav could not read your server list. Open the file and check it.";
  json::Value& top = (*doc)[top_key];
  if (top.is_null()) top = json::Value::object();
  if (!top.is_object()) return "Drav could not read your server list. Open the file and check it.";
  json::Value env = json::Value::object();
  json::Value from_store = json::Value::array();
  for (const std::string& n : server.env_names) env[n] = "";
  const ConnectorSecrets& s = connector_secrets();
  for (const auto& [name, value] : secrets) {
    env[name] = "";
    if (value.empty()) continue;
    if (!s.put || !s.put(server_secret_name(server.name, name), value))
      return name + " could not be stored on this computer.";
    from_store.push_back(name);
  }
  json::Value entry = json::Value::object();
  entry["command"] = server.command;
  entry["args"] = server.args;
  entry["env"] = std::move(env);
  if (!from_store.empty()) entry["env_from_keystore"] = std::move(from_store);
  top[server.name] = std::move(entry);
  return write_mcp_file(*doc);
}

std::optional<std::string> least_save_mcp_servers(const std::string& name) {
  bool missing = false;
  auto doc = read_mcp_file(missing);
  if (missing) return std::nullopt;
  if (!doc || !doc->is_object()) return "Drav could not read your server list.";
  std::vector<std::string> stored;
  for (const char* key : {"servers", "mcpServers"}) {
    auto top = doc->find(key);
    if (top == doc->end() || !top->is_object()) continue;
    auto it = top->find(name);
    if (it == top->end()) continue;
    if (it->is_object())
      if (auto env = it->find("env"); env != it->end() && env->is_object())
        for (const auto& [var, _] : env->items()) stored.push_back(var);
    top->erase(it);
  }
  if (auto err = write_mcp_file(*doc)) return err;
  const ConnectorSecrets& s = connector_secrets();
  bool removed = false;
  for (const std::string& var : stored)
    if (s.remove && s.remove(server_secret_name(name, var))) removed = true;
  if (removed && s.bump_generation) s.bump_generation();
  reload_mcp_sources();
  return std::nullopt;
}

}  // namespace

void set_connector_secrets(ConnectorSecrets secrets) {
  std::lock_guard lock(g_mu);
  secrets_slot() = std::move(secrets);
}

const ConnectorSecrets& connector_secrets() { return secrets_slot(); }

void set_mcp_hooks(McpHooks h) {
  std::lock_guard lock(g_mu);
  hooks_slot() = std::move(h);
}

std::string file_error_text(const core::WriteFailure& f) {
  if (f.os_code != 0) return std::error_code(f.os_code, std::generic_category()).message();
  return std::string(io_kind_name(f.kind));
}

std::string server_secret_name(std::string_view server, std::string_view variable) {
  return "mcp-env:" + std::string(server) + ":" + std::string(variable);
}

void reload_mcp_sources() {
  if (auto h = hooks(); h.reload_mcp_sources) return h.reload_mcp_sources();
  clear_connector_caches();
  ensure_connector_registry();
}

void clear_mcp_server_cache() {
  if (auto h = hooks(); h.clear_mcp_server_cache) h.clear_mcp_server_cache();
}

void save_oauth_tokens(const std::string& id, const ConnectorToken& token) {
  if (auto h = hooks(); h.save_oauth_tokens) return h.save_oauth_tokens(id, token);
  const ConnectorSecrets& s = connector_secrets();
  if (s.put) (void)s.put(std::string(kConnectorSecretPrefix) + id, connector_token_text(token));
}

std::optional<std::string> add_mcp_server(const std::string& top_key, const CustomServer& server,
                                          const std::vector<SecretPair>& secrets) {
  if (auto h = hooks(); h.add_mcp_server) return h.add_mcp_server(top_key, server, secrets);
  return least_add_mcp_server(top_key, server, secrets);
}

std::optional<std::string> save_mcp_servers(const std::string& name) {
  if (auto h = hooks(); h.save_mcp_servers) return h.save_mcp_servers(name);
  return least_save_mcp_servers(name);
}

std::optional<std::string> oauth_sign_in(const ConnectorEntry& entry, std::shared_ptr<std::atomic<bool>> cancel) {
  if (auto h = hooks(); h.oauth_sign_in) return h.oauth_sign_in(entry, std::move(cancel));
  return "sign-in is not available yet";
}

}  // namespace drav::connectors
