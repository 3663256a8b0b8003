// The terminal core behind a real pseudo terminal: bash output through the session's
// reader (grid, lossy decoding, pending output) into a command block and the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <variant>

#include "drav/shell/block.h"
#include "drav/shell/login_env.h"
#include "drav/shell/pty_session.h"

using namespace drav::shell;
using namespace std::chrono_literals;

namespace {

// What drain collected. An empty code means the limit passed before the exit event came, so tests
// assert on it before reading it.
struct Drained {
  std::string text;
  std::optional<std::int32_t> code;
  int chunks = 0;
};

Drained drain(PtySession& s, std::chrono::seconds limit = 20s) {
  Drained run;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    // The short timeout brings the loop back to check the deadline even when the session is
    // silent.
    auto ev = s.events.recv_timeout(200ms);
    if (!ev) continue;
    if (auto* out = std::get_if<PtyOutput>(&*ev)) {
      run.text += out->text;
      ++run.chunks;
    } else {
      run.code = std::get<PtyExited>(*ev).code;
      break;
    }
  }
  return run;
}

class PendingOutputRealPty : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running.
    if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no bash";
    setenv("SHELL", "/bin/bash", 1);
    // Hands back an empty environment at once, so no login shell or profile of the user's runs and
    // affects the result.
    set_login_env_capture_step([] { return std::optional<EnvMap>(EnvMap{}); });
  }
  void TearDown() override { set_login_env_capture_step({}); }
};

TEST_F(PendingOutputRealPty, ColouredOutputWithASplitCharacterReachesBlockAndScreen) {
  // The emoji's first two bytes and its last two arrive in separate reads.
  auto s = spawn_session(
      "printf '\\033[31mred\\033[0m caf\\303\\251\\n'; printf '\\360\\237'; sleep 0.2; printf '\\230\\200 end\\n'; exit 3",
      "/", 80, 24);
  ASSERT_TRUE(s) << s.error().message;
  CommandBlock block = block_new(1, "demo", "/");
  Drained run = drain(*s);
  ASSERT_TRUE(run.code);
  EXPECT_EQ(*run.code, 3);
  // The pause in the command splits the emoji, so at least two messages are expected. Its first
  // two bytes must be held back until the rest arrive and not be turned into a replacement
  // character.
  EXPECT_GE(run.chunks, 2);
  // The terminal turns the program's \n into \r\n on output.
  EXPECT_EQ(run.text, "\x1b[31mred\x1b[0m caf\xc3\xa9\r\n\xf0\x9f\x98\x80 end\r\n");
  block_append_output(block, run.text);
  block_finish(block, *run.code);
  EXPECT_EQ(block.state, BlockState::Failed);
  ASSERT_TRUE(block.lines);
  ASSERT_EQ(block.lines->size(), 2u);
  EXPECT_EQ((*block.lines)[0].text, "red caf\xc3\xa9");
  ASSERT_EQ((*block.lines)[0].spans.size(), 2u);
  EXPECT_EQ((*block.lines)[0].spans[0].fg, (Rgb{205, 49, 49}));
  EXPECT_EQ((*block.lines)[1].text, "\xf0\x9f\x98\x80 end");

  // The session's reader feeds this same grid, so it is read under the terminal's lock.
  std::lock_guard lock(s->terminal->lock);
  const TerminalGrid& g = s->terminal->terminal.grid;
  EXPECT_EQ(screen_text(g), "red caf\xc3\xa9\n\xf0\x9f\x98\x80 end");
  // The cell stores 2 for red and 0 for the default colour; column 4 is the c of "café", after the
  // reset.
  EXPECT_EQ(g.at(0, 0).fg, 2u);
  EXPECT_EQ(g.at(0, 4).fg, 0u);
}

TEST_F(PendingOutputRealPty, LongOutputScrollsTheScreenAndArrivesWhole) {
  auto s = spawn_session("seq 1 50000", "/", 80, 24);
  ASSERT_TRUE(s) << s.error().message;
  Drained run = drain(*s);
  ASSERT_TRUE(run.code);
  EXPECT_EQ(*run.code, 0);
  std::string expected;
  for (int i = 1; i <= 50000; ++i) expected += std::to_string(i) + "\r\n";
  EXPECT_EQ(run.text.size(), expected.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of 338,894 bytes.
  EXPECT_TRUE(run.text == expected);
  std::lock_guard lock(s->terminal->lock);
  auto rows = row_texts(s->terminal->terminal.grid, 0, 24);
  // The final line break leaves row 23 empty, so the 23 rows above it show 49978 to 50000.
  EXPECT_EQ(rows[0], "49978");
  EXPECT_EQ(rows[22], "50000");
  EXPECT_EQ(rows[23], "");
}

TEST_F(PendingOutputRealPty, FullScreenProgramLeavesThePrimaryScreen) {
  auto s = spawn_session(
      "printf 'before\\n'; printf '\\033[?1049h\\033[2J\\033[Hinside'; sleep 0.1; printf '\\033[?1049lafter\\n'", "/",
      40, 10);
  ASSERT_TRUE(s) << s.error().message;
  Drained run = drain(*s);
  ASSERT_TRUE(run.code);
  std::lock_guard lock(s->terminal->lock);
  const TerminalGrid& g = s->terminal->terminal.grid;
  EXPECT_FALSE(g.alt_screen);
  // Leaving the alternate screen brings back the primary one with its cursor, so "after" lands
  // below "before". The text stream still contains "inside", as the next check shows.
  EXPECT_EQ(screen_text(g), "before\nafter");
  EXPECT_EQ(strip_ansi(run.text), "before\ninsideafter\n");
}

}  // namespace
