#include "agent/connectors/recommended_connectors.h"

#include <algorithm>
#include <mutex>

#include "agent/convo/team_shared.h"
#include "drav/core/json/value.h"
#include "drav/core/log.h"
#include "drav/core/sha256.h"
#include "drav/core/unicode.h"

namespace drav::connectors {
namespace {

std::mutex g_team_mu;
TeamItemHooks& team_slot() {
  static TeamItemHooks h;
  return h;
}
TeamItemHooks team_hooks() {
  std::lock_guard lock(g_team_mu);
  return team_slot();
}

}  // namespace

void set_team_item_hooks(TeamItemHooks h) {
  std::lock_guard lock(g_team_mu);
  team_slot() = std::move(h);
}

std::string team_shared_item_id(std::string_view kind, std::string_view name, std::string_view key) {
  if (auto h = team_hooks(); h.item_id) return h.item_id(kind, name, key);
  core::Sha256 hasher;
  hasher.update(kind);
  hasher.update(std::string_view("\0", 1));
  hasher.update(name);
  hasher.update(std::string_view("\0", 1));
  hasher.update(key);
  return std::string(kind.substr(0, 2)) + "_" + hasher.finish_hex().substr(0, 24);
}

RecommendedConnectors read_recommended_connectors() {
  RecommendedConnectors out;
  const auto mirror = relay::team_shared_items();
  if (!mirror) return out;
  auto item = std::find_if(mirror->items.begin(), mirror->items.end(),
                           [](const relay::Item& i) { return i.kind == kRecommendedKind; });
  if (item == mirror->items.end()) return out;
  const json::Value& body = item->body.get();
  if (!body.is_object()) return out;
  auto list = body.find("connectors");
  if (list == body.end() || !list->is_array()) return out;
  for (const auto& el : *list) {
    if (!el.is_object()) continue;
    auto id = el.find("id");
    if (id == el.end() || !id->is_string()) continue;
    std::string trimmed(core::trim(id->get_ref<const std::string&>()));
    if (trimmed.empty() || std::find(out.begin(), out.end(), trimmed) != out.end()) continue;
    out.push_back(std::move(trimmed));
  }
  return out;
}

void recommended_connectors_section(std::string_view id) {
  RecommendedConnectors list = read_recommended_connectors();
  if (std::find(list.begin(), list.end(), id) != list.end()) std::erase(list, std::string(id));
  else list.emplace_back(id);
  const std::string item_id = team_shared_item_id(kRecommendedKind, kRecommendedName, "recommended");
  const TeamItemHooks h = team_hooks();
  if (list.empty()) {
    if (h.remove) h.remove(item_id, std::string(kRecommendedName));
    else log::warn("connectors", "removing a team item is not available yet");
    return;
  }
  json::Value ids = json::Value::array();
  for (const std::string& c : list) ids.push_back(json::Value{{"id", c}});
  json::Value body = json::Value::object();
  body["connectors"] = std::move(ids);
  if (h.share) h.share(item_id, std::string(kRecommendedKind), std::string(kRecommendedName), json::FreeValue(std::move(body)));
  else log::warn("connectors", "sharing a team item is not available yet");
}

}  // namespace drav::connectors
