// Runs one headless agent session: sends the prompt from the folder, polls the session every
// 10 ms until its turn has ended, and prints the transcript, one compact item per line.
// Exit code 0 when the turn completed, 1 when it ended otherwise, 2 when it never ended.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "agent/agent_session.h"
#include "agent/relay_client/tools/jobs.h"
#include "agent/relay_client/turn/turn_tool_runner.h"

namespace {

class QuietUi final : public drav::agent::UiContext {
 public:
  void request_repaint_after(std::chrono::milliseconds) override {}
  std::shared_ptr<UiContext> clone() const override { return std::make_shared<QuietUi>(); }
};

int usage() {
  std::fprintf(stderr,
               "usage: agent-cli --cwd DIR --prompt TEXT [--timeout-s N]\n"
               "                 [--auto-approve-edits] [--auto-approve-commands] [--autonomous]\n");
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  std::string cwd, prompt;
  long timeout_s = 60;
  bool edits = false, commands = false, autonomous = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // The conversation's switches, which the session's turn start hands the tools.
    bool* flag = a == "--auto-approve-edits"      ? &edits
                 : a == "--auto-approve-commands" ? &commands
                 : a == "--autonomous"            ? &autonomous
                                                  : nullptr;
    if (flag) {
      *flag = true;
      continue;
    }
    if (i + 1 >= argc) return usage();
    if (a == "--cwd") cwd = argv[++i];
    else if (a == "--prompt") prompt = argv[++i];
    else if (a == "--timeout-s") timeout_s = std::stol(argv[++i]);
    else return usage();
  }
  if (cwd.empty()) return usage();
  using namespace drav;
  relay::install_turn_tools();
  auto session = agent::AgentSession::make(cwd, std::nullopt, 1);
  session.auto_approve_edits = edits;
  session.auto_approve_commands = commands;
  session.autonomous = autonomous;
  session.send_or_queue(prompt, true, cwd, false);
  QuietUi ui;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  while (session.turn_running && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    session.poll(ui);
  }
  for (const auto& item : session.items) {
    std::string line;
    agent::write_chat_items(item, line);
    std::cout << line << '\n';
  }
  if (session.sign_in_request) std::cerr << "agent-cli: sign-in requested\n";
  const int code = session.turn_running ? 2 : session.last_end && session.last_end->kind == agent::TurnEnding::Completed ? 0 : 1;
  relay::kill_tracked_children();
  // The turn's detached worker may still be winding down: leave without running the static
  // destructors it could still be using.
  std::cout.flush();
  std::cerr.flush();
  std::_Exit(code);
}
