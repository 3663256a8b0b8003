#include "agent/mcp/server_list.h"

#include <algorithm>

#include "agent/context/library_index.h"
#include "agent/mcp/key_store.h"
#include "agent/mcp/sources.h"
#include "library/cache.h"
#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "drav/core/log.h"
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

std::string save_failed(const fs::path& file, const core::WriteFailure& f) {
  return "Drav could not save your server list (" + core::write_refusal_words(file, f) + ").";
}

std::optional<std::string> write_text(const fs::path& file, std::string_view text) {
  core::AtomicWriteOptions options;
  options.reusable_temp = true;  // a write killed midway leaves one temporary, not one per write
  if (auto w = core::replace_file_atomically(file, text, options); !w) return save_failed(file, w.error());
  return std::nullopt;
}

// The list in `file` as one reads it, `top` (when named) an object in it: an empty object when
// there is no file. One that is there but does not read so fails with `unreadable`, one past
// the cap with its own words.
struct ServerDocument {
  Json doc;
  std::optional<std::string> text;  // the file's bytes; none when there was no file
};
Result<ServerDocument> read_server_document(const fs::path& file, std::string_view unreadable, const std::string& top = {}) {
  library::ServerListFile list = library::read_server_list(file);
  using State = library::ServerListFile::State;
  if (list.state == State::missing) return ServerDocument{Json::object(), std::nullopt};
  if (list.state == State::too_large) return fail(*list.notice);
  if (list.state == State::read)
    if (auto doc = parse_text(list.text); doc && (top.empty() || !doc->contains(top) || (*doc)[top].is_object()))
      return ServerDocument{std::move(*doc), std::move(list.text)};
  return fail(std::string(unreadable));
}

Json entry_object(const McpServerEntry& entry, const std::optional<Provenance>& provenance) {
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
  return obj;
}

// The list's new text with every server put under `top`, or why it is not written: past the
// cap, the whole is refused as `refused_as`.
Result<std::string> with_servers(Json doc, const fs::path& file, const std::string& top, std::span<const ServerToAdd> servers,
                                 std::string_view refused_as) {
  if (!doc.contains(top)) doc[top] = Json::object();
  Json& map = doc[top];
  for (const ServerToAdd& s : servers) map[s.entry.name] = entry_object(s.entry, s.provenance);
  std::string text = json::write_value_text(doc, true);
  if (auto big = library::server_list_too_large(file, text.size(), refused_as)) return fail(*big);
  return text;
}

// Takes `name` out of both top keys of `file`, locked from the read to the rename.
std::optional<std::string> remove_from_file(const fs::path& file, std::string_view name) {
  auto lock = core::lock_for_update(file);
  if (!lock) return save_failed(file, lock.error());
  // An existing file that cannot be read is not an empty list: saying so beats a silent ok.
  auto read = read_server_document(file, "Drav could not read your server list.");
  if (!read) return read.error().message;
  const std::string n(name);
  for (const char* top : {"servers", "mcpServers"})
    if (auto it = read->doc.find(top); it != read->doc.end() && it->is_object()) it->erase(n);
  return write_text(file, json::write_value_text(read->doc, true));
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
  // The library's reader and cap: what the agent may call is what the Library lists.
  library::ServerListFile list = library::read_server_list(global_mcp_file());
  if (list.state == library::ServerListFile::State::read) cfg->servers = parse_mcp_servers_map(list.text);
  cfg->notice = std::move(list.notice);
  cfg->choices = read_library_choices();
  std::shared_ptr<const McpConfig> shared = std::move(cfg);
  publish_mcp_server_list(shared);
  return shared;
}

void publish_mcp_server_list(std::shared_ptr<const McpConfig> list) { config_cell().set(std::move(list)); }

void forget_mcp_server_list() { config_cell().set(nullptr); }

std::optional<std::string> add_mcp_servers(const fs::path& file, std::string_view top_key,
                                           std::span<const ServerToAdd> servers, std::string_view refused_as,
                                           const std::function<std::optional<std::string>()>& then) {
  const std::string top(top_key);
  // Checked before any secret is stored, so a refused add changes nothing.
  {
    auto read = read_server_document(file, kReadFailed, top);
    if (!read) return read.error().message;
    if (auto text = with_servers(std::move(read->doc), file, top, servers, refused_as); !text) return text.error().message;
  }
  // Stored before the lock is taken: the key store may wait for the user to unlock it.
  for (const ServerToAdd& s : servers) {
    const std::string scope = custom_secret_scope(s.entry.name);
    for (const auto& [name, value] : s.secrets) {
      if (value.empty()) continue;
      if (keystore_put_scoped(scope + name, value) == kNotStored) return name + " could not be stored on this computer.";
    }
  }
  // From the read to the rename: another process adding a server meanwhile keeps it.
  auto lock = core::lock_for_update(file);
  if (!lock) return save_failed(file, lock.error());
  auto read = read_server_document(file, kReadFailed, top);
  if (!read) return read.error().message;
  const std::optional<std::string> before = std::move(read->text);
  auto text = with_servers(std::move(read->doc), file, top, servers, refused_as);
  if (!text) return text.error().message;
  if (auto failed = write_text(file, *text)) return failed;
  if (!then) return std::nullopt;
  auto failed = then();
  if (!failed) return std::nullopt;
  // What follows the list did not land: the list goes back to what it was.
  std::error_code ec;
  if (before ? write_text(file, *before).has_value() : !fs::remove(file, ec))
    log::warn("drav::mcp", "could not put back " + file.string() + " after: " + *failed);
  return failed;
}

std::optional<std::string> add_mcp_server(const fs::path& file, std::string_view top_key, const McpServerEntry& entry,
                                          const TextPairs& secrets, const std::optional<Provenance>& provenance) {
  const ServerToAdd one{entry, secrets, provenance};
  return add_mcp_servers(file, top_key, std::span(&one, 1), entry.name + " was not added");
}

std::optional<std::string> remove_mcp_server(std::string_view name) {
  const fs::path file = global_mcp_file();
  std::error_code ec;
  const bool exists = fs::symlink_status(file, ec).type() != fs::file_type::not_found;
  if (!exists) return std::nullopt;  // nothing to remove
  if (auto failed = remove_from_file(file, name)) return failed;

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
