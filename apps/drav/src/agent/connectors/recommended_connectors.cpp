/*
 * Reads the team's recommended connector ids from the local team mirror and toggles one id by
 * sending a complete new list. A toggle starts from the mirror's current list, then shares the
 * result or removes the item if nothing is left. Either step goes to a hook when its slot is
 * filled, otherwise to a relay worker on a background thread.
 */
#include "agent/connectors/recommended_connectors.h"

#include <algorithm>
#include <mutex>

#include "agent/relay_client/team_shared/team_shared.h"
#include "drav/core/thread.h"
#include "drav/core/json/value.h"
#include "drav/core/log.h"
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
  return relay::team_shared_item_id(kind, name, key);
}

RecommendedConnectors read_recommended_connectors() {
  RecommendedConnectors out;
  // The snapshot is held for the whole function because items, body and list all refer into it.
  const auto snapshot = relay::team_shared_items();
  if (!snapshot) return out;
  const auto& items = snapshot->mirror.items;
  // Only the first item of the kind counts: if its body is malformed the result is empty, and
  // later items are not tried.
  auto item = std::find_if(items.begin(), items.end(), [](const relay::Item& i) { return i.kind == kRecommendedKind; });
  if (item == items.end()) return out;
  const json::Value& body = item->body.get();
  if (!body.is_object()) return out;
  auto list = body.find("connectors");
  if (list == body.end() || !list->is_array()) return out;
  for (const auto& el : *list) {
    if (!el.is_object()) continue;
    auto id = el.find("id");
    if (id == el.end() || !id->is_string()) continue;
    std::string trimmed(core::trim(id->get_ref<const std::string&>()));
    // Order of first appearance is kept. For example, {"id":" ab "}, {"id":"ab"} and 7 give just
    // "ab".
    if (trimmed.empty() || std::find(out.begin(), out.end(), trimmed) != out.end()) continue;
    out.push_back(std::move(trimmed));
  }
  return out;
}

void recommended_connectors_section(std::string_view id) {
  RecommendedConnectors list = read_recommended_connectors();
  // The match is exact against trimmed ids. With "ab", "cd" stored, toggling "ab" leaves "cd";
  // toggling it again gives "cd", "ab", as a new id goes to the end.
  if (std::find(list.begin(), list.end(), id) != list.end()) std::erase(list, std::string(id));
  else list.emplace_back(id);
  // The inputs are constants, so sharing and removing address the same item id each time, although
  // the read above finds the item by kind.
  const std::string item_id = team_shared_item_id(kRecommendedKind, kRecommendedName, "recommended");
  const TeamItemHooks h = team_hooks();
  if (list.empty()) {
    if (h.remove) {
      h.remove(item_id, std::string(kRecommendedName));
      return;
    }
    // The version stays empty when there is no mirror or it lacks the item; the worker is started
    // all the same.
    std::optional<std::int64_t> version;
    if (const auto snapshot = relay::team_shared_items())
      for (const relay::Item& i : snapshot->mirror.items)
        if (i.id == item_id) version = i.version;
    // Captured by value, since this function returns without waiting for the thread.
    core::spawn_named_or_log("drav-team-share", [item_id, version] {
      relay::remove_team_item_worker(item_id, std::string(kRecommendedName), version);
    });
    return;
  }
  json::Value ids = json::Value::array();
  for (const std::string& c : list) ids.push_back(json::Value{{"id", c}});
  json::Value body = json::Value::object();
  body["connectors"] = std::move(ids);
  if (h.share) {
    h.share(item_id, std::string(kRecommendedKind), std::string(kRecommendedName), json::FreeValue(std::move(body)));
    return;
  }
  // Mutable so that the body, owned by the lambda, can be moved on into the worker.
  core::spawn_named_or_log("drav-team-share", [item_id, shared = json::FreeValue(std::move(body))]() mutable {
    relay::share_team_item_worker(item_id, std::string(kRecommendedKind), std::string(kRecommendedName),
                                  std::move(shared));
  });
}

}  // namespace drav::connectors
