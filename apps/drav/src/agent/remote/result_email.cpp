// The turn result e-mail: who gets one, its excerpt, and the one request to the relay.
#include <algorithm>
#include <cstdio>

#include "agent/around_turn.h"
#include "agent/remote/remote.h"
#include "agent/remote/control_chars.h"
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
// One instance serves the whole process. `on` is read and written under `m`, since the settings
// setter, the account reset hook and turn code may run on different threads.
struct EmailPref {
  std::mutex m;
  bool on = false;
};
EmailPref& email_pref() {
  static EmailPref p;
  return p;
}

// The index is the numeric outcome: 1 gives "error", 2 gives "context_exceeded", and any value of
// 3 or more falls back to "done" instead of reading past the array.
constexpr std::string_view kOutcomeWords[] = {"done", "error", "context_exceeded"};
std::string_view outcome_word(std::uint8_t o) { return kOutcomeWords[o < 3 ? o : 0]; }

// `code` is the HTTP status, or 0 when the request got no answer at all.
void log_email(std::string_view outcome, long code) {
  std::string line = "{\"event\":\"result_email\",\"outcome\":";
  core::append_json_string(line, outcome);
  line += ",\"code\":" + std::to_string(code) + "}";
  core::write_log_line(std::move(line));
}
// Unknown again for the next account.
const bool kEmailResetHook = [] {
  // Registered during static initialisation. The flag lives in a function-local static, so it is
  // built on first use whatever order the translation units start in.
  settings::set_account_reset_hook(settings::AccountResetStep::EmailResultsFlag, [] {
    std::lock_guard g(email_pref().m);
    email_pref().on = false;
  });
  return true;
}();
}  // namespace

bool email_results_enabled() {
  std::lock_guard g(email_pref().m);
  return email_pref().on;
}
void set_email_results_enabled(bool on) {
  std::lock_guard g(email_pref().m);
  email_pref().on = on;
}

std::string result_email_outcome_text(const ResultEmailOutcome& o) {
  switch (o.kind) {
    case ResultEmailOutcome::Queued: return "Queued";
    case ResultEmailOutcome::PrefOff: return "PrefOff";
    case ResultEmailOutcome::Refused: return "Refused(" + std::to_string(o.status) + ")";
    case ResultEmailOutcome::Unreachable: return "Unreachable";
  }
  return {};
}

// The home folder is shortened before redaction, and control characters are replaced after it, so
// the redactor sees the text with its original line structure.
std::string result_email_excerpt(std::string_view text) {
  std::string t(text);
  const char* home = std::getenv("HOME");
  if (!home || !*home) home = std::getenv("USERPROFILE");
  // Homes of three characters or fewer, such as "/" or "C:\", are skipped: replacing them would
  // turn ordinary separators throughout the text into "~".
  if (home && std::string_view(home).size() > 3) {
    const std::string_view h(home);
    std::string out;
    std::size_t at = 0;
    for (auto hit = t.find(h); hit != std::string::npos; hit = t.find(h, at)) {
      out.append(t, at, hit - at);
      out += '~';
      at = hit + h.size();
    }
    out.append(t, at);
    t = std::move(out);
  }
  t = core::redact_report_text(t, false).text;
  std::string out;
  out.reserve(t.size());
  int feeds = 0;
  for (std::size_t i = 0; i < t.size();) {
    if (t[i] == '\n') {
      // At most two line feeds in a row survive, so "a\n\n\n\nb" becomes "a\n\nb". Any other
      // character resets the count.
      if (++feeds <= 2) out += '\n';
      ++i;
      continue;
    }
    if (const auto n = control_at(t, i)) {
      out += ' ';
      i += n;
    } else {
      // The lower bound of i + 1 keeps the loop moving even when the plain run is reported as
      // ending where it began.
      const std::size_t j = std::max(plain_run_end(t, i), i + 1);
      out.append(t, i, j - i);
      i = j;
    }
    feeds = 0;
  }
  // Trimming comes first, so leading blanks do not use up the 2000 characters.
  return std::string(core::truncate_chars(core::trim(out), 2000));
}

std::optional<ResultEmail> build_result_email(const AgentSession& s, std::uint8_t outcome, std::uint64_t duration_ms,
                                              const std::optional<UsageView>& usage) {
  if (!settings::relay_token()) return std::nullopt;
  if (s.orchestrate_with_agents) return std::nullopt;
  // Without a visible terminal the turn must last longer than two minutes; exactly 120000 ms does
  // not qualify. `handoff_bypass` stops the e-mail in either case.
  if (!(s.shows_terminal || duration_ms > 120000) || s.handoff_bypass) return std::nullopt;
  if (!email_results_enabled()) return std::nullopt;
  const std::string id = s.current_conversation_id();
  if (id.empty()) return std::nullopt;
  ResultEmail e;
  e.conversation_id = id;
  e.title = s.conversation_title.value_or(s.title);
  // Walks back from the newest item to the last assistant text that is not blank. A turn without
  // one still gets an e-mail, with the excerpt left as it was constructed.
  for (auto it = s.items.rbegin(); it != s.items.rend(); ++it)
    if (auto* a = it->as<chat::Assistant>(); a && !core::trim(a->text).empty()) {
      e.excerpt = result_email_excerpt(a->text);
      break;
    }
  // Without usage the session's model is named and the token, tool and file counts keep their
  // initial values.
  e.model = usage ? usage->model : s.model;
  if (usage) {
    e.tokens_in = usage->prompt_tokens;
    e.tokens_out = usage->completion_tokens;
    e.tool_calls = usage->tool_calls;
    e.files_changed = usage->files_changed;
  }
  e.duration_ms = duration_ms;
  e.outcome = outcome;
  return e;
}

// Blocks the calling thread until the relay answers or the time limit ends the request. `test`
// only changes the flag in the body.
ResultEmailOutcome send_result_email(const ResultEmail& e, bool test) {
  // Keys in byte order of their names.
  std::string body = "{\"conversation_id\":";
  core::append_json_string(body, e.conversation_id);
  body += ",\"excerpt\":";
  core::append_json_string(body, e.excerpt);
  body += ",\"outcome\":";
  core::append_json_string(body, outcome_word(e.outcome));
  body += ",\"stats\":{\"duration_ms\":" + std::to_string(e.duration_ms) + ",\"files_changed\":" +
          std::to_string(e.files_changed) + ",\"model\":";
  core::append_json_string(body, e.model);
  body += ",\"tokens_in\":" + std::to_string(e.tokens_in) + ",\"tokens_out\":" + std::to_string(e.tokens_out) +
          ",\"tool_calls\":" + std::to_string(e.tool_calls) + "}";
  body += test ? ",\"test\":true" : ",\"test\":false";
  body += ",\"title\":";
  core::append_json_string(body, e.title);
  body += '}';
  core::HttpRequest r;
  r.method = "POST";
  r.url = relay::relay_base_url() + "/v1/notify/turn-done";
  r.headers.emplace_back("content-type", "application/json");
  r.body = std::move(body);
  r.total_timeout = around_turn_timings().email_limit;
  auto answer = relay::send_relay_request(relay::add_relay_auth(std::move(r)));
  if (!answer) {
    // A timeout is told apart in the log only; the caller gets Unreachable for both.
    log_email(answer.error().kind == core::HttpErrorKind::Timeout ? "timeout" : "unreachable", 0);
    return {ResultEmailOutcome::Unreachable, 0};
  }
  if (answer->status < 200 || answer->status > 299) {
    log_email("refused", answer->status);
    return {ResultEmailOutcome::Refused, answer->status};
  }
  // A 2xx status alone is not enough. The body must be an object whose "queued" is the boolean
  // true; a missing key, another type or unparsable JSON all end as PrefOff.
  bool queued = false;
  if (auto v = json::parse_value(answer->body); v && v->is_object()) {
    auto it = v->find("queued");
    queued = it != v->end() && it->is_boolean() && it->get<bool>();
  }
  log_email(queued ? "queued" : "pref_off", answer->status);
  return {queued ? ResultEmailOutcome::Queued : ResultEmailOutcome::PrefOff, 0};
}

void maybe_send_result_email(const AgentSession& s, std::uint8_t outcome, std::uint64_t duration_ms,
                             const std::optional<UsageView>& usage) {
  // Everything needed from the session is copied here on the caller's thread. The new thread owns
  // that copy and does not touch the session.
  auto e = build_result_email(s, outcome, duration_ms, usage);
  if (!e) return;
  // send_result_email logs every outcome itself.
  core::spawn_named_or_log("result-email", [e = std::move(*e)] { (void)send_result_email(e, false); });
}

void worker_result_email(const AgentSession& s, std::uint8_t outcome, std::uint64_t duration_ms,
                         const std::optional<UsageView>& usage) {
  auto e = build_result_email(s, outcome, duration_ms, usage);
  if (!e) return;
  std::fprintf(stderr, "drav-worker: emailing this turn's result (%s)\n", std::string(outcome_word(outcome)).c_str());
  // Sent on the calling thread, unlike maybe_send_result_email, so the outcome is known and
  // printed before this returns.
  const auto o = send_result_email(*e, false);
  std::fprintf(stderr, "drav-worker: result email: %s\n", result_email_outcome_text(o).c_str());
}

// Skips build_result_email, so neither the preference flag nor the session conditions can hold the
// test back.
void test_email_thread(core::Sender<ResultEmailOutcome> tx) {
  ResultEmail e;
  e.conversation_id = "settings-test-email";
  e.title = "Test";
  (void)tx.try_send(send_result_email(e, true));  // a settings page closed since takes nothing
}

}  // namespace drav::agent
