#include "agent/mcp/server_list.h"

#include <algorithm>

#include "agent/context/library_index.h"
#include "agent/mcp/key_store.h"
#include "agent/mcp/sources.h"
#include "library/cache.h"
#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/core/shared_cell.h"
#include "drav/core/unicode.h"
#include "settings/data_dirs.h"

namespace drav::agent::mcp {
namespace fs = std::filesystem;
using Json = json::Value;

namespace {

constexpr std::string_view kReadFailed = "Drav could not read your server list. Open the file and check it.";

core::SharedRwCell<std::shared_ptr<const McpConfig>>& config_cell() {
  static auto* c = new core::SharedRwCell<std::shared_ptr<const McpConfig>>();
  return *c;
}

std::optional<Json> parse_text(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto v = json::parse_value(text);
  if (!v) return std::nullopt;
  return std::move(*v);
}

std::string io_kind_text(const core::WriteFailure& f) { return std::string(drav::io_kind_name(f.kind)); }

std::optional<std::string> write_document(const fs::path& file, const Json& doc) {
  const std::string text = json::write_value_text(doc, true);
  if (auto w = core::replace_file_atomically(file, text); !w)
    return "Drav could not save your server list (" + io_kind_text(w.error()) + ").";
  return std::nullopt;
}

}  // namespace

std::string custom_secret_scope(std::string_view server) { return "custom:" + std::string(server) + ":"; }

fs::path global_mcp_file() { return settings::config_dir() / "mcp.json"; }

LibraryChoices read_library_choices() {
  LibraryChoices c;
  auto text = core::read_whole_file(settings::config_dir() / "library.json", 16u << 20);
  if (!text) return c;
  auto doc = parse_text(*text);
  if (!doc || !doc->is_object()) return c;
  auto set_of = [&](const char* key, std::set<std::string>& out) {
    if (auto it = doc->find(key); it != doc->end() && it->is_array())
      for (const auto& k : *it)
        if (k.is_string()) out.insert(k.get<std::string>());
  };
  set_of("disabled", c.disabled);
  set_of("enabled", c.enabled);
  if (auto it = doc->find("imported"); it != doc->end() && it->is_object())
    for (const auto& [k, v] : it->items())
      if (auto p = library::parse_provenance(json::write_value_text(v))) c.imported.emplace(k, std::move(*p));
  if (auto it = doc->find("pins"); it != doc->end() && it->is_array())
    for (const auto& k : *it)
      if (k.is_string()) c.pins.push_back(k.get<std::string>());
  return c;
}

std::optional<std::string> import_record_to_value(const Provenance& p) {
  Json v = {{"imported_from", p.imported_from}, {"imported_at", p.imported_at}, {"sha256", p.sha256}};
  return json::write_value_text(v);
}

fs::path project_library_dir(bool project, const std::optional<fs::path>& folder, std::string_view file) {
  if (project && folder) return agent::project_root_of(*folder) / ".drav" / std::string(file);
  return settings::config_dir() / std::string(file);
}

std::shared_ptr<const McpConfig> load_mcp_servers() {
  {
    auto g = config_cell().read();
    if (*g) return *g;
  }
  auto cfg = std::make_shared<McpConfig>();
  if (auto text = core::read_whole_file(global_mcp_file(), 16u << 20)) cfg->servers = parse_mcp_servers_map(*text);
  cfg->choices = read_library_choices();
  std::shared_ptr<const McpConfig> shared = std::move(cfg);
  publish_mcp_server_list(shared);
  return shared;
}

void publish_mcp_server_list(std::shared_ptr<const McpConfig> list) { config_cell().set(std::move(list)); }

void forget_mcp_server_list() { config_cell().set(nullptr); }

std::optional<std::string> add_mcp_server(const fs::path& file, std::string_view top_key, const McpServerEntry& entry,
                                          const TextPairs& secrets, const std::optional<Provenance>& provenance) {
  Json doc = Json::object();
  std::error_code ec;
  if (fs::symlink_status(file, ec).type() != fs::file_type::not_found) {
    auto text = core::read_whole_file(file, 16u << 20);
    if (!text) return std::string(kReadFailed);
    auto parsed = parse_text(*text);
    if (!parsed) return std::string(kReadFailed);
    doc = std::move(*parsed);
  }
  const std::string top(top_key);
  if (!doc.is_object() || (doc.contains(top) && !doc[top].is_object())) return std::string(kReadFailed);
  const std::string scope = custom_secret_scope(entry.name);
  for (const auto& [name, value] : secrets) {
    if (value.empty()) continue;
    if (keystore_put_scoped(scope + name, value) == kNotStored) return name + " could not be stored on this computer.";
  }
  Json obj = Json::object();
  if (!entry.url) {
    obj["command"] = entry.command;
    obj["args"] = entry.args;
    Json env = Json::object();
    for (const auto& [k, v] : entry.env) env[k] = "";
    obj["env"] = std::move(env);
  } else {
    obj["url"] = *entry.url;
    Json headers = Json::object();
    for (const auto& [k, v] : entry.headers) headers[k] = "";
    obj["headers"] = std::move(headers);
  }
  obj["env_from_keystore"] = true;
  if (entry.type) obj["type"] = *entry.type;
  if (provenance) {
    auto text = import_record_to_value(*provenance);
    obj["imported"] = text ? json::parse_value(*text).value_or(Json()) : Json();
  }
  if (!doc.contains(top)) doc[top] = Json::object();
  doc[top][entry.name] = std::move(obj);
  return write_document(file, doc);
}

std::optional<std::string> remove_mcp_server(std::string_view name) {
  const fs::path file = global_mcp_file();
  std::error_code ec;
  const bool exists = fs::symlink_status(file, ec).type() != fs::file_type::not_found;
  if (!exists) return std::nullopt;  // nothing to remove
  // An existing file that cannot be read is not an empty list: saying so beats a silent ok.
  auto text = core::read_whole_file(file, 16u << 20);
  if (!text) return std::string("Drav could not read your server list.");
  auto doc = parse_text(*text);
  if (!doc || !doc->is_object()) return std::string("Drav could not read your server list.");
  const std::string n(name);
  for (const char* top : {"servers", "mcpServers"})
    if (auto it = doc->find(top); it != doc->end() && it->is_object()) it->erase(n);
  if (auto failed = write_document(file, *doc)) return failed;

  const std::string scope = custom_secret_scope(name);
  std::vector<std::string> names = saved_provider_key_ids(scope);
  for (const auto& e : load_mcp_servers()->servers) {
    if (e.name != name) continue;
    for (const auto& [k, v] : e.env) names.push_back(scope + k);
    for (const auto& [k, v] : e.headers) names.push_back(scope + k);
  }
  for (const auto& secret : names)
    if (keystore_delete(secret)) bump_keys_generation();
  refresh_mcp_sources();
  return std::nullopt;
}

namespace {
// The library's cache drops this client's server state whenever it is aged.
[[maybe_unused]] const bool g_forget_registered =
    (library::set_forget_mcp_server_list([] { forget_mcp_server_list(); }), true);
}  // namespace

void invalidate_library_caches() { library::expire_library_caches(); }

}  // namespace drav::agent::mcp
