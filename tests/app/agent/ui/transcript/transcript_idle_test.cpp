// A transcript frame that repeats the last one allocates nothing.
#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <string>
#include <vector>

#include "agent/agent_session.h"
#include "agent/convo/saved_conversation.h"
#include "agent/ui/agent_pane.h"
#include "support/counted_new.h"
#include "support/file_bytes.h"
#include "support/test_dirs.h"
#include "support/ui_harness.h"

namespace {

using namespace drav::agent;

// Every row of the fixture except the answers' Markdown bodies, whose view is drawn by the
// Markdown renderer and measured with it.
TEST(TranscriptDispatch, RepeatedFramesOfTheWholeTranscriptAllocateNothing) {
  drav::test::UiHarness h(drav::test::HarnessOptions{.width = 1280, .height = 3000});
  AgentSession s;
  auto read = read_saved_conversation_bytes(
      drav::test::slurp(std::string(drav::test::source_dir()) + "/tests/fixtures/convo/all_items.json"));
  ASSERT_TRUE(read);
  for (ChatItem& item : read->items) {
    auto* a = item.as<chat::Assistant>();
    if (a && !a->text.empty()) continue;
    s.items.push_back(std::move(item));
  }
  s.items.push_back(ChatItem(chat::Assistant{"", "", true, UsageView{.prompt_tokens = 1200, .files_changed = 1}}));
  s.created = read->created_epoch;
  const std::filesystem::path folder = "/tmp";
  auto draw = [&] { draw_transcript_area(s, drav::ui::Rect{{0, 0}, {1280, 3000}}, folder); };
  h.run(10, draw);
  long during = 0;
  h.run(3, [&] { during += drav::test::allocations_in(draw); });
  EXPECT_EQ(during, 0);
}

}  // namespace
