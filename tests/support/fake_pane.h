#pragma once
// Stands in for the agent pane on a turn's event channel: records every message and answers
// approvals and questions from a script, on its own thread or from a caller's loop.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "agent/harness/agent_event.h"

namespace drav::test {

// One approval answer; none drops the reply end.
struct ApprovalStep {
  std::optional<relay::ApprovalReply> answer;
  std::chrono::milliseconds delay{0};
  std::function<void()> before;  // runs before answering (edits a file, sets a flag)
};

// One question answer: a text, a dropped reply end (none), or held unanswered until the
// pane goes away.
struct QuestionStep {
  std::optional<std::string> answer;
  bool hold = false;
};

// What the pane saw of one message; reply ends are never kept.
struct SeenEvent {
  std::string name;
  std::string title;   // ToolStarted
  std::string detail;  // ToolStarted, ApprovalAsked
  std::string text;    // SecretsMasked, QuestionAsked, ToolCard and the other text events
  std::uint8_t kind = 0;  // ApprovalAsked, AlwaysAllowed
  relay::ToolOutcome outcome = relay::ToolOutcome::Ok;  // ToolFinished
  std::optional<agent::chat::JobWatch> job;             // ToolFinished
  std::uint32_t count = 0;                              // AgentsSpawned
  std::vector<std::string> options;                     // QuestionAsked
  std::vector<relay::ProposedWorker> workers;           // SpawnRequested
  std::optional<agent::PaneRequest> request;            // Orchestration (its sender taken out)
  std::string worker;                                   // WorkerStarted: name, model, harness, pane
  std::string model;
  std::uint8_t harness = 0;
  std::uint64_t pane = 0;
  std::shared_ptr<const relay::EditPreview> preview;  // ApprovalAsked
  std::optional<std::string> mcp_server;              // ApprovalAsked
};

// The answer to a start-workers card: the workers to start, or none for a refusal; a dropped
// card (no script) sends nothing.
using SpawnScript = std::function<std::optional<std::vector<relay::ProposedWorker>>(
    const std::vector<relay::ProposedWorker>&)>;
// The pane host's answer to one request, or none to drop it unanswered.
using PaneHostScript = std::function<std::optional<std::string>(const agent::PaneRequest&)>;

class FakePane {
 public:
  FakePane() = default;
  // Reads the channel on its own thread until the senders are gone or the pane is destroyed.
  explicit FakePane(agent::EventReceiver events);
  ~FakePane();
  FakePane(const FakePane&) = delete;
  FakePane& operator=(const FakePane&) = delete;

  // Scripts are used in order; the last step repeats; with none, approvals are denied and
  // questions dropped.
  void script_approvals(std::vector<ApprovalStep> steps);
  void script_questions(std::vector<QuestionStep> steps);
  void script_spawns(SpawnScript script);
  void script_pane_host(PaneHostScript script);

  // Records one message and answers it (for callers that read the channel themselves).
  void handle(agent::AgentEvent& e);

  std::vector<SeenEvent> seen() const;
  std::vector<std::string> names() const;
  // Waits until `n` messages were seen, or the deadline passes.
  bool wait_for_count(std::size_t n, std::chrono::milliseconds deadline = std::chrono::seconds(30)) const;
  // Waits until every sender is gone and all they sent was seen.
  bool wait_until_closed(std::chrono::milliseconds deadline = std::chrono::seconds(30)) const;

 private:
  template <class T>
  T next_step(std::vector<T>& steps, std::size_t& at, T fallback);

  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::vector<SeenEvent> seen_;
  std::vector<ApprovalStep> approvals_;
  std::vector<QuestionStep> questions_;
  std::size_t approval_at_ = 0;
  std::size_t question_at_ = 0;
  std::vector<core::Sender<std::string>> held_;
  SpawnScript spawns_;
  PaneHostScript host_;
  bool stop_ = false;
  bool closed_ = false;
  std::thread reader_;
};

}  // namespace drav::test
