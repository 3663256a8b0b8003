// The "transcript" scene of ui-shot: a saved conversation (--convo FILE) in the agent pane.
// "transcript_turn": one real turn from the folder --cwd DIR against the relay that
// DRAV_RELAY_URL names, run to its end before the first frame.
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "agent/agent_session.h"
#include "agent/repaint.h"
#include "agent/convo/saved_conversation.h"
#include "agent/ui/agent_pane.h"
#include "ui_shot.h"

namespace {

using namespace drav::agent;

// Registers two scenes during static initialisation; each draws the agent pane over the whole
// display from a session held in a function-local static. A scene's first frame builds its
// session, either by loading a saved file or by running a live turn to its end, and later frames
// reuse it whatever parameters they carry. Drawing therefore begins only once the file is read or
// the wait for the turn is over.
AgentSession& session(const std::string& file) {
  static AgentSession s = [&] {
    AgentSession a;
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto read = read_saved_conversation_bytes(bytes.str());
    if (!read) {
      std::fprintf(stderr, "ui-shot: cannot read the conversation %s\n", file.c_str());
      // A failed read still yields a default session, which the static keeps, so the scene goes on
      // drawing and the file is not tried again.
      return a;
    }
    a.conversation_title = read->title;
    a.created = read->created_epoch;
    a.items = std::move(read->items);
    return a;
  }();
  return s;
}

// Drops repaint requests: the wait loop below polls every 10 ms by itself, so nothing has to be
// woken.
class QuietUi final : public UiContext {
 public:
  void request_repaint_after(std::chrono::milliseconds) override {}
  std::shared_ptr<UiContext> clone() const override { return std::make_shared<QuietUi>(); }
};

AgentSession& turn_session(const std::string& cwd) {
  // Never destroyed: the turn's detached worker may still be winding down at exit.
  static AgentSession* s = [&] {
    auto* a = new AgentSession(AgentSession::make(cwd, std::nullopt, 1));
    a->send_or_queue("hi", true, cwd, false);
    QuietUi ui;
    // A steady clock keeps the 30 s limit unaffected by changes to the system time. When it
    // passes, the session is returned as it stands and gets drawn with the turn still running.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (a->turn_running && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      a->poll(ui);
    }
    if (a->turn_running) std::fprintf(stderr, "ui-shot: the turn did not end within 30 s\n");
    std::fprintf(stderr, "ui-shot: the turn left %zu items\n", a->items.size());
    return a;
  }();
  return *s;
}

// The value itself is unused; initialising it is what runs the registrations before main.
const bool transcript_registered = [] {
  drav::shot::register_scene("transcript", [](drav::shot::ShotContext& ctx) {
    const auto it = ctx.params().find("convo");
    AgentSession& s = session(it == ctx.params().end() ? std::string() : it->second);
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    draw_agent_pane(s, {{0, 0}, {size.x, size.y}}, "/tmp", std::nullopt, true, {}, AgentPaneInput{});
  });
  drav::shot::register_scene("transcript_turn", [](drav::shot::ShotContext& ctx) {
    const auto it = ctx.params().find("cwd");
    AgentSession& s = turn_session(it == ctx.params().end() ? std::string("/tmp") : it->second);
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    draw_agent_pane(s, {{0, 0}, {size.x, size.y}}, "/tmp", std::nullopt, true, {}, AgentPaneInput{});
  });
  return true;
}();

}  // namespace
