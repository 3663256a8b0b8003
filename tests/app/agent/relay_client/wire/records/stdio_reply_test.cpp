/*
 * Checks how a server's stdout is reduced to one reply: the reader passes over lines until one is
 * a JSON object whose top-level id is the integer 2, then stops with its result or error. The
 * first test hands single lines to check_reply_line. The later ones run read_stdio_reply on a
 * descriptor, mostly the stdout of a python3 child started by from_python, to cover line
 * splitting, size limits, signals and failed reads.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "agent/relay_client/wire/records/stdio_reply.h"
#include "drav/core/json/value.h"
#include "drav/platform/command.h"

namespace drav::relay {
namespace {

using Kind = StdioReply::Kind;

// Each row starts with an empty slot, so no line depends on an earlier one. Where read_on is true
// the slot must stay empty, and the kind and text columns are placeholders that the loop does not
// compare.
TEST(StdioReply, LineRules) {
  const struct {
    std::string line;
    bool read_on;
    Kind kind;
    std::string text;  // the result as JSON text, or the error
  } cases[] = {
      {"server starting...", true, Kind::Closed, ""},
      {R"({"jsonrpc":"2.0","id":1,"result":{"serverInfo":{}}})", true, Kind::Closed, ""},
      {R"({"jsonrpc":"2.0","method":"notifications/message"})", true, Kind::Closed, ""},
      {R"({"id":"2","result":1})", true, Kind::Closed, ""},
      {R"({"id":2.0,"result":1})", true, Kind::Closed, ""},
      {R"({"id":2e0,"result":1})", true, Kind::Closed, ""},
      {R"({"id":-2,"result":1})", true, Kind::Closed, ""},
      {R"({"id":null,"result":1})", true, Kind::Closed, ""},
      {R"([{"id":2}])", true, Kind::Closed, ""},
      {R"({"id":2,"result":{"tools":[]}})", false, Kind::Result, R"({"tools":[]})"},
      {R"({"id":1,"id":2,"result":"last id wins"})", false, Kind::Result, R"("last id wins")"},
      {R"({"id":2,"id":1,"result":1})", true, Kind::Closed, ""},
      {R"({"result":{"id":2},"params":[{"id":2}],"id":1})", true, Kind::Closed, ""},
      {R"({"result":{"id":1,"s":"}\"{"},"id" : 2 })", false, Kind::Result, R"({"id":1,"s":"}\"{"})"},
      {R"({"id":2,"result":"escaped key"})", false, Kind::Result, R"("escaped key")"},
      {R"({"id":2,"result":1)", true, Kind::Closed, ""},
      {R"({"id":2,"result":1}})", true, Kind::Closed, ""},
      {R"({"id":"2"})", true, Kind::Closed, ""},
      {R"({"id":20})", true, Kind::Closed, ""},
      {R"(   {"id":2,"result":5}  )"
       "\r",
       false, Kind::Result, "5"},
      {R"({"id":2})", false, Kind::Result, "null"},
      {R"({"id":2,"error":null,"result":5})", false, Kind::Result, "5"},
      {R"({"id":2,"error":{"code":-32601}})", false, Kind::ServerError, "<mcp: server returned an error>"},
      {R"({"id":2,"error":{"code":-1,"message":"no such tool"}})", false, Kind::ServerError, "<mcp: no such tool>"},
      {R"({"id":2,"error":"text"})", false, Kind::ServerError, "<mcp: server returned an error>"},
  };
  for (const auto& c : cases) {
    std::optional<StdioReply> slot;
    EXPECT_EQ(check_reply_line(slot, c.line), c.read_on) << c.line;
    if (c.read_on) {
      EXPECT_FALSE(slot) << c.line;
      continue;
    }
    // A failed ASSERT ends the whole test, not just this row, because the checks below dereference
    // the slot.
    ASSERT_TRUE(slot) << c.line;
    EXPECT_EQ(slot->kind, c.kind) << c.line;
    EXPECT_EQ(c.kind == Kind::Result ? json::write_value_text(slot->result.get()) : slot->error, c.text) << c.line;
  }
}

// A python3 server printing the given program's output; the reply as the reader saw it.
StdioReply from_python(const std::string& program) {
  platform::Command cmd("/usr/bin/python3");
  // Standard error is discarded, so a Python traceback shows up here only as a missing reply.
  cmd.arg("-c").arg(program).set_stdout(platform::Stdio::piped()).set_stderr(platform::Stdio::null());
  auto child = cmd.spawn();
  EXPECT_TRUE(child) << (child ? "" : child.error().message);
  // ASSERT macros need a void function, so a failed spawn is recorded by the EXPECT above and an
  // empty reply goes back.
  if (!child) return {};
  // Read before waiting: a child that writes more than the pipe holds blocks until someone reads,
  // so waiting first could hang both sides.
  auto r = read_stdio_reply(std::move(child->stdout_pipe));
  (void)child->wait();
  return r;
}

TEST(StdioReply, RealServersThroughPipes) {
  // Writing to the binary buffer lets bytes that are not valid UTF-8, such as \xff, reach the pipe
  // unchanged. The raw strings below leave \n for Python to turn into a line feed.
  const std::string w = "import sys\nw=sys.stdout.buffer.write\n";
  const struct {
    std::string program;
    Kind kind;
    std::string text;
  } cases[] = {
      {w + R"(w(b'log line\n{"id":1,"result":{}}\n{"id":2,"result":{"ok":true}}\n'))", Kind::Result, R"({"ok":true})"},
      {w + R"(w(b'{"id":1,"result":{}}\r\n{"id":2,"result":[1]}\r\n'))", Kind::Result, "[1]"},
      {w + R"(w(b'{"id":1,"result":{}}\n{"id":2,"result":"last"}'))", Kind::Result, R"("last")"},
      {w + R"(w(b'{"id":"2","result":1}\n{"id":2.0,"result":1}\n'))", Kind::Closed, ""},
      {w + R"(w(b'half a li'); sys.stdout.flush(); sys.exit(3))", Kind::Closed, ""},
      {w + R"(w(b'\xff\xfe bad bytes\n{"id":2,"result":"caf\xc3\xa9 \xff"}\n'))", Kind::Result, "\"caf\xC3\xA9 \xEF\xBF\xBD\""},
      // A reply too long to keep is dropped like a line that is not JSON.
      {w + R"(w(b'{"id":2,"result":"' + b'x'*2097152 + b'"}\n'))", Kind::Closed, ""},
      {w + R"(w(b'{"id":2,"result":"' + b'x'*2097100 + b'"}\n'))", Kind::Result, ""},
  };
  // The JSON around the payload adds 20 bytes, so the two long rows make lines of 2097172 and
  // 2097120 bytes, one just above 2 MiB (2097152) and one just below.
  for (const auto& c : cases) {
    auto r = from_python(c.program);
    EXPECT_EQ(r.kind, c.kind) << c.program;
    // An empty text means only the kind is checked, which spares the row with 2097100 x's from
    // spelling out its result.
    if (!c.text.empty()) {
      EXPECT_EQ(c.kind == Kind::Result ? json::write_value_text(r.result.get()) : r.error, c.text) << c.program;
    }
  }
}

// Finds the VmRSS line and reads the number after its six-character label; stoul skips the leading
// blanks and stops at the unit. Gives 0 if there is no such line.
std::size_t resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6));
  return 0;
}

TEST(StdioReply, AHugeLineIsDroppedWithoutHoldingIt) {
  const std::size_t before = resident_kib();
  auto r = from_python(
      "import sys\nw=sys.stdout.buffer.write\nfor i in range(20): w(b'y'*1048576)\n"
      R"(w(b'\n{"id":2,"result":"after"}\n'))");
  const std::size_t after = resident_kib();
  ASSERT_EQ(r.kind, Kind::Result);
  EXPECT_EQ(json::write_value_text(r.result.get()), R"("after")");
  // The 20 writes form one 20 MiB line, while growth of less than 8 MiB is allowed.
  EXPECT_LT(after, before + 8 * 1024) << before << " KiB before, " << after << " KiB after";
}

// The handler must exist though it does nothing: the default action of SIGALRM ends the process,
// and an ignored signal would not interrupt a read.
void on_alarm(int) {}

TEST(StdioReply, InterruptedReadsLoseNothing) {
  struct sigaction sa {};
  sa.sa_handler = on_alarm;  // no SA_RESTART: every alarm interrupts the blocked read
  sigemptyset(&sa.sa_mask);
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGALRM, &sa, &old), 0);
  // Fires every 1000 microseconds. The child sleeps 5 ms between lines and 20 ms in the middle of
  // the reply, so alarms arrive both between lines and inside one.
  itimerval every{{0, 1000}, {0, 1000}};
  ASSERT_EQ(setitimer(ITIMER_REAL, &every, nullptr), 0);
  auto r = from_python(
      "import sys,time\nw=sys.stdout.buffer.write\n"
      "for i in range(30):\n w(b'{\"id\":1,\"n\":%d}\\n' % i); sys.stdout.flush(); time.sleep(0.005)\n"
      R"(w(b'{"id":2,"result":"' + b'z'*20000); sys.stdout.flush(); time.sleep(0.02); w(b'"}\n'))");
  // A zero timer disarms it. This comes before the old handler returns, since a late alarm could
  // then end the process, and before the ASSERT, which could leave the test early.
  itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  ASSERT_EQ(r.kind, Kind::Result) << r.error;
  EXPECT_EQ(r.result.get(), std::string(20000, 'z'));
}

// Descriptor -1 makes the read fail with EBADF, which must be told apart from a stream that simply
// ended.
TEST(StdioReply, AFailedReadReportsTheSystemsReason) {
  auto r = read_stdio_reply(platform::UniqueFd(-1));
  ASSERT_EQ(r.kind, Kind::ReadFailed);
  EXPECT_EQ(r.error, "<mcp: read failed: Bad file descriptor>");
}

}  // namespace
}  // namespace drav::relay
