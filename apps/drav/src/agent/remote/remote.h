#pragma once
// The conversation away from this window: phone approvals and the phone inbox, cloud runs and
// their take-back, and the turn result e-mail.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agent/agent_session.h"
#include "drav/core/result.h"

namespace drav::agent {

// ---- phone approvals ----
enum class LinkState : std::uint8_t { Unknown, Linked, NotLinked };
LinkState telegram_link_state_cached();
// The frame's poll reads the clock once and hands the time on.
LinkState telegram_link_state_cached(std::chrono::steady_clock::time_point now);
void set_telegram_link_state(bool linked);
struct TelegramConsent {
  std::uint32_t version = 0;
  std::uint32_t required = 0;
};
std::optional<TelegramConsent> telegram_consent_cached();
// Forgets the link state and the consent (sign-out, account switch).
void clear_telegram_state_cache();
// 1 when the relay's record of the terms is current, 0 when not, 2 when unknown (nothing
// learnt in the last minute).
std::uint8_t telegram_terms_current_cached();
// Forgets the phone answers taken from the relay's inbox and the mirror's own state (after an
// unlink, or a sign-out): the poll time and the cloud hold go, and what a poll or a mirror of
// the earlier link answers later is dropped.
void clear_telegram_inbox_cache();
Result<bool> refresh_telegram_link();
enum class PhoneStatus : std::uint8_t { Pending, Approved, Denied, Gone, Unknown };
PhoneStatus fetch_phone_approval_status(std::string_view mirror_id);
std::string phone_approval_summary(std::string_view detail);
enum class MirrorResult : std::uint8_t { Sent, NotLinked, Refused, Unreachable };
MirrorResult mirror_approval_to_telegram(std::string_view mirror_id, std::uint8_t kind, std::string_view summary,
                                         bool elevated, std::string_view conversation_id);
void teardown_telegram_mirror(std::string_view mirror_id);
// Runs the teardown on a worker thread.
void start_mirror_teardown(std::string mirror_id);
std::string make_mirror_id();
bool should_poll_telegram_inbox();
bool should_poll_telegram_inbox(std::chrono::steady_clock::time_point now);
void poll_telegram_inbox();
void pause_telegram_inbox();
void pause_telegram_inbox(std::chrono::steady_clock::time_point now);
void resume_telegram_inbox();
std::vector<PhoneMessage> take_phone_messages_for(std::string_view conversation_id);
std::vector<PhoneMessage> take_expired_phone_messages();
std::optional<PhoneMessage> parse_phone_message(std::string_view object_json);
// The valid messages of a GET /v1/tg/inbox answer; none when it does not read.
std::optional<std::vector<PhoneMessage>> parse_inbox_answer(std::string_view body);
// A GET /v1/tg/link answer: linked only for the JSON value true; a body that is not JSON
// reads as not linked with both consent numbers 0.
std::pair<bool, TelegramConsent> parse_link_answer(std::string_view body);
bool phone_inbox_empty();
// Whether a bearer token exists, read again only after a sign-in or sign-out.
bool has_relay_token_cached();
// Tests: empty inbox, poll state, hold time and link caches.
void reset_phone_state_for_tests();
// Starts a short-lived network worker that wait_phone_workers counts.
void start_side_worker(std::string_view name, std::function<void()> fn);
// Waits until no phone worker started by this process is running (tests, exit).
void wait_phone_workers(std::chrono::milliseconds limit);

// ---- cloud runs ----
// The job status GET and the marks of conversations another device refreshed.
std::optional<CloudJobStatus> fetch_cloud_job_status(std::string_view job_id);
void mark_remote_refresh(std::string conversation_id);
bool take_remote_refresh(std::string_view conversation_id);
bool any_remote_refresh();
std::string format_clock_hhmm(std::int64_t unix_secs);
std::string take_back_summary(const TakeBackReturned& r);
void cloud_status_probe(std::string job_id, std::shared_ptr<std::atomic<bool>> in_flight,
                        std::shared_ptr<CloudStatusSlot> slot, std::function<void()> repaint);

// ---- turn result e-mail ----
struct ResultEmail {
  std::string conversation_id = {};
  std::string title = {};
  std::string excerpt = {};
  std::string model = {};
  std::uint64_t tokens_in = 0;
  std::uint64_t tokens_out = 0;
  std::uint32_t tool_calls = 0;
  std::uint32_t files_changed = 0;
  std::uint64_t duration_ms = 0;
  std::uint8_t outcome = 0;  // 0 finished, 1 failed, 2 context window exceeded
};
struct ResultEmailOutcome {
  enum Kind : std::uint8_t { Queued, PrefOff, Refused, Unreachable } kind = Unreachable;
  long status = 0;  // Refused only
  bool operator==(const ResultEmailOutcome&) const = default;
};
// "Queued", "PrefOff", "Refused(403)", "Unreachable".
std::string result_email_outcome_text(const ResultEmailOutcome& o);
std::string result_email_excerpt(std::string_view text);
std::optional<ResultEmail> build_result_email(const AgentSession& s, std::uint8_t outcome, std::uint64_t duration_ms,
                                              const std::optional<UsageView>& usage);
ResultEmailOutcome send_result_email(const ResultEmail& email, bool test);
void maybe_send_result_email(const AgentSession& s, std::uint8_t outcome, std::uint64_t duration_ms,
                             const std::optional<UsageView>& usage);
// The headless worker's form: sends on this thread and reports on standard error.
void worker_result_email(const AgentSession& s, std::uint8_t outcome, std::uint64_t duration_ms,
                         const std::optional<UsageView>& usage);
void test_email_thread(core::Sender<ResultEmailOutcome> tx);
bool email_results_enabled();
void set_email_results_enabled(bool on);

}  // namespace drav::agent
