#include <thread>

#include <gtest/gtest.h>

#include "agent/relay_client/journal/session_journal.h"
#include "support/journal_holder.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace {

using namespace drav;
using namespace drav::relay;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class JournalHold : public test::TempHomeTest {};

TEST_F(JournalHold, AnotherProcessHoldingItGivesTheHeldText) {
  const fs::path path = home() / "held.jsonl";
  auto child = drav::test::hold_journal_elsewhere(path);
  ASSERT_TRUE(child);
  SessionJournal journal(path);
  const auto t0 = std::chrono::steady_clock::now();
  auto opened = journal.open(path);
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().message.starts_with("journal held by another writer: " + path.string()))
      << opened.error().message;
  // Nothing of this process released it lately, so the refusal does not wait.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 400ms);
  child->stdin_pipe.reset();
  (void)child->wait();
  EXPECT_TRUE(journal.open(path));
}

TEST_F(JournalHold, ReleasesAreNotedAndAgeOut) {
  const fs::path a = home() / "a.jsonl", b = home() / "b.jsonl";
  {
    SessionJournal ja(a), jb(b);
    ja.ensure_open();
    jb.ensure_open();
    EXPECT_EQ(ja.health(), JournalHealth::Healthy);
  }
  EXPECT_TRUE(journal_released_lately(a));
  EXPECT_TRUE(journal_released_lately(b));
  // Opened again at once in this process: the lock is free again.
  {
    SessionJournal again(a);
    again.ensure_open();
    EXPECT_EQ(again.health(), JournalHealth::Healthy);
    ASSERT_NE(again.writer(), nullptr);
    EXPECT_FALSE(again.writer()->is_volatile);
  }
  std::this_thread::sleep_for(520ms);
  EXPECT_FALSE(journal_released_lately(a));
  // A volatile journal holds no file, so it notes nothing.
  { SessionJournal none(std::nullopt); none.ensure_open(); }
  EXPECT_FALSE(journal_released_lately(b));
}

}  // namespace
