/*
 * Runs the agent's worker thread functions against real kernel objects and checks the parser for
 * search output. Shell children feed the output pump, while pipes, a socket pair and a forked
 * child feed the editor reader, so end of input and read errors are genuine. The export and editor
 * workers take their sender by move, so the channel closes when they return. The pump instead
 * fills a shared, locked buffer that is read after its thread is joined.
 */
#include "agent/relay_client/wire/records/search_hits.h"
#include "agent/harness/threads.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "drav/platform/command.h"

namespace drav::relay {
namespace {

using namespace std::chrono_literals;

// The whole output of a shell command after the pump has drained the child's pipe.
std::string pumped(const std::string& script) {
  platform::Command cmd("/bin/sh");
  cmd.arg("-c").arg(script + " 2>&1").set_stdin(platform::Stdio::null()).set_stdout(platform::Stdio::piped());
  auto child = cmd.spawn();
  EXPECT_TRUE(child.has_value());
  if (!child) return {};
  auto out = std::make_shared<JobOutput>();
  // The pipe must be drained before the wait below, since a child that fills it would block and
  // not exit. The join also ends the thread's copy of the shared pointer, which is why the use
  // count is back at 1.
  std::thread pump(job_output_pump_thread, out, std::move(child->stdout_pipe));
  pump.join();
  EXPECT_TRUE(child->wait().has_value());
  EXPECT_EQ(out.use_count(), 1);
  std::lock_guard g(out->lock);
  return out->text;
}

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

TEST(JobOutputPump, LineEndsAndLongLines) {
  EXPECT_EQ(pumped(R"(printf 'a\r\nb')"), "a\nb\n");
  EXPECT_EQ(pumped("head -c 20000 /dev/zero | tr '\\0' x"), std::string(20000, 'x') + "\n");
  // Bytes 303 251 are a valid two-byte character and stay; 377 can't occur in UTF-8 and becomes
  // U+FFFD, three bytes. The empty second line is kept, and no newline is added because the last
  // line already has one.
  EXPECT_EQ(pumped(R"(printf 'caf\303\251 \377\n\n')"), "caf\xC3\xA9 \xEF\xBF\xBD\n\n");
  EXPECT_EQ(pumped("true"), "");
}

TEST(JobOutputPump, CapTakesTheCrossingLineWhole) {
  EXPECT_EQ(pumped("yes x | head -c 400000"), repeat("x\n", kJobOutputCap / 2));
  // 262,000 + 1 bytes, then a line that crosses the cap, then one that is dropped.
  EXPECT_EQ(pumped("head -c 262000 /dev/zero | tr '\\0' a; echo; head -c 1000 /dev/zero | tr '\\0' b; echo; echo c"),
            std::string(262000, 'a') + "\n" + std::string(1000, 'b') + "\n");
}

std::uint64_t status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::stoull(line.substr(std::string(key).size()));
  ADD_FAILURE() << key << " missing";
  return 0;
}

// A job printing without line ends keeps one cap's worth of its line, not all of it.
TEST(JobOutputPump, EndlessLineKeepsMemoryBounded) {
  const std::uint64_t before = status_kb("VmRSS:");
  const std::string text = pumped("head -c 200000000 /dev/zero");
  // VmHWM is the highest resident size so far, so it shows a spike that was freed again before
  // this read, which a second VmRSS would miss. The 200 MB of output must add less than 10 MiB.
  const std::uint64_t peak = status_kb("VmHWM:");
  EXPECT_EQ(text, std::string(kJobOutputCap, '\0') + "\n");
  EXPECT_LT(peak - before, 10u * 1024) << "grew by " << (peak - before) << " kB";
}

TEST(JobOutputPump, ManyShortLines) {
  const std::string text = pumped("seq 1 20000000");
  ASSERT_GE(text.size(), kJobOutputCap);
  // The longest line seq prints here is 20000000 and its newline, 9 bytes, so a last line taken
  // whole can't pass the cap by more than that.
  EXPECT_LE(text.size(), kJobOutputCap + 9);
  EXPECT_EQ(text.substr(0, 8), "1\n2\n3\n4\n");
  EXPECT_EQ(text.back(), '\n');
}

// The fake fails when mask is set, so the two runs cover a success that is received and an error
// that nobody is left to receive.
TEST(ExportWorker, SendsTheOutcomeOnce) {
  struct Call {
    std::string path;
    bool mask, replace;
  };
  std::vector<Call> calls;
  std::function<std::expected<std::string, std::string>(const std::string&, bool, bool)> fake =
      [&](const std::string& p, bool m, bool r) -> std::expected<std::string, std::string> {
    calls.push_back({p, m, r});
    if (m) return std::unexpected("disk full");
    return "/downloads/bundle.zip";
  };
  auto [tx, rx] = core::unbounded_channel<std::expected<std::string, std::string>>();
  // std::thread copies its arguments, so cref makes the worker call this very fake, which must
  // outlive the thread. Because of the immediate join, calls can be read without a lock.
  std::thread(export_worker_thread<std::expected<std::string, std::string>>, std::move(tx), "/c/a.ckpt", false, true,
              std::cref(fake))
      .join();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].path, "/c/a.ckpt");
  EXPECT_FALSE(calls[0].mask);
  EXPECT_TRUE(calls[0].replace);
  auto got = rx.recv();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, "/downloads/bundle.zip");
  EXPECT_FALSE(rx.recv().has_value());  // the sender is gone after its one message

  // A receiver gone before the end: the export still runs and its outcome is dropped.
  auto [tx2, rx2] = core::unbounded_channel<std::expected<std::string, std::string>>();
  { auto dropped = std::move(rx2); }
  std::thread(export_worker_thread<std::expected<std::string, std::string>>, std::move(tx2), "/c/b.ckpt", true, false,
              std::cref(fake))
      .join();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].path, "/c/b.ckpt");
  EXPECT_TRUE(calls[1].mask);
}

// Returns the messages up to and including Closed. One deadline covers the whole drain; a timeout
// or a closed channel returns what came so far, and the callers' size checks then see that a
// message is missing.
std::vector<EditorInput> drain_until_closed(core::Receiver<EditorInput>& rx) {
  std::vector<EditorInput> got;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (got.empty() || !std::holds_alternative<editor_input::Closed>(got.back())) {
    auto m = rx.recv_deadline(deadline);
    if (!m) break;
    got.push_back(std::move(*m));
  }
  return got;
}

void write_all(int fd, std::string_view s) {
  while (!s.empty()) {
    ssize_t n = ::write(fd, s.data(), s.size());
    ASSERT_GT(n, 0);
    s.remove_prefix(static_cast<std::size_t>(n));
  }
}

TEST(EditorInput, LinesOnAPipe) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  auto [tx, rx] = core::unbounded_channel<EditorInput>();
  std::thread reader(read_editor_input, p[0], std::move(tx));
  const std::string exact(kEditorLineLimit, 'a');
  // The input is over three times the line limit and may not fit in the pipe, so it is written
  // while the reader runs. Closing the write end gives the reader its end of input.
  std::thread writer([&] {
    write_all(p[1], exact + "\n" + std::string(kEditorLineLimit + 1, 'b') + "\nnext\n" +
                        std::string(kEditorLineLimit, 'c') + "\r\nx\r\n\n\xC3y\r");
    ::close(p[1]);
  });
  auto got = drain_until_closed(rx);
  writer.join();
  reader.join();
  ::close(p[0]);
  // The limit is inclusive: exactly kEditorLineLimit bytes pass, one more gives TooLong with the
  // count. The last line has no newline, yet it is delivered, with its trailing "\r" removed and
  // the stray "\xC3" replaced by U+FFFD.
  const std::vector<EditorInput> want = {editor_input::Line{exact},
                                         editor_input::TooLong{kEditorLineLimit + 1},
                                         editor_input::Line{"next"},
                                         editor_input::TooLong{kEditorLineLimit + 1},  // its "\r" counts
                                         editor_input::Line{"x"},
                                         editor_input::Line{""},
                                         editor_input::Line{"\xEF\xBF\xBDy"},
                                         editor_input::Closed{}};
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(got[i] == want[i]) << "message " << i;
}

TEST(EditorInput, ReadErrorMidLineDropsItAndCloses) {
  int sv[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  // After 100 ms without data the read fails while the other end is still open, so the reader sees
  // an error and not end of input. The unfinished "part" is then lost, whereas end of input would
  // deliver it.
  struct timeval tv {0, 100'000};
  ASSERT_EQ(::setsockopt(sv[0], SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv), 0);
  write_all(sv[1], "whole\npart");
  auto [tx, rx] = core::unbounded_channel<EditorInput>();
  std::thread reader(read_editor_input, sv[0], std::move(tx));
  auto got = drain_until_closed(rx);
  reader.join();
  ::close(sv[0]);
  ::close(sv[1]);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0] == EditorInput(editor_input::Line{"whole"}));
  EXPECT_TRUE(got[1] == EditorInput(editor_input::Closed{}));
}

// The reader leaves at its first send once the session let go, though input stays open.
TEST(EditorInput, DroppedReceiverEndsTheReader) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  auto [tx, rx] = core::unbounded_channel<EditorInput>();
  { auto dropped = std::move(rx); }
  std::atomic<bool> done{false};
  std::thread reader([&, tx = std::move(tx)]() mutable {
    read_editor_input(p[0], std::move(tx));
    done = true;
  });
  write_all(p[1], "a\n");
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  EXPECT_TRUE(done.load());
  // End of input releases a reader that did not stop by itself, so the join below can return.
  if (!done) ::close(p[1]);
  reader.join();
  ::close(p[0]);
  if (done) ::close(p[1]);
}

// A child whose standard input is a pipe runs the production entry once.
TEST(EditorInput, ProductionEntryReadsStandardInput) {
  int in[2], res[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::pipe(res), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::close(in[0]);
    ::close(in[1]);
    ::close(res[0]);
    // The reader runs on the child's only thread with no one receiving, which works because the
    // channel is unbounded; the messages are collected once it has returned.
    auto [tx, rx] = core::unbounded_channel<EditorInput>();
    editor_input_reader_thread(std::move(tx));
    std::string summary;
    while (auto m = rx.try_recv()) {
      if (auto* l = std::get_if<editor_input::Line>(&*m)) summary += "L:" + l->text + ";";
      else if (auto* t = std::get_if<editor_input::TooLong>(&*m)) summary += "T:" + std::to_string(t->count) + ";";
      else summary += "C;";
    }
    (void)!::write(res[1], summary.data(), summary.size());
    ::_exit(0);
  }
  ::close(in[0]);
  ::close(res[1]);
  write_all(in[1], "hello\r\nlast");
  ::close(in[1]);
  std::string summary;
  char buf[256];
  for (ssize_t n; (n = ::read(res[0], buf, sizeof buf)) > 0;) summary.append(buf, static_cast<std::size_t>(n));
  ::close(res[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(summary, "L:hello;L:last;C;");
}

TEST(SearchHits, Lines) {
  struct Case {
    std::string output;
    std::vector<SearchHit> hits;
  };
  // Leading "./" is removed however often it repeats, and a "+" before the number is accepted. A
  // line is skipped when its number is missing, negative, not numeric or too large:
  // 18446744073709551615 still counts, one more does not.
  const std::vector<Case> cases = {
      {"./docs/notes.txt:12:   see the plan   ", {{"docs/notes.txt", 12, "see the plan"}}},
      {"././a.c:+7:x\r\nb.c:3:y\rz\n", {{"a.c", 7, "x"}, {"b.c", 3, "y\rz"}}},
      {"a:1:x\r", {{"a", 1, "x"}}},  // the line keeps its "\r"; the text is then trimmed
      {"no colon\na:b:c\na::c\na:+:c\na:-1:c\na:18446744073709551616:c\na:18446744073709551615:\n",
       {{"a", 18446744073709551615u, ""}}},
      {"a:1:one\n\nb:2:two\n", {{"a", 1, "one"}, {"b", 2, "two"}}},
      {"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(collect_search_hits(c.output, 500), c.hits);
  }
  const std::string long_text(200, 'w');
  auto hits = collect_search_hits("a:1:" + long_text, 500);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].text, std::string(160, 'w'));
}

TEST(SearchHits, LineLimitCountsEveryLine) {
  std::string bad;
  for (int i = 0; i < 499; ++i) bad += "nothing here\n";
  EXPECT_EQ(collect_search_hits(bad + "a:1:x\n", 500), (std::vector<SearchHit>{{"a", 1, "x"}}));
  EXPECT_TRUE(collect_search_hits(bad + "nothing\na:1:x\n", 500).empty());
  // The program's own output decoding takes the same 500 lines.
  EXPECT_TRUE(parse_search_output(bad + "nothing\na:1:x\n").empty());
  EXPECT_EQ(parse_search_output(bad + "a:1:\xFF\n"), (std::vector<SearchHit>{{"a", 1, "\xEF\xBF\xBD"}}));
}

}  // namespace
}  // namespace drav::relay
