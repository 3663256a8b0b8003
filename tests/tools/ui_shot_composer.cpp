// The composer scenes of ui-shot: the prompt box with every chip ("composer"), the slash menu,
// the working and idle footers, and the landing page of an empty conversation.
#include <imgui.h>

#include "agent/agent_session.h"
#include "agent/ui/agent_pane.h"
#include "settings/settings_store.h"
#include "ui_shot.h"

namespace {

using namespace drav::agent;

// Builds agent sessions in memory and draws the agent pane over the whole display. Four of the
// scenes start from the same conversation and change a few fields, while the landing scene starts
// from an empty session. Each session is a function static, so it is prepared on the scene's first
// frame and keeps what the pane changes in it afterwards. The block cursor is a stored setting
// instead of session state, and the composer scene sets it before its first draw.
void block_cursor() {
  drav::settings::update_settings([](drav::settings::DravSettings& s) { s.cursor_type = drav::settings::CursorShape::Block; });
}

AgentSession conversation_with_chips() {
  AgentSession a;
  a.conversation_title = "Ship the release";
  a.items.push_back(ChatItem::user("Cut the release branch and update the notes."));
  a.items.push_back(ChatItem(chat::Assistant{"Done: the branch is cut and the notes are updated.", "", true}));
  chat::Tasks t;
  t.items = {{kTaskDone, "Cut the branch"}, {kTaskInProgress, "Update the notes"}, {kTaskPending, "Tag it"}};
  a.items.push_back(ChatItem(std::in_place_index<kTasks>, t));
  // An index into items: the user message is 0, the reply 1 and the task list 2. An item inserted
  // before the list must move this number; the ones footer_working appends do not.
  a.current_tasks_item = 2;
  a.model = "claude-sonnet-4-6";
  a.autonomous = true;
  a.plan_flag->store(1);
  a.preview.url = "http://localhost:5173/";
  // 86 % of the model's 200,000-token window.
  drav::relay::stored::WireMsg m;
  m.role = "user";
  // At four characters to a token, 688,000 characters make 172,000 tokens, and 172,000 / 200,000
  // is 86 %.
  m.content = std::string(688000, 'x');
  a.history.push_back(std::move(m));
  return a;
}

void draw(AgentSession& s, drav::shot::ShotContext& ctx, const DictationState& dictation = {}) {
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  draw_agent_pane(s, {{0, 0}, {size.x, size.y}}, "/tmp", std::string("release-1.4"), true, dictation, {});
  (void)ctx;
}

const bool composer_registered = [] {
  drav::shot::register_scene("composer", [](drav::shot::ShotContext& ctx) {
    static AgentSession s = [] {
      block_cursor();
      AgentSession a = conversation_with_chips();
      a.input_text = "/plan ";
      a.focus_input = true;
      return a;
    }();
    // The focus request is repeated on frames 0 and 1, so one used up by the first draw is made
    // again for the second.
    if (ctx.frame() < 2) s.focus_input = true;
    // A dictation 1:23 in, so the row shows its recording face.
    draw(s, ctx, DictationState{83, 0.2f, 0, true});
  });
  drav::shot::register_scene("slash_menu", [](drav::shot::ShotContext& ctx) {
    static AgentSession s = [] {
      AgentSession a = conversation_with_chips();
      a.input_text = "/pl";
      a.focus_input = true;
      return a;
    }();
    draw(s, ctx);
  });
  drav::shot::register_scene("footer_working", [](drav::shot::ShotContext& ctx) {
    static AgentSession s = [] {
      AgentSession a = conversation_with_chips();
      // The running turn ends in a tool item that is itself still Running, so the flag and the
      // transcript agree.
      a.turn_running = true;
      a.items.push_back(ChatItem::user("Now tag it."));
      a.items.push_back(ChatItem(std::in_place_index<kTool>, chat::Tool{"Run", "git tag -a v1.4 -m release", ToolStatus::Running}));
      return a;
    }();
    draw(s, ctx);
  });
  drav::shot::register_scene("footer_idle", [](drav::shot::ShotContext& ctx) {
    static AgentSession s = [] {
      AgentSession a = conversation_with_chips();
      a.relay_state = 0;
      a.last_end = TurnEnding{};
      a.billing = drav::relay::BillingSubject::Byok;
      return a;
    }();
    draw(s, ctx);
  });
  drav::shot::register_scene("landing", [](drav::shot::ShotContext& ctx) {
    static AgentSession s = [] {
      // No items are added, since the landing page belongs to a conversation without any.
      AgentSession a;
      a.folder_display = "~/work/shop";
      return a;
    }();
    draw(s, ctx);
  });
  return true;
}();

}  // namespace
