// Sharing items with the team and taking them back: the stable item id, one PUT or DELETE
// with the version last seen as precondition, one result text, then a refresh.
#include <limits>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "agent/context/rules_text.h"
#include "agent/relay_client/channel/relay_http.h"
#include "agent/relay_client/team_shared/team_shared.h"
#include "agent/relay_client/team_shared/team_shared_http.h"
#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/core/json/writer.h"
#include "drav/core/sha256.h"
#include "drav/core/shared_cell.h"
#include "drav/core/unicode.h"
#include "drav/core/url_encode.h"
#include "settings/data_dirs.h"

namespace drav::relay {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kUnreachable = "Drav could not reach the relay.";

// Built on first use and shared by the jobs that post texts and the caller that takes them.
core::SharedCell<std::vector<std::string>>& status_cell() {
  static core::SharedCell<std::vector<std::string>> cell;
  return cell;
}

// The word that starts an item's id. Changing one gives already shared items a new id, so the next
// share would create a second copy.
std::string_view kind_key(std::string_view kind) {
  static constexpr std::pair<std::string_view, std::string_view> kKeys[] = {
      {"drive_workflow", "wf"}, {"drive_prompt", "pr"}, {"drive_notebook", "nb"},  {"drive_env", "env"},
      {"rules", "rules"},       {"tab_config", "tab"},  {"skill", "skill"},        {"prompt", "prompt"},
      {"mcp_server", "mcp"},    {"agent_profile", "profile"}, {"connector_list", "conn"},
  };
  for (const auto& [k, key] : kKeys)
    if (k == kind) return key;
  return "item";
}

std::string item_url(const std::string& id) { return relay_base_url() + "/v1/team/shared/" + core::percent_encode(id); }

// Version 7 becomes the header if-match: "7", where the quotes belong to the HTTP entity tag.
// Without a version no header is sent and the request carries no condition.
core::HttpHeaders precondition(std::optional<std::int64_t> version) {
  core::HttpHeaders h;
  if (version) h.emplace_back("if-match", fmt::format("\"{}\"", *version));
  return h;
}

// Gives nullopt for text that is not a JSON object and for a version that is missing, not an
// integer, zero or negative.
std::optional<std::int64_t> positive_version(std::string_view body) {
  auto v = json::parse_value(body);
  if (!v || !v->is_object()) return std::nullopt;
  auto it = v->find("version");
  if (it == v->end()) return std::nullopt;
  std::int64_t n = 0;
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    // Checked before the cast, which would turn a larger value into a negative one.
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    n = static_cast<std::int64_t>(u);
  } else if (it->is_number_integer()) {
    n = it->get<std::int64_t>();
  } else {
    return std::nullopt;
  }
  return n > 0 ? std::optional(n) : std::nullopt;
}

}  // namespace

// The Drive object's id: its kind word, display name and its path under the Drive root.
std::string drive_share_entry(const fs::path& root, const fs::path& object, std::string_view kind_word) {
  // The full path is only the fallback for an object outside the root. With root /d, the object
  // /d/env/dev.json gives the seed env/dev.json, so the id does not depend on where the root lies.
  std::string seed = object.generic_string();
  const fs::path rel = object.lexically_relative(root);
  if (!rel.empty() && *rel.begin() != "..") seed = rel.generic_string();
  // The seed is hashed, so both kinds of separator must end up as one or the same object would get
  // two ids.
  for (char& c : seed)
    if (c == '\\') c = '/';
  return team_shared_item_id(kind_word, agent::drive_display_name(object), seed);
}

// Joins the kind's key, a readable slug and six hex digits. The kind "prompt" with the name "My
// Plan!" gives "prompt-my-plan-" and the digits. The digits come from kind and seed, so two items
// of one name still differ; a name without ASCII letters or digits leaves only key and digits.
std::string team_shared_item_id(std::string_view kind, std::string_view name, std::string_view seed) {
  std::string slug;
  const std::string lower = core::to_lower(name);
  for (const core::CodePoint c : core::code_points(lower)) {
    const char32_t cp = c.value;
    if (cp < 0x80 && std::isalnum(static_cast<unsigned char>(cp)))
      slug += static_cast<char>(cp);
    else if (!slug.empty() && slug.back() != '-')
      slug += '-';
    // Each round adds at most one character, so the slug stops at 40.
    if (slug.size() > 39) break;
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  std::string text(kind);
  // The line break keeps kind and seed apart, so that different pairs do not run together into the
  // same hashed text.
  text += '\n';
  text += seed;
  const std::string digest = core::sha256_hex(text).substr(0, 6);
  std::string id(kind_key(kind));
  if (!slug.empty()) id += "-" + slug;
  return id + "-" + digest;
}

// The relay's own message wins when it is a non-empty string; the fixed texts serve only replies
// without one.
std::string team_share_refusal_text(long status, std::string_view body) {
  if (auto v = json::parse_value(body); v && v->is_object())
    if (auto it = v->find("message"); it != v->end() && it->is_string() && !it->get_ref<const std::string&>().empty())
      return it->get<std::string>();
  if (status == 401) return "Sign in to share with your team.";
  if (status == 403) return "Only the team's owner or an admin can share with the team.";
  return fmt::format("The relay refused ({}).", status);
}

// Returns the version the relay assigned. A reply of 200 without a positive version counts as a
// failure, since nothing then confirms that the item was stored.
Result<std::int64_t> share_team_item(const std::string& id, const std::string& kind,
                                     const std::string& name, const json::FreeValue& body,
                                     std::optional<std::int64_t> version) {
  std::string payload;
  json::Writer w(payload);
  w.begin_object();
  w.key("kind");
  w.string(kind);
  w.key("name");
  w.string(name);
  w.key("body");
  w.value(body.get());
  w.end_object();
  auto answer = team_relay_request("PUT", item_url(id), precondition(version), std::move(payload),
                                   team_request_limits().share, std::nullopt);
  if (!answer) return fail(std::string(kUnreachable));
  if (answer->status == 200) {
    if (auto v = positive_version(answer->body)) return *v;
    return fail("The relay did not confirm the share.");
  }
  return fail(team_share_refusal_text(answer->status, answer->body));
}

drav::Status remove_team_item(const std::string& id, std::optional<std::int64_t> version) {
  auto answer = team_relay_request("DELETE", item_url(id), precondition(version), {}, team_request_limits().share,
                                   std::nullopt);
  if (!answer) return fail(std::string(kUnreachable));
  if (answer->status == 200) {
    auto v = json::parse_value(answer->body);
    // Status 200 alone is not enough: the reply must also say "deleted": true.
    if (v && v->is_object())
      if (auto it = v->find("deleted"); it != v->end() && it->is_boolean() && it->get<bool>()) return {};
    return fail("The relay did not confirm the removal.");
  }
  return fail(team_share_refusal_text(answer->status, answer->body));
}

std::string append_share_notes(const std::vector<std::string>& notes, std::string text) {
  for (const std::string& note : notes) text += " " + note;
  return text;
}

// Looks up the id in the local snapshot to choose between first share and update. A known item is
// sent with its version as the condition and reported as updated; with no snapshot or no match it
// goes without a condition and is reported as shared.
void share_team_item_job(const std::string& id, const std::string& kind, const std::string& name,
                         const json::FreeValue& body, const std::vector<std::string>& notes) {
  std::optional<std::int64_t> version;
  if (auto snap = team_shared_items())
    for (const Item& item : snap->mirror.items)
      if (item.id == id) {
        version = item.version;
        break;
      }
  auto shared = share_team_item(id, kind, name, body, version);
  std::string text;
  if (shared)
    text = append_share_notes(notes, version ? fmt::format("Updated \u201c{}\u201d for your team.", name)
                                             : fmt::format("Shared \u201c{}\u201d with your team.", name));
  else
    text = std::move(shared.error().message);
  set_team_share_status(std::move(text));
  // Runs after a refusal too, because the version held here may be the reason for it.
  refresh_team_shared_now();
}

// A file that cannot be read and one that yields no JSON body for its kind end in the same status,
// and nothing is sent.
void share_drive_object_job(const fs::path& root, const fs::path& object, const std::string& kind_word,
                            const std::string& object_kind) {
  const std::string name = agent::drive_display_name(object);
  auto text = core::read_utf8_file(object);
  std::optional<json::FreeValue> body;
  if (text) body = agent::drive_object_json(object_kind, *text);
  if (!body) {
    set_team_share_status(fmt::format("\u201c{}\u201d could not be read, so it was not shared.", name));
    return;
  }
  share_team_item_job(drive_share_entry(root, object, kind_word), kind_word, name, *body, {});
}

// Takes its arguments by value, so it owns them for as long as the request runs.
void share_team_item_worker(std::string id, std::string kind, std::string name, json::FreeValue body) {
  share_team_item_job(id, kind, name, body, {});
}

void remove_team_item_worker(std::string id, std::string name, std::optional<std::int64_t> version) {
  auto removed = remove_team_item(id, version);
  set_team_share_status(removed ? fmt::format("Removed \u201c{}\u201d from your team.", name)
                                : std::move(removed.error().message));
  refresh_team_shared_now();
}

// A failed delete is ignored so that the snapshot and etag are still cleared. The etag has to go
// with the items, since it describes data no longer held here.
void forget_team_shared_data() {
  std::error_code ec;
  fs::remove_all(team_shared_dir(), ec);
  publish_team_shared_items(nullptr);
  set_team_shared_etag(std::nullopt);
  config_files_seen();
}

// Queues the text, so several results can wait until they are taken. A poisoned cell drops the
// text instead of failing the job.
void set_team_share_status(std::string text) {
  auto g = status_cell().lock();
  if (g.was_poisoned()) return;
  g->push_back(std::move(text));
}

std::vector<std::string> take_team_share_statuses() {
  auto g = status_cell().lock();
  if (g.was_poisoned()) return {};
  // Empties the queue while the lock is held, so each text is handed out once.
  return std::exchange(*g, {});
}

namespace testing {
void poison_team_share_statuses(bool poisoned) {
  if (poisoned)
    status_cell().lock().poison();
  else
    status_cell().clear_poison();
}
}  // namespace testing

}  // namespace drav::relay
