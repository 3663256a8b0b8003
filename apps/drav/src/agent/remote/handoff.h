#pragma once
// Handing a conversation to a cloud worker (upload, job, repository token, launch, rollback)
// and taking it back through the conversation's lease.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "agent/convo/chat_item.h"
#include "drav/core/channel.h"
#include "drav/core/clock.h"
#include "drav/core/result.h"

namespace drav::relay {

struct HandoffSpec {
  std::string conversation_id;
  std::string repo;
  std::string branch;
  std::string cwd;
  std::string model;
  std::uint64_t deadline_secs = 0;
};

namespace handoff_error {
struct NotSaved {
  std::string reason;
};
struct NewerCopyElsewhere {};
struct WrittenElsewhere {};
struct SyncOff {};
struct NotSent {
  std::string text;
};
struct UploadRefused {};
struct AlreadyInCloud {};
struct NotEnoughCredits {
  std::int64_t need = 0;
  std::int64_t have = 0;
};
struct ConsentRequired {};
struct NotLinked {};
struct QueueFull {};
struct BadRequest {
  std::string message;
};
struct CreateRefused {
  long status = 0;
  std::string message;
};
struct CreateUnreachable {
  std::string text;
};
struct GithubAppMissing {
  std::string repo;
};
struct LaunchUnconfigured {};
struct AlreadyStarted {};
struct Expired {};
struct LaunchRefused {
  long status = 0;
  std::string message;
};
struct LaunchUnreachable {
  std::string text;
};
}  // namespace handoff_error
using HandoffError =
    std::variant<handoff_error::NotSaved, handoff_error::NewerCopyElsewhere, handoff_error::WrittenElsewhere,
                 handoff_error::SyncOff, handoff_error::NotSent, handoff_error::UploadRefused,
                 handoff_error::AlreadyInCloud, handoff_error::NotEnoughCredits, handoff_error::ConsentRequired,
                 handoff_error::NotLinked, handoff_error::QueueFull, handoff_error::BadRequest,
                 handoff_error::CreateRefused, handoff_error::CreateUnreachable, handoff_error::GithubAppMissing,
                 handoff_error::LaunchUnconfigured, handoff_error::AlreadyStarted, handoff_error::Expired,
                 handoff_error::LaunchRefused, handoff_error::LaunchUnreachable>;
// The variant's name ("NotSaved", "LaunchUnreachable", ...).
std::string_view handoff_error_name(const HandoffError& e);

namespace handoff_event {
struct Progress {
  std::uint8_t step = 0;
};
struct HandedOff {
  agent::Handoff record;
};
struct Failed {
  HandoffError error;
};
}  // namespace handoff_event
using HandoffEvent = std::variant<handoff_event::Progress, handoff_event::HandedOff, handoff_event::Failed>;
using HandoffSend = std::function<void(HandoffEvent)>;

inline constexpr std::size_t kHandoffChannel = 16;
inline constexpr std::size_t kTakeBackChannel = 8;

core::Receiver<HandoffEvent> start_handoff(HandoffSpec request, std::filesystem::path file);
void handoff_worker(const HandoffSend& send, const std::filesystem::path& file, const HandoffSpec& request);
std::optional<HandoffError> push_before_handoff(const std::filesystem::path& file);
std::string handoff_job_body(const HandoffSpec& request);
void rollback_handoff(const HandoffError& error, std::optional<std::string_view> job_id);
bool job_is_not_queued(std::string_view state);

// ---- taking it back ----
struct TakeBackSummary {
  std::string end_reason;
  std::uint64_t started_epoch = 0;
  std::uint64_t ended = 0;
  std::int64_t billed_credits = 0;
  std::int64_t spent_credits = 0;
  std::uint32_t turns = 0;
  std::optional<std::string> note;
  bool pulled = false;
};
namespace take_back {
struct Waiting {};
struct Done {
  TakeBackSummary summary;
};
struct Failed {
  std::string text;
};
}  // namespace take_back
using TakeBackEvent = std::variant<take_back::Waiting, take_back::Done, take_back::Failed>;

// The git side, which the window supplies: whether the count worked, new commits on
// origin/<branch>, and whether origin holds "drav/handoff-<id>".
struct BranchFetch {
  bool count_known = false;
  std::uint64_t count = 0;
  bool side_branch = false;
};
using BranchFetcher = std::function<BranchFetch(const std::filesystem::path& folder, const std::string& branch,
                                                const std::string& conversation_id)>;
void set_handoff_branch_fetcher(BranchFetcher fetcher);

// The lease wait's rhythm (tests step it).
struct TakeBackTimings {
  std::chrono::milliseconds poll{3000};
  std::chrono::seconds limit{90};
  std::function<void(std::chrono::milliseconds)> sleep;  // empty: really sleep
  const core::Clock* clock = nullptr;                    // null: the system clock
};
void set_take_back_timings(TakeBackTimings t);

std::string laptop_holder();
core::Receiver<TakeBackEvent> start_take_back(std::string conversation_id, agent::Handoff handoff,
                                              std::filesystem::path folder, bool still_running);
void steal_conversation_lease(core::Sender<TakeBackEvent> tx, const std::string& conversation_id,
                              const agent::Handoff& handoff, const std::filesystem::path& folder, bool still_running);
// The holder, none when the lease is free, or an error text.
Result<std::optional<std::string>> read_lease_holder(std::string_view conversation_id);
bool release_conversation_lease(std::string_view conversation_id, std::string_view holder);
void wait_for_worker_release(std::string_view conversation_id);

// The take-back's note: new commits, then the side branch, joined by a line feed.
std::optional<std::string> handoff_branch_note(std::uint64_t commits, std::string_view branch,
                                               std::optional<std::string_view> conversation_id);
// "%H:%M" local time, or "—" out of the calendar's range.
std::string format_clock_hhmm(std::int64_t unix_secs);

}  // namespace drav::relay
