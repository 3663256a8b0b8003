/*
 * Talks to the relay's memory endpoints and turns the answers into text for the model or into
 * lists for the panel and the turn-end worker. Requests are built per call and go out through
 * memory_call, which adds what they share. The two tools put a failure into words in angle
 * brackets, while the listing returns an empty list, so its callers can't tell a failed call from
 * a project without notes. The worker depends on order: list, report, wait, list again, compare.
 */
#include "agent/relay_client/tools/project_memory.h"

#include <nlohmann/json.hpp>

#include <thread>

#include "agent/relay_client/account/list_texts.h"
#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "settings/settings_store.h"

namespace drav::relay {

namespace {

using nlohmann::ordered_json;

// Sets the timeout and the relay's authorization in one place, so the callers fill in just the URL
// and, for a save, the method, header and body.
core::HttpResult memory_call(core::HttpRequest request) {
  request.total_timeout = kMemoryTimeout;
  return send_relay_request(add_relay_auth(std::move(request)));
}

bool success(long status) { return status >= 200 && status <= 299; }

std::int64_t unix_now(const core::Clock& clock) {
  return std::chrono::duration_cast<std::chrono::seconds>(clock.system_now().time_since_epoch()).count();
}

}  // namespace

// Works on bytes, so a character outside ASCII becomes several escapes: "é d" in UTF-8 gives
// "%C3%A9+d".
std::string form_url_encode(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : value) {
    // Without the unsigned cast a byte above 127 could be negative, and `c >> 4` would then index
    // before the start of kHex.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string tool_recall_project_memory(std::string_view project_id) {
  core::HttpRequest request;
  request.url = relay_base_url() + "/v1/memory/recall?project_id=" + form_url_encode(project_id);
  auto answer = memory_call(std::move(request));
  if (!answer) return "<memory unreachable: " + answer.error().message + ">";
  if (!success(answer->status)) return "<memory error: " + http_status_text(answer->status) + ">";
  // A body that doesn't parse, or has no "notes" array, leaves the list empty and reads to the
  // model like a project with no notes.
  const auto j = json::parse_value(answer->body);
  std::vector<std::string> notes;
  if (j && j->is_object())
    if (auto it = j->find("notes"); it != j->end() && it->is_array())
      notes = settings::json_string_items(it->get_ref<const json::Value::array_t&>());
  if (notes.empty()) return "<no shared project notes yet>";
  std::string out = "Shared project memory (" + std::to_string(notes.size()) + " notes):\n";
  for (std::size_t i = 0; i < notes.size(); ++i) out += (i ? "\n- " : "- ") + notes[i];
  return out;
}

std::string tool_save_project_memory(std::string_view project_id, std::string_view author, std::string_view note) {
  ordered_json body = ordered_json::object();
  body["author"] = std::string(author);
  body["note"] = std::string(note);
  body["project_id"] = std::string(project_id);
  core::HttpRequest request;
  request.method = "POST";
  request.url = relay_base_url() + "/v1/memory/remember";
  request.headers.emplace_back("content-type", "application/json");
  // By default dump throws on invalid UTF-8. With `replace` a bad byte in the note becomes U+FFFD
  // and the save still goes out.
  request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  auto answer = memory_call(std::move(request));
  if (!answer) return "<memory unreachable: " + answer.error().message + ">";
  if (success(answer->status)) return "<saved to shared project memory>";
  return "<memory error: " + http_status_text(answer->status) + ">";
}

std::vector<MemoryItem> fetch_project_memory(std::string_view project_id) {
  core::HttpRequest request;
  request.url = relay_base_url() + "/v1/memory/list?project_id=" + form_url_encode(project_id) + "&limit=200";
  auto answer = memory_call(std::move(request));
  if (!answer || !success(answer->status)) return {};
  return read_memory_list(answer->body);
}

void project_memory_list_worker(core::Sender<std::vector<MemoryItem>> reply, std::string project_id) {
  (void)reply.send(fetch_project_memory(project_id));  // a closed tab takes nothing
}

// Blocks its thread for two relay calls and the wait between them, so it belongs on a thread of
// its own.
void memory_check_worker(agent::EventSender sender, std::filesystem::path cwd, MemoryWorkerHooks hooks) {
  const core::Clock& clock = hooks.clock ? *hooks.clock : core::system_clock();
  const std::string project = project_id_of_folder(cwd);
  const std::vector<MemoryItem> first = fetch_project_memory(project);
  std::vector<RecalledMemory> recalled = recent_notes_as_recalled(first, kRecalledShown, unix_now(clock));
  if (!recalled.empty()) (void)sender.send(agent::event::MemoriesRecalled{std::move(recalled)});  // a closed pane takes nothing
  if (hooks.sleep) hooks.sleep(kMemoryRecheckAfter);
  else std::this_thread::sleep_for(kMemoryRecheckAfter);
  const std::vector<MemoryItem> second = fetch_project_memory(project);
  // Only the growth in count matters: 3 notes, then 5, reports 2. The test also keeps the unsigned
  // subtraction from wrapping when the second list is shorter, as when that call failed and came
  // back empty.
  if (second.size() > first.size())
    (void)sender.send(agent::event::MemoriesSaved{std::uint32_t(second.size() - first.size())});  // a closed pane takes nothing
}

std::string note_snippet(std::string_view text, std::size_t limit) { return one_line_excerpt(text, limit); }

std::vector<RecalledMemory> recent_notes_as_recalled(const std::vector<MemoryItem>& items, std::size_t n,
                                                     std::int64_t now) {
  std::vector<RecalledMemory> recalled;
  // Walks from the back because the list's last notes are wanted first: items a, b, c with n = 2
  // give c, b. An empty list or n = 0 gives nothing.
  for (auto it = items.rbegin(); it != items.rend() && recalled.size() < n; ++it)
    recalled.push_back(RecalledMemory{note_snippet(it->note, kMemorySnippetChars),
                                      compact_duration_text(it->created_at, now), 0});
  return recalled;
}

std::vector<RecalledMemory> recent_notes_as_recalled(const std::vector<MemoryItem>& items, std::size_t n) {
  return recent_notes_as_recalled(items, n, unix_now(core::system_clock()));
}

}  // namespace drav::relay
