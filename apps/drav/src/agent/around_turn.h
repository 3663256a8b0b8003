#pragma once
// The services around a turn: plan texts, phone approvals and the phone inbox, side-job texts,
// worker sessions, cloud runs and the turn result e-mail.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/agent_session.h"
#include "drav/core/clock.h"
#include "drav/core/result.h"

namespace drav::agent {

// ---- timings (the defaults are the product's; tests shorten them) ----
struct AroundTurnTimings {
  std::chrono::milliseconds phone_check{3000};
  std::chrono::milliseconds checkpoint{5000};
  std::chrono::milliseconds cloud_probe{10000};
  std::chrono::milliseconds inbox_poll{20000};
  std::chrono::milliseconds cloud_hold{30000};
  std::chrono::milliseconds inbox_expiry{45000};
  std::chrono::milliseconds link_cache{60000};
  std::chrono::milliseconds mirror_limit{6000};
  std::chrono::milliseconds email_limit{8000};
  std::chrono::milliseconds cloud_job_limit{20000};
  const core::Clock* clock = nullptr;  // null: the system clock
};
const AroundTurnTimings& around_turn_timings();
void set_around_turn_timings(AroundTurnTimings t);
std::chrono::steady_clock::time_point around_now();

// Control characters (below U+0020, U+007F to U+009F, U+FEFF) at the byte level, for valid
// UTF-8: the length of the one at `i`, or 0.
inline std::size_t control_at(std::string_view t, std::size_t i) {
  const auto c = static_cast<unsigned char>(t[i]);
  if (c < 0x20 || c == 0x7F) return 1;
  if (c == 0xC2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) >= 0x80 &&
      static_cast<unsigned char>(t[i + 1]) <= 0x9F)
    return 2;
  if (c == 0xEF && t.substr(i, 3) == "\xEF\xBB\xBF") return 3;
  return 0;
}
// The end of the run from `i` of bytes that cannot start a control character, so such a run
// is copied whole.
inline std::size_t plain_run_end(std::string_view t, std::size_t i) {
  while (i < t.size()) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c < 0x20 || c == 0x7F || c == 0xC2 || c == 0xEF) break;
    ++i;
  }
  return i;
}

// ---- plan mode ----
std::size_t count_structured_lines(std::string_view text);
std::optional<std::string> compose_plan_markdown(const std::vector<std::string>& texts,
                                                 const std::vector<std::string>& steps);
std::string plan_title(std::string_view markdown);
inline constexpr std::string_view kLeavePlanAnswer = "Left plan mode without deciding on this plan";

// ---- approvals ----
std::string_view approval_kind_text(std::uint8_t kind);
// The transcript item's kind word: an MCP call to a server of the user's list is no connector.
std::string_view approval_item_kind(std::uint8_t kind, bool user_server);
std::string_view approval_phone_kind(std::uint8_t kind);
// The relay's "always allow" for a kind switches the matching automatic approval on.
void permission_kind_label(AgentSession& s, std::uint8_t kind);
// A settled approval item (refused, approved) or, with none, a pending one. `mcp_server` as the
// approval event carries it.
void approval_kind_label(AgentSession& s, std::string detail, std::uint8_t kind, std::optional<bool> approved,
                         const std::optional<std::string>& mcp_server = std::nullopt);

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

// ---- side jobs ----
std::optional<std::string> handoff_return_note(std::optional<std::pair<std::uint32_t, std::string>> commits,
                                               std::optional<std::string> branch_id);
std::string auto_mode_label(std::uint8_t mode);

// Subsystem 24's calls until it lands: the job status GET, the take-back worker (tests feed its
// channel) and the marks of conversations another device refreshed.
std::optional<CloudJobStatus> fetch_cloud_job_status(std::string_view job_id);
using TakeBackStarter = std::function<core::Receiver<TakeBackAnswer>(const CloudHandoff&, std::filesystem::path,
                                                                     std::string, bool)>;
void set_take_back_starter(TakeBackStarter starter);
// The product's starter: the relay's take-back worker, its messages in the session's terms.
core::Receiver<TakeBackAnswer> start_relay_take_back(const CloudHandoff& h, std::filesystem::path folder,
                                                     std::string conversation_id, bool still_running);
void mark_remote_refresh(std::string conversation_id);
bool take_remote_refresh(std::string_view conversation_id);
bool any_remote_refresh();
std::string format_clock_hhmm(std::int64_t unix_secs);
std::string take_back_summary(const TakeBackReturned& r);
void cloud_status_probe(std::string job_id, std::shared_ptr<std::atomic<bool>> in_flight,
                        std::shared_ptr<CloudStatusSlot> slot, std::function<void()> repaint);

// ---- skills ----
void note_skill_use(AgentSession& s, std::string_view name);
std::string library_run_problem_text(const LibraryRun& run);
// The window installs its frame-thread mark; unset, no thread is the window's.
void set_window_thread_check(bool (*check)());
bool is_window_thread();

// ---- workers ----
std::string last_reply_line(const AgentSession& s, std::size_t max_chars);
std::optional<std::string> worker_run_state_text(const AgentSession& s);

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
