#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "drav/platform/child_commands.h"
#include "drav/platform/process_tree.h"

namespace {

using namespace drav;
using namespace drav::platform;
using namespace std::chrono_literals;

struct Fed {
  std::string out;
  // Stays -1 if the child can't be started or waited for, which no test here takes for success.
  int code = -1;
};

// Starts the checker, feeds it from a thread of its own and waits for both.
Fed feed(const std::string& line, std::string text) {
  Command cmd = shell_command(line);
  cmd.set_stdin(Stdio::piped()).set_stdout(Stdio::piped()).set_stderr(Stdio::null());
  auto child = cmd.spawn();
  EXPECT_TRUE(child);
  if (!child) return {};
  auto done = std::async(std::launch::async, [fd = std::move(child->stdin_pipe), t = std::move(text)]() mutable {
    feed_checker_input(std::optional<UniqueFd>(std::move(fd)), std::move(t));
  });
  Fed f;
  f.out = read_pipe_then_drain(std::optional<UniqueFd>(std::move(child->stdout_pipe)));
  auto st = child->wait();
  f.code = st ? st->code() : -1;
  EXPECT_EQ(done.wait_for(10s), std::future_status::ready) << line;
  return f;
}

TEST(CheckerFeeder, TheCheckerReadsTheTextAndItsEnd) {
  const std::string big(3 * 1024 * 1024, 'q');
  EXPECT_EQ(feed("cat", "fn main() {}\n").out, "fn main() {}\n");
  EXPECT_EQ(feed("cat | wc -c", big).out, std::to_string(big.size()) + "\n");
  // Empty text: the input ends at once.
  EXPECT_EQ(feed("cat; echo end", "").out, "end\n");
}

TEST(CheckerFeeder, AnEarlyExitEndsTheFeederSilently) {
  // Far more than a pipe holds, so the feeder cannot finish writing before the child goes away.
  const std::string big(8 * 1024 * 1024, 'z');
  Fed one = feed("head -c 1", big);
  EXPECT_EQ(one.out, "z");
  EXPECT_EQ(one.code, 0);
  EXPECT_EQ(feed("true", big).code, 0);
}


}  // namespace
