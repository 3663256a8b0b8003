#pragma once
// The services around a turn: their timings, plan texts, approvals, side-job texts, skills and
// worker sessions. What reaches past this window (the phone, cloud runs, the result e-mail) is
// in agent/remote/remote.h.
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

// ---- side jobs ----
std::optional<std::string> handoff_return_note(std::optional<std::pair<std::uint32_t, std::string>> commits,
                                               std::optional<std::string> branch_id);

// The take-back worker (tests feed its channel).
using TakeBackStarter = std::function<core::Receiver<TakeBackAnswer>(const CloudHandoff&, std::filesystem::path,
                                                                     std::string, bool)>;
void set_take_back_starter(TakeBackStarter starter);
// The product's starter: the relay's take-back worker, its messages in the session's terms.
core::Receiver<TakeBackAnswer> start_relay_take_back(const CloudHandoff& h, std::filesystem::path folder,
                                                     std::string conversation_id, bool still_running);
// ---- skills ----
void note_skill_use(AgentSession& s, std::string_view name);
std::string library_run_problem_text(const LibraryRun& run);
// The window installs its frame-thread mark; unset, no thread is the window's.
void set_window_thread_check(bool (*check)());
bool is_window_thread();

// ---- workers ----
std::string last_reply_line(const AgentSession& s, std::size_t max_chars);
std::optional<std::string> worker_run_state_text(const AgentSession& s);

}  // namespace drav::agent
