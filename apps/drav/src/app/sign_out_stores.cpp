/*
 * Reads and rewrites keys.json, a flat map from name to string, to drop provider keys and
 * connector sign-ins. Both removals end in remove_names, which loads the whole map, erases names
 * and writes it back. Connector sign-ins are reached through a small store built over those
 * functions, with the ids from the cached registry.
 */
#include "app/sign_out_stores.h"

#include "app/external_open.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"
#include "settings/data_dirs.h"
#include "settings/session_file_writer.h"
#include "settings/text_util.h"

namespace drav::app {
namespace fs = std::filesystem;
namespace {

fs::path keys_file() { return settings::config_dir() / "keys.json"; }

bool connector_id_ok(std::string_view id) {
  if (id.size() < 2 || id.size() > 32) return false;
  for (char c : id)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  return true;
}

// Removes the names present in the file with one rewrite; the number removed.
std::size_t remove_names(const std::vector<std::string>& names) {
  auto keys = read_keys_file();
  std::size_t removed = 0;
  for (const auto& n : names) removed += keys.erase(n);
  if (removed > 0 && !write_keys_file(keys)) return 0;
  return removed;
}

}  // namespace

std::map<std::string, std::string> read_keys_file() {
  std::map<std::string, std::string> out;
  auto text = settings::detail::read_text_file(keys_file().string());
  if (!text) return out;
  auto v = json::parse_value(*text);
  if (!v || !v->is_object()) return out;
  for (auto it = v->begin(); it != v->end(); ++it) {
    // One value that is not a string empties the whole result. remove_names then finds nothing to
    // erase and leaves the file as it is, instead of rewriting it without that entry.
    if (!it.value().is_string()) return {};
    out.emplace(it.key(), it.value().get<std::string>());
  }
  return out;
}

bool write_keys_file(const std::map<std::string, std::string>& keys) {
  json::Value v = json::Value::object();
  for (const auto& [k, value] : keys) v[k] = value;
  return settings::write_file_atomically(keys_file(), json::write_value_text(v, true), 0600).has_value();
}

std::size_t forget_provider_keys() {
  std::vector<std::string> names(kProviderIds.begin(), kProviderIds.end());
  return remove_names(names);
}

std::vector<std::string> cached_connector_ids() {
  std::vector<std::string> ids;
  auto text = settings::detail::read_text_file((settings::config_dir() / "connectors-registry.json").string());
  if (!text) return ids;
  auto v = json::parse_value(*text);
  if (!v || !v->is_object()) return ids;
  auto list = v->find("connectors");
  if (list == v->end() || !list->is_array()) return ids;
  for (const auto& entry : *list) {
    if (!entry.is_object()) continue;
    auto id = entry.find("id");
    if (id == entry.end() || !id->is_string()) continue;
    std::string trimmed(core::trim(id->get<std::string>()));
    if (connector_id_ok(trimmed)) ids.push_back(std::move(trimmed));
  }
  return ids;
}

std::size_t forget_connector_sign_ins() {
  SecretStore store;
  store.names = [](std::string_view prefix) {
    std::vector<std::string> out;
    for (const auto& [name, value] : read_keys_file())
      if (name.starts_with(prefix)) out.push_back(name);
    return out;
  };
  // True only when the name was present and the rewrite succeeded. Each call reads the file
  // afresh, so it sees earlier removals.
  store.remove = [](const std::string& name) -> Result<bool> { return remove_names({name}) == 1; };
  return forget_connector_secrets(cached_connector_ids(), store);
}

}  // namespace drav::app
