/*
 * Runs the reader threads on real pipes and a real child process and compares the lines they send
 * over a channel. Output is cut into lines until the pipe ends, while standard input gives a
 * single line. Every write end has to be closed, because a reader finishes only at the end of its
 * pipe and the receive loops end when the sender is gone.
 */
#include "agent/harness/line_readers.h"

#include <gtest/gtest.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <thread>

#include "drav/platform/child_commands.h"

namespace drav::agent {
namespace {

// Writes from a second thread so that input larger than the pipe's buffer cannot block the caller.
// That thread owns the write end and closes it after the last byte, which lets the reader finish
// and the receive loop end.
std::vector<std::string> lines_of(const std::string& bytes) {
  auto pipe = platform::make_pipe();
  EXPECT_TRUE(pipe);
  auto [rd, wr] = std::move(*pipe);
  std::thread writer([&, fd = std::move(wr)]() mutable {
    (void)platform::write_all(fd.get(), bytes);
    fd.reset();
  });
  auto [tx, rx] = core::make_channel<std::string>(std::nullopt);
  std::thread reader(output_reader_thread, std::move(rd), std::move(tx));
  std::vector<std::string> got;
  while (auto line = rx.recv()) got.push_back(std::move(*line));
  writer.join();
  reader.join();
  return got;
}

TEST(LineReader, LinesOfAPipe) {
  const std::string long_line(9 * 1024, 'q');
  // Only the newline is removed, so a carriage return stays. Each invalid byte becomes one U+FFFD,
  // and an unfinished last line is still delivered, but empty input gives no line at all.
  struct Case {
    std::string bytes;
    std::vector<std::string> want;
  } cases[] = {
      {"one\ntwo\n", {"one", "two"}},
      {"one\nlast", {"one", "last"}},
      {"dos\r\nends\r\n", {"dos\r", "ends\r"}},
      {"bad \xFF\xFE byte\n", {"bad \xEF\xBF\xBD\xEF\xBF\xBD byte"}},
      {long_line + "\nafter\n", {long_line, "after"}},
      {"\n\n", {"", ""}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines_of(c.bytes), c.want) << c.bytes.substr(0, 20);
}

TEST(LineReader, AChildWriterThroughItsOutputPipe) {
  // The c has no newline when the d arrives from standard error, so the two join as cd. That shows
  // both streams share one pipe.
  platform::Command cmd = platform::shell_command("printf 'a\\nb\\r\\nc'; printf 'd\\n' >&2");
  auto started = platform::spawn_merged_output(std::move(cmd));
  ASSERT_TRUE(started);
  auto [child, pipe] = std::move(*started);
  auto [tx, rx] = core::make_channel<std::string>(std::nullopt);
  std::thread reader(output_reader_thread, std::move(pipe), std::move(tx));
  std::vector<std::string> got;
  while (auto line = rx.recv()) got.push_back(std::move(*line));
  reader.join();
  (void)child.wait();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"a", "b\r", "cd"}));
}

// A gone receiver does not stop the reading: the pipe is drained to its end.
TEST(LineReader, ClosingTheReceiverKeepsDraining) {
  auto pipe = platform::make_pipe();
  ASSERT_TRUE(pipe);
  auto [rd, wr] = std::move(*pipe);
  std::string bytes;
  // About 209 KB of text, well over the 64 KiB a Linux pipe holds by default, so the write below
  // can finish only if the reader keeps draining.
  for (int i = 0; i < 20'000; ++i) bytes += "line " + std::to_string(i) + "\n";
  auto [tx, rx] = core::make_channel<std::string>(std::size_t{4});
  { auto drop = std::move(rx); }
  std::thread reader(output_reader_thread, std::move(rd), std::move(tx));
  // With no reader the writer would block once the pipe's buffer is full.
  EXPECT_TRUE(platform::write_all(wr.get(), bytes));
  wr.reset();
  reader.join();
}

TEST(LineReader, OneLineOfStandardInput) {
  struct Case {
    std::string input;
    std::optional<std::string> want;
  } cases[] = {{"review main..topic\nmore\n", "review main..topic\n"}, {"", ""}, {"no end", "no end"},
               {"bad \xFF\n", std::nullopt}};
  for (const auto& c : cases) {
    auto pipe = platform::make_pipe();
    ASSERT_TRUE(pipe);
    auto [rd, wr] = std::move(*pipe);
    // Nothing reads yet, so the input must fit the pipe's buffer, as these short texts do.
    ASSERT_TRUE(platform::write_all(wr.get(), c.input));
    wr.reset();
    // Descriptor 0 is replaced for the length of one case and put back afterwards, so a later test
    // finds its usual standard input.
    const int saved = ::dup(0);
    ASSERT_GE(::dup2(rd.get(), 0), 0);
    std::clearerr(stdin);
    auto [tx, rx] = core::make_channel<std::string>(std::nullopt);
    std::thread t(stdin_line_thread, std::move(tx));
    t.join();
    // Received after the thread has ended: a line sent stays in the channel, and nullopt means
    // none was sent. The newline is kept here, end of input gives an empty string, and invalid
    // UTF-8 gives nothing.
    auto got = rx.recv();
    ::dup2(saved, 0);
    ::close(saved);
    __fpurge(stdin);  // what the read buffered belongs to this case's pipe
    std::clearerr(stdin);
    EXPECT_EQ(got, c.want) << c.input;
  }
}

}  // namespace
}  // namespace drav::agent
