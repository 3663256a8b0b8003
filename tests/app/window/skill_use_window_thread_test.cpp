#include <gtest/gtest.h>

#include <thread>

#include "agent/around_turn.h"
#include "app/window/frame_loop.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

class SkillUseWindowThread : public drav::test::TempHomeTest {};

// A library run that needs inputs: on the frame's thread it waits for the inputs form, on any
// other thread it becomes a notice.
TEST_F(SkillUseWindowThread, FrameThreadKeepsTheRunOtherThreadsPostTheNotice) {
  App app = App::make();
  FrameInput input;
  FrameEnv env{input};
  env.draw = false;
  frame_before_toolkit(app, env);
  auto s = agent::AgentSession::make(home(), std::nullopt, 1);
  s.relay_state = 1;
  s.offer_library_run(agent::LibraryRun{true, "deploy", {"env"}});
  EXPECT_TRUE(s.pending_library_run);
  std::thread editor([&] { s.offer_library_run(agent::LibraryRun{true, "deploy", {"env"}}); });
  editor.join();
  frame_after_toolkit(app, env);
  std::vector<std::string> notices;
  for (const auto& i : s.items)
    if (i.is_notice()) notices.emplace_back(i.plain_text());
  EXPECT_EQ(notices, std::vector<std::string>{"\xE2\x80\x9C/deploy\xE2\x80\x9D needs a value for env \xE2\x80\x94 send "
                                              "it as /deploy <env>. Nothing was sent."});
}

}  // namespace
}  // namespace drav::app
