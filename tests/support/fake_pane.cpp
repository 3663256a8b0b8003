/*
 * Plays the pane's side of an agent's event channel. One reader thread takes each event, records a
 * copyable summary and then answers requests from the scripts the test has set. The mutex guards
 * the scripts, their positions, the record and the stop and closed flags; the condition variable
 * wakes tests waiting for events or for the channel to close. Scripts should be set before the
 * events they are meant to answer.
 */
#include "support/fake_pane.h"

#include <type_traits>

namespace drav::test {
namespace ev = agent::event;

FakePane::FakePane(agent::EventReceiver events) {
  reader_ = std::thread([this, rx = std::move(events)]() mutable {
    while (true) {
      {
        std::lock_guard g(mu_);
        if (stop_) return;
      }
      // The 20 ms timeout brings the loop back to the stop check even when no events come. A
      // timeout just loops again; a disconnected channel ends the thread.
      auto e = rx.recv_timeout(std::chrono::milliseconds(20));
      if (e) {
        handle(*e);
        continue;
      }
      if (e.error() == core::RecvTimeoutError::Disconnected) {
        {
          std::lock_guard g(mu_);
          closed_ = true;
        }
        changed_.notify_all();
        return;
      }
    }
  });
}

FakePane::~FakePane() {
  {
    std::lock_guard g(mu_);
    stop_ = true;
  }
  // The join waits for an event still being handled, including any scripted delay or callback.
  if (reader_.joinable()) reader_.join();
}

void FakePane::script_approvals(std::vector<ApprovalStep> steps) {
  std::lock_guard g(mu_);
  approvals_ = std::move(steps);
  // A new script starts from its first step, however far the old one had got.
  approval_at_ = 0;
}

void FakePane::script_questions(std::vector<QuestionStep> steps) {
  std::lock_guard g(mu_);
  questions_ = std::move(steps);
  question_at_ = 0;
}

void FakePane::script_spawns(SpawnScript script) {
  std::lock_guard g(mu_);
  spawns_ = std::move(script);
}

void FakePane::script_pane_host(PaneHostScript script) {
  std::lock_guard g(mu_);
  host_ = std::move(script);
}

// Takes the steps in order and then repeats the last one: with two steps, four requests get steps
// 0, 1, 1, 1. An empty script gives the fallback. The caller must hold the mutex, since both the
// steps and the position are shared.
template <class T>
T FakePane::next_step(std::vector<T>& steps, std::size_t& at, T fallback) {
  if (steps.empty()) return fallback;
  const std::size_t i = at < steps.size() ? at : steps.size() - 1;
  ++at;
  return steps[i];
}

// Runs on the reader thread, so events are handled one at a time and a slow answer holds up those
// behind it. The summary is taken before any reply channel is moved out of the event.
void FakePane::handle(agent::AgentEvent& e) {
  SeenEvent s;
  s.name = std::string(e.name());
  std::visit(
      [&](auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, ev::ToolStarted>) {
          s.title = v.title;
          s.detail = v.detail;
        } else if constexpr (std::is_same_v<T, ev::ToolFinished>) {
          s.outcome = v.outcome;
          s.job = v.job;
        } else if constexpr (std::is_same_v<T, ev::ApprovalAsked>) {
          s.detail = v.action;
          s.kind = v.kind;
          s.preview = v.preview;
          s.mcp_server = v.mcp_server;
        } else if constexpr (std::is_same_v<T, ev::AlwaysAllowed>) {
          s.kind = v.kind;
        } else if constexpr (std::is_same_v<T, ev::QuestionAsked>) {
          s.text = v.question;
          s.options = v.options;
        } else if constexpr (std::is_same_v<T, ev::AgentsSpawned>) {
          s.count = v.count;
        } else if constexpr (std::is_same_v<T, ev::SpawnRequested>) {
          s.detail = v.request.detail;
          s.workers = v.request.workers;
        } else if constexpr (std::is_same_v<T, ev::Orchestration>) {
          // Copied field by field because the request also holds the channel for its answer, which
          // must stay with the event to be used below.
          agent::PaneRequest copy;
          copy.kind = v.request.kind;
          copy.target = v.request.target;
          copy.text = v.request.text;
          copy.name = v.request.name;
          copy.model = v.request.model;
          copy.layout = v.request.layout;
          s.request = std::move(copy);
        } else if constexpr (std::is_same_v<T, ev::WorkerStarted>) {
          s.worker = v.name;
          s.text = v.task;
          s.model = v.settings.model;
          s.harness = v.settings.harness;
          s.pane = v.pane_id;
        } else if constexpr (std::is_same_v<T, ev::PlanModeChanged>) {
          // Flags are stored in the count: 1 for on, 0 for off.
          s.count = v.on ? 1 : 0;
        } else if constexpr (std::is_same_v<T, ev::PlanWritten>) {
          s.title = v.title;
          s.text = v.markdown;
          s.count = v.proposed ? 1 : 0;
        } else if constexpr (std::is_same_v<T, ev::SkillUsed>) {
          s.text = v.name;
        } else if constexpr (std::is_same_v<T, ev::AudioCreated>) {
          s.text = v.audio.path;
          s.count = static_cast<std::uint32_t>(v.audio.chars);
        } else if constexpr (std::is_same_v<T, ev::PreviewPage>) {
          s.text = v.url;
        } else if constexpr (requires { v.text; }) {
          // Catches the remaining events that have a text member. It comes last so that the types
          // named above keep their own mapping; an event matching no branch is recorded by name
          // alone.
          s.text = v.text;
        }
      },
      static_cast<agent::AgentEvent::variant&>(e));
  {
    // Recorded before any answer is sent, so a test that sees the effect of a reply also finds its
    // request in the record.
    std::lock_guard g(mu_);
    seen_.push_back(std::move(s));
  }
  changed_.notify_all();

  if (auto* a = std::get_if<ev::ApprovalAsked>(&e)) {
    ApprovalStep step;
    {
      std::lock_guard g(mu_);
      // With no script, approvals are denied.
      step = next_step(approvals_, approval_at_, ApprovalStep{relay::ApprovalReply::Deny, {}, {}});
    }
    // The delay and the callback run without the mutex, so the test can still read the record
    // meanwhile and the callback may call this object's methods.
    if (step.delay.count() > 0) std::this_thread::sleep_for(step.delay);
    if (step.before) step.before();
    auto reply = std::move(a->reply);
    // A step without an answer sends nothing, and the reply channel is destroyed when this branch
    // ends.
    if (step.answer) (void)reply.send(*step.answer);
  } else if (auto* sp = std::get_if<ev::SpawnRequested>(&e)) {
    SpawnScript script;
    {
      std::lock_guard g(mu_);
      // The function is copied out so that it runs without the mutex held.
      script = spawns_;
    }
    auto reply = std::move(sp->request.reply);
    if (script) (void)reply.send(script(sp->request.workers));
  } else if (auto* o = std::get_if<ev::Orchestration>(&e)) {
    PaneHostScript script;
    {
      std::lock_guard g(mu_);
      script = host_;
    }
    // The channel is moved out first, so the script sees the request without it. An empty result
    // from the script sends no answer.
    auto reply = std::move(o->request.answer);
    if (script)
      if (auto answer = script(o->request)) (void)reply.send(std::move(*answer));
  } else if (auto* q = std::get_if<ev::QuestionAsked>(&e)) {
    QuestionStep step;
    std::lock_guard g(mu_);
    step = next_step(questions_, question_at_, QuestionStep{});
    auto reply = std::move(q->reply);
    // Holding stores the channel beyond this call, leaving the question open; otherwise it is
    // answered or dropped here.
    if (step.hold) held_.push_back(std::move(reply));
    else if (step.answer) (void)reply.send(*step.answer);
  }
}

std::vector<SeenEvent> FakePane::seen() const {
  std::lock_guard g(mu_);
  return seen_;
}

std::vector<std::string> FakePane::names() const {
  std::lock_guard g(mu_);
  std::vector<std::string> out;
  for (const auto& s : seen_) out.push_back(s.name);
  return out;
}

bool FakePane::wait_for_count(std::size_t n, std::chrono::milliseconds deadline) const {
  std::unique_lock lock(mu_);
  // The condition is checked before waiting, so a count already reached returns at once. False
  // means the deadline passed with fewer events.
  return changed_.wait_for(lock, deadline, [&] { return seen_.size() >= n; });
}

bool FakePane::wait_until_closed(std::chrono::milliseconds deadline) const {
  std::unique_lock lock(mu_);
  // Closed means that the sending side has gone; stopping the reader from the destructor does not
  // set it.
  return changed_.wait_for(lock, deadline, [&] { return closed_; });
}

}  // namespace drav::test
