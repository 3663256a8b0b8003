// The "transcript" scene of ui-shot: a saved conversation (--convo FILE) in the agent pane.
#include <imgui.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "agent/agent_session.h"
#include "agent/convo/saved_conversation.h"
#include "agent/ui/agent_pane.h"
#include "ui_shot.h"

namespace {

using namespace drav::agent;

AgentSession& session(const std::string& file) {
  static AgentSession s = [&] {
    AgentSession a;
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    auto read = read_saved_conversation_bytes(bytes.str());
    if (!read) {
      std::fprintf(stderr, "ui-shot: cannot read the conversation %s\n", file.c_str());
      return a;
    }
    a.conversation_title = read->title;
    a.created = read->created_epoch;
    a.items = std::move(read->items);
    return a;
  }();
  return s;
}

const bool registered = [] {
  drav::shot::register_scene("transcript", [](drav::shot::ShotContext& ctx) {
    const auto it = ctx.params().find("convo");
    AgentSession& s = session(it == ctx.params().end() ? std::string() : it->second);
    const ImVec2 size = ImGui::GetIO().DisplaySize;
    draw_agent_pane(s, {{0, 0}, {size.x, size.y}}, "/tmp", std::nullopt, true, {}, AgentPaneInput{});
  });
  return true;
}();

}  // namespace
