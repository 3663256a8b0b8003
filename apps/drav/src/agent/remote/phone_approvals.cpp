// Phone approvals and the phone inbox: the process-wide link and consent caches, the mirror of
// a pending approval, its status checks, its teardown, and the inbox of phone messages.
#include <algorithm>
#include <condition_variable>

#include "agent/around_turn.h"
#include "agent/remote/remote.h"
#include "agent/remote/control_chars.h"
#include "agent/state/pane_neighbours.h"
#include "agent/relay_client/channel/relay_http.h"
#include "drav/core/json/value.h"
#include "drav/core/log_sink.h"
#include "drav/core/redaction.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "settings/hooks.h"
#include "settings/session.h"

namespace drav::agent {

namespace {
using Steady = std::chrono::steady_clock::time_point;

struct LinkCache {
  std::mutex m;
  std::optional<std::pair<bool, Steady>> value;
};
struct ConsentCache {
  std::mutex m;
  std::optional<std::pair<TelegramConsent, Steady>> value;
};
struct Inbox {
  std::mutex m;
  std::vector<PhoneMessage> list;
  // Written under the lock; every pane's frame reads it without taking the lock.
  std::atomic<bool> any{false};
};
struct InboxPoll {
  std::mutex m;
  std::optional<Steady> last_start;
  std::atomic<bool> in_flight{false};
};
struct CloudHold {
  std::mutex m;
  std::optional<Steady> at;
};
struct Workers {
  std::mutex m;
  std::condition_variable cv;
  int running = 0;
};

LinkCache& link_cache() {
  static LinkCache c;
  return c;
}
ConsentCache& consent_cache() {
  static ConsentCache c;
  return c;
}
Inbox& inbox() {
  static Inbox i;
  return i;
}
InboxPoll& inbox_poll() {
  static InboxPoll p;
  return p;
}
CloudHold& cloud_hold() {
  static CloudHold h;
  return h;
}
// Raised (under the inbox lock) whenever the inbox and the mirror state are forgotten: a
// worker started before then belongs to an earlier link or account and stores nothing.
std::atomic<std::uint64_t>& mirror_generation() {
  static std::atomic<std::uint64_t> n{0};
  return n;
}
std::uint64_t current_mirror_generation() { return mirror_generation().load(std::memory_order_acquire); }
// A "not linked" learnt by a worker counts only for the link it was started under.
void store_not_linked_since(std::uint64_t generation) {
  std::lock_guard g(inbox().m);
  if (current_mirror_generation() == generation) set_telegram_link_state(false);
}
std::atomic<std::uint64_t>& mirror_sequence() {
  static std::atomic<std::uint64_t> n{0};
  return n;
}
Workers& workers() {
  // Never freed: a worker may still finish while statics are torn down.
  static Workers* w = new Workers;
  return *w;
}

struct Timings {
  std::mutex m;
  AroundTurnTimings t;
};
Timings& timings() {
  static Timings t;
  return t;
}

void log_mirror(std::string_view outcome, long code) {
  std::string line = "{\"event\":\"tg_mirror\",\"outcome\":";
  core::append_json_string(line, outcome);
  line += ",\"code\":" + std::to_string(code) + "}";
  core::write_log_line(std::move(line));
}

core::HttpResult relay_call(std::string method, std::string_view path, std::string body,
                            std::optional<std::chrono::milliseconds> limit) {
  core::HttpRequest r;
  r.method = std::move(method);
  r.url = relay::relay_base_url() + std::string(path);
  if (!body.empty()) {
    r.headers.emplace_back("content-type", "application/json");
    r.body = std::move(body);
  }
  r.total_timeout = limit;
  return relay::send_relay_request(relay::add_relay_auth(std::move(r)));
}

std::uint32_t consent_number(const json::Value& v, const char* key) {
  auto it = v.find(key);
  if (it == v.end() || !it->is_number_integer()) return 0;
  if (it->is_number_unsigned()) {
    const auto n = it->get<std::uint64_t>();
    return n > UINT32_MAX ? 0 : static_cast<std::uint32_t>(n);
  }
  const auto n = it->get<std::int64_t>();
  return n < 0 || n > INT64_C(4294967295) ? 0 : static_cast<std::uint32_t>(n);
}

std::string replace_home_with_tilde(std::string text) {
  const char* home = std::getenv("HOME");
  if (!home || !*home) home = std::getenv("USERPROFILE");
  if (!home) return text;
  const std::string_view h(home);
  if (h.size() <= 3) return text;
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (auto hit = text.find(h); hit != std::string::npos; hit = text.find(h, at)) {
    out.append(text, at, hit - at);
    out += '~';
    at = hit + h.size();
  }
  out.append(text, at);
  return out;
}
}  // namespace

const AroundTurnTimings& around_turn_timings() {
  // Read on the GUI thread and by workers; tests set it before starting anything.
  return timings().t;
}
void set_around_turn_timings(AroundTurnTimings t) {
  std::lock_guard g(timings().m);
  timings().t = t;
}
std::chrono::steady_clock::time_point around_now() {
  const auto* c = around_turn_timings().clock;
  return c ? c->steady_now() : std::chrono::steady_clock::now();
}

LinkState telegram_link_state_cached() { return telegram_link_state_cached(around_now()); }

LinkState telegram_link_state_cached(std::chrono::steady_clock::time_point now) {
  auto& c = link_cache();
  std::lock_guard g(c.m);
  if (!c.value || now - c.value->second >= around_turn_timings().link_cache) return LinkState::Unknown;
  return c.value->first ? LinkState::Linked : LinkState::NotLinked;
}

void set_telegram_link_state(bool linked) {
  auto& c = link_cache();
  std::lock_guard g(c.m);
  c.value = std::pair{linked, around_now()};
}

std::optional<TelegramConsent> telegram_consent_cached() {
  auto& c = consent_cache();
  std::lock_guard g(c.m);
  if (!c.value) return std::nullopt;
  return c.value->first;
}

void clear_telegram_state_cache() {
  {
    std::lock_guard g(link_cache().m);
    link_cache().value.reset();
  }
  std::lock_guard g(consent_cache().m);
  consent_cache().value.reset();
}

std::uint8_t telegram_terms_current_cached() {
  auto& c = consent_cache();
  std::lock_guard g(c.m);
  if (!c.value || around_now() - c.value->second >= around_turn_timings().link_cache) return 2;
  return c.value->first.version >= c.value->first.required ? 1 : 0;
}

void clear_telegram_inbox_cache() {
  {
    std::lock_guard g(inbox().m);
    inbox().list.clear();  // keeps its allocation
    inbox().any.store(false, std::memory_order_release);
    mirror_generation().fetch_add(1, std::memory_order_acq_rel);
  }
  {
    // The next link polls at once; a poll still in flight clears its own mark when it ends.
    std::lock_guard g(inbox_poll().m);
    inbox_poll().last_start.reset();
  }
  resume_telegram_inbox();
}

std::pair<bool, TelegramConsent> parse_link_answer(std::string_view body) {
  bool linked = false;
  TelegramConsent consent;
  if (auto v = json::parse_value(body); v && v->is_object()) {
    auto it = v->find("linked");
    linked = it != v->end() && it->is_boolean() && it->get<bool>();
    consent.version = consent_number(*v, "consent_version");
    consent.required = consent_number(*v, "consent_version_required");
  }
  return {linked, consent};
}

Result<bool> refresh_telegram_link() {
  auto r = relay_call("GET", "/v1/tg/link", {}, std::chrono::milliseconds(6000));
  if (!r) return fail("Drav could not reach the relay.");
  if (r->status == 401) return fail("Sign in to link Telegram.");
  if (r->status == 503) {
    set_telegram_link_state(false);
    return fail("Telegram approvals are not enabled on this relay.");
  }
  if (r->status < 200 || r->status > 299)
    return fail("The relay refused (" + std::to_string(r->status) + ").");
  const auto [linked, consent] = parse_link_answer(r->body);
  set_telegram_link_state(linked);
  {
    std::lock_guard g(consent_cache().m);
    consent_cache().value = std::pair{consent, around_now()};
  }
  return linked;
}

PhoneStatus fetch_phone_approval_status(std::string_view mirror_id) {
  const auto generation = current_mirror_generation();
  auto r = relay_call("GET", "/v1/tg/approvals/" + std::string(mirror_id), {}, std::nullopt);
  if (!r) return PhoneStatus::Unknown;
  if (r->status == 503) {
    store_not_linked_since(generation);
    return PhoneStatus::Gone;
  }
  if (r->status < 200 || r->status > 299) return PhoneStatus::Unknown;
  auto v = json::parse_value(r->body);
  if (!v || !v->is_object()) return PhoneStatus::Unknown;
  auto it = v->find("status");
  if (it == v->end() || !it->is_string()) return PhoneStatus::Unknown;
  const auto& s = it->get_ref<const std::string&>();
  if (s == "pending" || s == "confirm_pending") return PhoneStatus::Pending;
  if (s == "approved") return PhoneStatus::Approved;
  if (s == "denied") return PhoneStatus::Denied;
  if (s == "gone") return PhoneStatus::Gone;
  return PhoneStatus::Unknown;
}

std::string phone_approval_summary(std::string_view detail) {
  std::string_view first;
  std::size_t start = 0;
  while (start <= detail.size()) {
    const auto nl = detail.find('\n', start);
    const auto line = detail.substr(start, (nl == std::string_view::npos ? detail.size() : nl) - start);
    if (!core::trim(line).empty()) {
      first = line;
      break;
    }
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  std::string text = core::redact_secrets(replace_home_with_tilde(std::string(first)), false).text;
  std::string out;
  out.reserve(text.size());
  bool in_run = false;
  for (std::size_t i = 0; i < text.size();) {
    if (const auto n = control_at(text, i)) {
      in_run = true;
      i += n;
      continue;
    }
    if (in_run) {
      if (!out.empty() && out.back() != ' ') out += ' ';
      in_run = false;
    }
    const std::size_t j = std::max(plain_run_end(text, i), i + 1);
    out.append(text, i, j - i);
    i = j;
  }
  const auto trimmed = core::trim(out);
  if (trimmed.empty()) return "(no details \xE2\x80\x94 open Drav to see it)";
  if (core::char_count(trimmed) <= 200) return std::string(trimmed);
  return std::string(core::truncate_chars(trimmed, 199)) + "\xE2\x80\xA6";
}

std::string make_mirror_id() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  return "drav-" + std::to_string(ms) + "-" + std::to_string(mirror_sequence().fetch_add(1));
}

MirrorResult mirror_approval_to_telegram(std::string_view mirror_id, std::uint8_t kind, std::string_view summary,
                                         bool elevated, std::string_view conversation_id) {
  const auto generation = current_mirror_generation();
  auto state = telegram_link_state_cached();
  if (state == LinkState::Unknown) {
    if (auto linked = refresh_telegram_link()) state = *linked ? LinkState::Linked : LinkState::NotLinked;
  }
  if (state == LinkState::NotLinked) return MirrorResult::NotLinked;
  if (core::char_count(summary) > 200) {
    log_mirror("oversize", 0);
    return MirrorResult::Refused;
  }
  // Members in name order.
  std::string body = "{\"approval_id\":";
  core::append_json_string(body, mirror_id);
  body += ",\"conversation_id\":";
  core::append_json_string(body, conversation_id);
  body += elevated ? ",\"elevated\":true" : ",\"elevated\":false";
  body += ",\"kind\":";
  core::append_json_string(body, approval_phone_kind(kind));
  body += ",\"summary\":";
  core::append_json_string(body, summary);
  body += '}';
  auto r = relay_call("POST", "/v1/tg/approvals", std::move(body), around_turn_timings().mirror_limit);
  if (!r) {
    log_mirror(r.error().kind == core::HttpErrorKind::Timeout ? "timeout" : "unreachable", 0);
    return MirrorResult::Unreachable;
  }
  if (r->status >= 200 && r->status <= 299) {
    log_mirror("sent", r->status);
    return MirrorResult::Sent;
  }
  if (r->status == 409 || r->status == 503) {
    store_not_linked_since(generation);
    return MirrorResult::NotLinked;
  }
  log_mirror("refused", r->status);
  return MirrorResult::Refused;
}

void teardown_telegram_mirror(std::string_view mirror_id) {
  auto r = relay_call("DELETE", "/v1/tg/approvals/" + std::string(mirror_id), {}, around_turn_timings().mirror_limit);
  if (!r)
    core::write_log_line(std::string("{\"event\":\"tg_teardown_failed\",\"timeout\":") +
                         (r.error().kind == core::HttpErrorKind::Timeout ? "true" : "false") + "}");
}

void start_side_worker(std::string_view name, std::function<void()> fn) {
  auto& w = workers();
  {
    std::lock_guard g(w.m);
    ++w.running;
  }
  auto body = [fn = std::move(fn)] {
    fn();
    auto& w = workers();
    std::lock_guard g(w.m);
    --w.running;
    w.cv.notify_all();
  };
  if (!core::spawn_named(name, body)) {
    std::lock_guard g(w.m);
    --w.running;
  }
}

void start_mirror_teardown(std::string mirror_id) {
  start_side_worker("tg-teardown", [id = std::move(mirror_id)] { teardown_telegram_mirror(id); });
}

void wait_phone_workers(std::chrono::milliseconds limit) {
  auto& w = workers();
  std::unique_lock lock(w.m);
  w.cv.wait_for(lock, limit, [&] { return w.running == 0; });
}

bool has_relay_token_cached() {
  // The frame loop asks every frame; the token file is read once per session change.
  // The answer and the session change it was read at share one word, so a frame that sees
  // no change reads no lock.
  static std::atomic<std::uint64_t> known{0};  // (changes + 1) << 1 | has; 0 before the first read
  static std::mutex m;
  const auto changes = settings::session_changes();
  const auto stamp = (changes + 1) << 1;
  if (const auto k = known.load(std::memory_order_acquire); k != 0 && (k & ~std::uint64_t{1}) == stamp) return k & 1;
  std::lock_guard g(m);
  const bool has = settings::relay_token().has_value();
  known.store(stamp | (has ? 1 : 0), std::memory_order_release);
  return has;
}

bool phone_inbox_empty() {
  return !inbox().any.load(std::memory_order_acquire);
}

bool should_poll_telegram_inbox() { return should_poll_telegram_inbox(around_now()); }

bool should_poll_telegram_inbox(std::chrono::steady_clock::time_point now) {
  const auto& t = around_turn_timings();
  {
    // Checked first: it answers most frames without touching the other state.
    std::lock_guard g(inbox_poll().m);
    if (inbox_poll().last_start && now - *inbox_poll().last_start < t.inbox_poll) return false;
  }
  if (!has_relay_token_cached()) return false;
  {
    std::lock_guard g(cloud_hold().m);
    if (cloud_hold().at && now - *cloud_hold().at < t.cloud_hold) return false;
  }
  if (telegram_link_state_cached(now) == LinkState::NotLinked) return false;
  auto& p = inbox_poll();
  std::lock_guard g(p.m);
  if (p.last_start && now - *p.last_start < t.inbox_poll) return false;
  if (p.in_flight.exchange(true)) return false;
  p.last_start = now;
  return true;
}

std::optional<PhoneMessage> parse_phone_message(std::string_view object_json) {
  auto v = json::parse_value(object_json);
  if (!v || !v->is_object()) return std::nullopt;
  auto text = [&](const char* k) -> std::optional<std::string> {
    auto it = v->find(k);
    if (it == v->end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto id = text("id"), convo = text("conversation_id"), body = text("text");
  if (!id || !convo || !body || id->empty() || convo->empty() || core::trim(*body).empty()) return std::nullopt;
  return PhoneMessage{std::move(*id), std::move(*convo), std::move(*body), {}};
}

std::optional<std::vector<PhoneMessage>> parse_inbox_answer(std::string_view body) {
  auto v = json::parse_value(body);
  if (!v || !v->is_object()) return std::nullopt;
  auto it = v->find("messages");
  if (it == v->end() || !it->is_array()) return std::nullopt;
  std::vector<PhoneMessage> out;
  for (const auto& m : *it) {
    if (!m.is_object()) continue;
    if (auto msg = parse_phone_message(m.dump())) out.push_back(std::move(*msg));
  }
  return out;
}

void poll_telegram_inbox() {
  const auto generation = current_mirror_generation();
  auto finish = [] { inbox_poll().in_flight.store(false); };
  auto state = telegram_link_state_cached();
  if (state == LinkState::Unknown)
    if (auto linked = refresh_telegram_link()) state = *linked ? LinkState::Linked : LinkState::NotLinked;
  if (state != LinkState::Linked) return finish();
  auto r = relay_call("GET", "/v1/tg/inbox", {}, std::nullopt);
  if (!r || r->status < 200 || r->status > 299) return finish();
  auto got = parse_inbox_answer(r->body);
  if (!got) return finish();
  const auto now = around_now();
  {
    auto& in = inbox();
    std::lock_guard g(in.m);
    // Forgotten meanwhile (unlinked, signed out): these answers are the earlier link's.
    if (current_mirror_generation() != generation) return finish();
    for (auto& msg : *got) {
      if (std::any_of(in.list.begin(), in.list.end(), [&](const PhoneMessage& p) { return p.id == msg.id; })) continue;
      msg.received = now;
      in.list.push_back(std::move(msg));
    }
    if (in.list.size() > 32) {
      const auto old = now - around_turn_timings().inbox_expiry - std::chrono::seconds(1);
      for (std::size_t i = 0; i + 32 < in.list.size(); ++i) in.list[i].received = old;
    }
    in.any.store(!in.list.empty(), std::memory_order_release);
  }
  finish();
}

void pause_telegram_inbox() { pause_telegram_inbox(around_now()); }

void pause_telegram_inbox(std::chrono::steady_clock::time_point now) {
  std::lock_guard g(cloud_hold().m);
  cloud_hold().at = now;
}

void resume_telegram_inbox() {
  std::lock_guard g(cloud_hold().m);
  cloud_hold().at.reset();
}

std::vector<PhoneMessage> take_phone_messages_for(std::string_view conversation_id) {
  std::vector<PhoneMessage> out;
  if (conversation_id.empty()) return out;
  auto& in = inbox();
  std::lock_guard g(in.m);
  if (in.list.empty()) return out;
  auto keep = std::stable_partition(in.list.begin(), in.list.end(),
                                    [&](const PhoneMessage& m) { return m.conversation_id != conversation_id; });
  std::move(keep, in.list.end(), std::back_inserter(out));
  in.list.erase(keep, in.list.end());
  in.any.store(!in.list.empty(), std::memory_order_release);
  return out;
}

std::vector<PhoneMessage> take_expired_phone_messages() {
  std::vector<PhoneMessage> out;
  auto& in = inbox();
  std::lock_guard g(in.m);
  if (in.list.empty()) return out;
  const auto now = around_now();
  const auto limit = around_turn_timings().inbox_expiry;
  auto keep = std::stable_partition(in.list.begin(), in.list.end(),
                                    [&](const PhoneMessage& m) { return now - m.received < limit; });
  std::move(keep, in.list.end(), std::back_inserter(out));
  in.list.erase(keep, in.list.end());
  in.any.store(!in.list.empty(), std::memory_order_release);
  return out;
}

void reset_phone_state_for_tests() {
  clear_telegram_state_cache();
  {
    std::lock_guard g(inbox().m);
    inbox().list.clear();
    inbox().any.store(false, std::memory_order_release);
  }
  {
    std::lock_guard g(inbox_poll().m);
    inbox_poll().last_start.reset();
    inbox_poll().in_flight.store(false);
  }
  resume_telegram_inbox();
  mirror_sequence().store(0);
}

// ---- the session's side ----

void AgentSession::apply_phone_approval(relay::ApprovalReply decision, std::uint8_t source) {
  if (!pending_approval) return;
  PendingApproval p = std::move(*pending_approval);
  pending_approval.reset();
  if (p.item < items.size())
    if (auto* a = items[p.item].as<chat::Approval>()) a->decided = decision != relay::ApprovalReply::Deny;
  (void)p.reply.try_send(decision);  // a turn already gone drops it
  if (source != 2) {
    notice(source == 1 ? "\xE2\x9C\x85 Approved from your phone." : "\xE2\x9D\x8C Denied from your phone.");
    scroll_to_latest = true;
  } else {
    spawn_telegram_mirror_teardown(p.mirror_id, p.delivered);
  }
}

void AgentSession::post_phone_message(std::string text, const std::filesystem::path& folder) {
  notice("\xF0\x9F\x93\xA8 From your phone:");
  submit_input(std::move(text), folder);
}

void AgentSession::mirror_pending_approval(std::uint8_t kind, UiContext& ui) {
  if (!pending_approval || !has_relay_token_cached() || telegram_link_state_cached() == LinkState::NotLinked) return;
  auto& p = *pending_approval;
  p.mirror_id = make_mirror_id();
  p.delivered = std::make_shared<std::atomic<bool>>(false);
  std::string summary = phone_approval_summary(p.detail ? *p.detail : p.summary.value_or(std::string()));
  // Secrets, dangerous commands and paths outside the folder ask the phone for a confirmation.
  const bool elevated = kind >= 4 && kind <= 6;
  start_side_worker("tg-mirror", [id = *p.mirror_id, kind, summary = std::move(summary), elevated,
                           convo = current_conversation_id(), delivered = p.delivered, ui = ui.clone()] {
    if (mirror_approval_to_telegram(id, kind, summary, elevated, convo) == MirrorResult::Sent) {
      delivered->store(true);
      ui->request_repaint();
    }
  });
}

void AgentSession::poll_phone(UiContext& ui, std::chrono::steady_clock::time_point now) {
  // Decisions first: one for the shown approval answers it, the rest are stale.
  std::vector<PhoneDecision> decisions;
  if (pending_approval && pending_approval->mirror_id) {
    std::lock_guard g(phone_decisions->m);
    decisions.swap(phone_decisions->list);
  }
  for (const auto& d : decisions)
    if (pending_approval && pending_approval->mirror_id == d.mirror_id)
      apply_phone_approval(d.approved ? relay::ApprovalReply::ApproveOnce : relay::ApprovalReply::Deny, d.approved ? 1 : 0);

  const auto& t = around_turn_timings();
  if (pending_approval && pending_approval->mirror_id && pending_approval->delivered &&
      pending_approval->delivered->load()) {
    ui.request_repaint_after(t.phone_check);
    if (!phone_check_busy->load() && (!phone_check_at || now - *phone_check_at >= t.phone_check)) {
      phone_check_at = now;
      phone_check_busy->store(true);
      start_side_worker("tg-check", [id = *pending_approval->mirror_id, busy = phone_check_busy, list = phone_decisions,
                              ui = ui.clone()] {
        const auto status = fetch_phone_approval_status(id);
        busy->store(false);
        if (status == PhoneStatus::Approved || status == PhoneStatus::Denied) {
          {
            std::lock_guard g(list->m);
            list->list.push_back({id, status == PhoneStatus::Approved});
          }
          ui->request_repaint();
        }
      });
    }
  }

  if (should_poll_telegram_inbox(now))
    start_side_worker("tg-inbox", [ui = ui.clone()] {
      std::size_t before;
      {
        std::lock_guard g(inbox().m);
        before = inbox().list.size();
      }
      poll_telegram_inbox();
      std::lock_guard g(inbox().m);
      if (inbox().list.size() != before) ui->request_repaint();
    });
  if (telegram_link_state_cached(now) == LinkState::Linked) ui.request_repaint_after(t.inbox_poll);

  if (phone_inbox_empty()) {
    if (!turn_running && !phone_queue.empty()) {
      PhoneMessage m = std::move(phone_queue.front());
      phone_queue.erase(phone_queue.begin());
      post_phone_message(std::move(m.text), turn_folder.value_or(working_folder));
    }
    return;
  }
  const std::string id = current_conversation_id();
  for (auto& m : take_phone_messages_for(id)) {
    phone_queue.push_back(std::move(m));
    if (turn_running) notice("\xF0\x9F\x93\xA8 From your phone \xE2\x80\x94 Drav will send this when the current turn finishes.");
    scroll_to_latest = true;
  }
  for (const auto& m : take_expired_phone_messages())
    notice("\xF0\x9F\x93\xA8 From your phone, for another conversation (" + m.conversation_id + "): " + m.text +
           " \xE2\x80\x94 open that conversation to continue it.");
  if (!turn_running && !phone_queue.empty()) {
    PhoneMessage m = std::move(phone_queue.front());
    phone_queue.erase(phone_queue.begin());
    post_phone_message(std::move(m.text), turn_folder.value_or(working_folder));
  }
}

namespace {
// The link state resets with the other per-account caches.
const bool kTelegramResetHook = [] {
  settings::set_account_reset_hook(settings::AccountResetStep::TelegramCaches, [] {
    clear_telegram_state_cache();
    clear_telegram_inbox_cache();
  });
  return true;
}();
}  // namespace

}  // namespace drav::agent
