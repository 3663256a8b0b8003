// The session's record: construction, the status line, the conversation identifier, the
// preview page, and the transcript helpers every other step uses.
#include <chrono>
#include <system_error>

#include "agent/agent_session.h"
#include "agent/around_turn.h"
#include "agent/saved/conversation_file.h"
#include "agent/neighbours.h"
#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/shell/login_env.h"
#include "drav/ui/repaint.h"
#include "logsink/events.h"
#include "settings/settings_store.h"

namespace drav::agent {

AgentSession::AgentSession(AgentSession&&) noexcept = default;
AgentSession& AgentSession::operator=(AgentSession&&) noexcept = default;
AgentSession::~AgentSession() = default;

void FrameUiContext::request_repaint_after(std::chrono::milliseconds delay) { ui::request_repaint_after(delay); }

// The session is filled in field by field and the first prompt is sent only at the end, so a turn
// started here already sees the folder, model, permissions and owner. A missing or blank prompt
// gives an idle session.
AgentSession AgentSession::make(const std::filesystem::path& folder, std::optional<std::string> prompt,
                                std::uint64_t pane_id) {
  AgentSession s;
  s.working_folder = folder;
  s.pane_id = pane_id;
  // Copied rather than moved, because the same prompt is still tested and handed to submit_input
  // below.
  s.first_prompt = prompt;
  s.focus_input = true;
  const auto settings = settings::settings_snapshot();
  // A default model that the catalogue no longer knows comes back retired and without an id: it is
  // logged and the session falls back to "auto".
  const auto pin = resolve_model_pin(settings->default_model_base);
  if (pin.retired) logsink::log_retired_pin_event("base_default", settings->default_model_base);
  s.model = pin.id.value_or("auto");
  s.model_mode = "responsive";
  // The history starts with a system message whose content is still empty, so index 0 is taken
  // before any user message is added.
  relay::stored::WireMsg system;
  system.role = "system";
  s.history.push_back(std::move(system));
  s.perm_edits = static_cast<std::uint8_t>(settings->perm_edits);
  s.perm_commands = static_cast<std::uint8_t>(settings->perm_commands);
  s.owner = current_account_key_string();
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 gives a negative count, which would wrap to a huge unsigned number; it
  // is stored as 0 instead.
  s.created = since.count() < 0 ? 0 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
  s.started_at = static_cast<std::int64_t>(s.created);
  s.folder_display = shell::display_path(folder.string());
  if (prompt && !core::trim(*prompt).empty()) s.submit_input(std::move(*prompt), folder);
  return s;
}

// Two lines of state and answer. With `job_style` the wording comes from job_status_text;
// otherwise a running turn wins over a failure text, and idle is what remains. A fresh session
// gives "status: IDLE (done)" and then "<no response yet>".
std::string AgentSession::status_line(bool job_style) const {
  std::string state;
  if (job_style) {
    state = job_status_text(turn_running, last_end);
  } else if (turn_running) {
    state = "RUNNING";
  } else if (auto exit = worker_run_state_text(*this)) {
    state = "FAILED (" + *exit + ")";
  } else {
    state = "IDLE (done)";
  }
  std::string answer = "<no response yet>";
  // Searched from the end for the last answer with visible text, so an answer just opened and
  // still empty does not hide the one before it. Only its last 4000 characters are kept.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    const auto* a = it->as<chat::Assistant>();
    if (!a || core::trim(a->text).empty()) continue;
    answer = std::string(core::tail_chars(a->text, 4000));
    break;
  }
  return "status: " + state + "\n" + answer;
}

// An identifier already set wins, then the stem of the conversation's file, and only then a stem
// worked out from the session itself. An empty identifier counts as none.
std::string AgentSession::current_conversation_id() const {
  if (conversation_id && !conversation_id->empty()) return *conversation_id;
  if (conversation_file && conversation_file->has_stem())
    return core::from_utf8_lossy(conversation_file->stem().string());
  return conversation_file_stem(*this);
}

namespace {

// The host of an http or https address, lower-cased; none for any other address.
std::optional<std::string> http_host(std::string_view url) {
  std::string_view rest;
  const std::string lower = core::to_lower(url);
  if (lower.starts_with("http://")) rest = url.substr(7);
  else if (lower.starts_with("https://")) rest = url.substr(8);
  else return std::nullopt;
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  std::string_view host;
  // A bracketed IPv6 host holds colons of its own, so it is cut at the bracket and not at the
  // first colon: "[::1]:3000" gives "::1". Without a closing bracket there is no host.
  if (rest.starts_with("[")) {
    auto close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = rest.substr(1, close - 1);
  } else {
    host = rest.substr(0, rest.find(':'));
  }
  if (host.empty()) return std::nullopt;
  return core::to_lower(host);
}

bool is_this_computer(const std::string& host) {
  return host == "localhost" || host == "0.0.0.0" || host.starts_with("127.") || host.ends_with(".localhost");
}

}  // namespace

void AgentSession::set_preview_page(const std::string& url, std::optional<std::string> label, bool refresh_only,
                                    std::shared_ptr<std::atomic<bool>> closed) {
  // An address that is not http or https, or whose host is_this_computer refuses, changes nothing,
  // the label included.
  const auto host = http_host(url);
  if (!host || !is_this_computer(*host)) return;
  bool kept = preview.url.has_value();
  // Only hosts are compared, so another port or path on the same host still counts as the page
  // already kept. A different host first drops the old page together with its `closed` flag.
  if (kept && http_host(*preview.url) != host) {
    preview.url.reset();
    preview.closed.reset();
    preview.open = false;
    kept = false;
  }
  if (!refresh_only) {
    preview.url = url;
    // A new flag replaces the old one. Without one, a page on the same host keeps the flag it had,
    // and any other page starts with none.
    if (closed) preview.closed = std::move(closed);
    else if (!kept) preview.closed.reset();
    preview.open = true;
  } else if (!(kept && preview.open)) {
    // A refresh reaches this only when no page is open on that host: the address is remembered but
    // not shown. An open page keeps its address and flag.
    preview.url = url;
    preview.closed.reset();
    preview.open = false;
  }
  if (label && !label->empty()) {
    preview.label = std::move(*label);
    preview.label_changed = true;
  }
}

namespace {

// An item that comes while the running turn's answer has not begun (a warning that the save
// failed, a notice of the turn) goes above that empty answer: the answer's waiting dots and
// the text still to come stay last, where the turn's end closes them.
void place_item(std::vector<ChatItem>& items, ChatItem item, bool turn_running) {
  if (turn_running && !items.empty() && !item.as<chat::Assistant>())
    if (const auto* a = items.back().as<chat::Assistant>(); a && !a->done && a->text.empty() && a->thinking.empty()) {
      // Only the empty answer moves up by one index; positions held for earlier items stay right.
      items.insert(items.end() - 1, std::move(item));
      return;
    }
  items.push_back(std::move(item));
}

}  // namespace

void AgentSession::push_item(ChatItem item) {
  // The panels read a short form of the user's messages and the notices.
  if (item.is_user()) transcript.push_back(TranscriptEntry{true, std::string(item.plain_text()), std::nullopt});
  else if (item.is_notice())
    transcript.push_back(TranscriptEntry{false, std::string(item.plain_text()), std::nullopt, true});
  // Comes after the transcript entries, which read the item's text before it is moved away. Other
  // kinds of item get no entry here; an answer gets its own in update_streaming_item once it is
  // finished.
  place_item(items, std::move(item), turn_running);
  ++transcript_items;
  scroll_to_latest = true;
}

void AgentSession::notice(std::string text) { push_item(ChatItem::notice(std::move(text))); }

// Does the work of push_item itself, since going through it would add a second transcript entry
// without the label and kind.
void AgentSession::push_notice_item(std::string label, std::uint8_t kind, std::string text) {
  place_item(items, ChatItem::notice(text), turn_running);
  TranscriptEntry e;
  e.notice = true;
  e.label = std::move(label);
  e.notice_kind = kind;
  e.text = std::move(text);
  transcript.push_back(std::move(e));
  ++transcript_items;
  scroll_to_latest = true;
}

std::string AgentSession::model_for_notice() const {
  // "auto" names no model, so the one picked for this turn is shown if there is one, and a neutral
  // wording otherwise.
  if (model == "auto") return one_turn_model ? *one_turn_model : model_placeholder_label();
  return model;
}

std::string model_placeholder_label() { return "the model"; }

}  // namespace drav::agent
