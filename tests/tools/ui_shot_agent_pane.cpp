// The "agent_pane.*" scenes of ui-shot: the agent pane frame over a small conversation, with
// the conversation menu open on a blocked hand-off, and with the sign-in gate.
#include <imgui.h>

#include "agent/agent_session.h"
#include "agent/ui/agent_pane.h"
#include "ui_shot.h"

namespace {

using namespace drav::agent;

// One session serves all the scenes here and lives until exit, so what a scene or the pane changes
// in it carries over to the next frame. A run draws a single scene, which keeps the flags set
// below from mixing.
AgentSession& conversation() {
  static AgentSession s = [] {
    AgentSession a;
    a.conversation_title = "Fix the flaky build";
    a.items.push_back(ChatItem::user("Why does the build fail on the second run?"));
    chat::Tool t;
    t.title = "Read CMakeLists.txt";
    t.status = ToolStatus::Ok;
    a.items.push_back(ChatItem(t));
    a.items.push_back(ChatItem(chat::Assistant{"The generated header is written twice; the second write races the "
                                               "compile step. Writing it through a temp file and a rename fixes it.",
                                               "", true}));
    a.items.push_back(ChatItem::notice("Plan mode OFF"));
    return a;
  }();
  return s;
}

void draw(drav::shot::ShotContext& ctx, std::uint8_t handoff) {
  AgentSession& s = conversation();
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  AgentPaneInput in;
  in.handoff_code = handoff;
  draw_agent_pane(s, {{0, 0}, {size.x, size.y}}, "/tmp", std::nullopt, true, {}, in);
  // The marks follow the window's width: at 1280 they fall on x = 320 and x = 960.
  ctx.mark("header", size.x * 0.25f, 30);
  ctx.mark("body", size.x * 0.75f, 300);
}

// Initialising this constant does the registering, before main looks a scene up; the lambdas
// themselves run later, once a frame.
const bool agent_pane_registered = [] {
  drav::shot::register_scene("agent_pane.transcript", [](drav::shot::ShotContext& ctx) { draw(ctx, 0); });
  drav::shot::register_scene("agent_pane.menu_blocked", [](drav::shot::ShotContext& ctx) {
    // Set before every draw, so the menu starts each frame open whatever the last one did to the
    // flag.
    conversation().menu_open = true;
    draw(ctx, 5);
  });
  drav::shot::register_scene("agent_pane.signin_gate", [](drav::shot::ShotContext& ctx) {
    conversation().sign_in_card = true;
    draw(ctx, 0);
  });
  return true;
}();

}  // namespace
