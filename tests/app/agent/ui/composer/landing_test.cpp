// The landing page's check of the saved provider keys when its worker cannot start.
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent/relay_client/account/account_cache.h"
#include "agent/agent_session.h"
#include "agent/mcp/provider_keys.h"
#include "agent/ui/composer/composer.h"
#include "drav/core/log.h"
#include "drav/core/thread.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace drav::agent {
namespace {

std::mutex g_lines_lock;
std::vector<std::string> g_lines;
void keep_record(log::Level level, std::string_view target, std::string_view message) {
  std::lock_guard lock(g_lines_lock);
  g_lines.push_back(std::string(log::level_name(level)) + " " + std::string(target) + " " + std::string(message));
}

class LandingKeyCheck : public test::TempHomeTest {
 protected:
  void TearDown() override {
    core::testing::refuse_thread_starts("");
    mcp::set_saved_provider_keys_for_tests({});
    set_provider_keys_saved(255);
    test::TempHomeTest::TearDown();
  }
};

TEST_F(LandingKeyCheck, RefusedWorkerIsLoggedAndAskedForAgainOnALaterFrame) {
  ASSERT_TRUE(log::set_logger(&keep_record));
  log::set_max_level(5);
  mcp::set_saved_provider_keys_for_tests({{"openai", "sk-test"}});
  set_provider_keys_saved(255);
  core::testing::refuse_thread_starts("drav-key-check");
  test::UiHarness h;
  AgentSession s;
  auto draw = [&] { draw_landing_page(s, {{0, 0}, {900, 600}}, home()); };
  h.run(3, draw);
  // Still undetermined: no free-key box was decided from a check that never ran.
  EXPECT_EQ(provider_keys_saved(), 255);
  {
    std::lock_guard lock(g_lines_lock);
    std::size_t refused = 0;
    for (const auto& l : g_lines) refused += l.find("drav-key-check") != std::string::npos && l.starts_with("WARN");
    // One warning per frame that tried: each frame asks again while nothing runs.
    EXPECT_EQ(refused, 3u);
  }
  core::testing::refuse_thread_starts("");
  for (int i = 0; i < 200 && provider_keys_saved() == 255; ++i) {
    h.run(1, draw);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(provider_keys_saved(), 1);
}

}  // namespace
}  // namespace drav::agent
