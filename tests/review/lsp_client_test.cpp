/*
 * Tests the language server client from its bytes upward. Framing, diagnostics parsing and URI
 * conversion run in the test process on fixed input. The client tests launch a Python server that
 * follows a JSON script and logs the bytes it receives, so what the client sends is checked in
 * that log and what it receives through its responses and stored diagnostics. Server and reader
 * run beside the test, so checks wait for a sign, often a last scripted message, before they look
 * at state or at something's absence.
 */
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "drav/core/thread.h"
#include "lsp/client.h"
#include "review/services.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace drav::lsp {
namespace {

// What the reader stored for one file, read under its lock.
std::vector<lsp::LspDiagnostic> diagnostics_of(lsp::LspClient& c, const std::filesystem::path& path) {
  std::lock_guard lock(c.shared().diagnostics_lock);
  auto it = c.shared().diagnostics_by_file.find(path);
  // The list is copied before the lock is released, so the caller can compare it while the reader
  // goes on. A file without an entry gives an empty list, just like one whose list was cleared.
  return it == c.shared().diagnostics_by_file.end() ? std::vector<lsp::LspDiagnostic>{} : it->second;
}
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A reader over fixed bytes, handed out in small pieces so lines and bodies cross buffer edges.
LspReader bytes_reader(std::string bytes, std::size_t piece = 5) {
  // Shared pointers let the position advance although the lambda's captures are const, and copies
  // of the lambda share one position.
  auto data = std::make_shared<std::string>(std::move(bytes));
  auto at = std::make_shared<std::size_t>(0);
  return LspReader([data, at, piece](char* out, std::size_t n) -> long {
    // At most piece bytes go out per call, and zero once the data is used up, which stands for the
    // end of the stream. Twelve bytes arrive as 5, 5, 2 and then 0.
    const std::size_t take = std::min({n, piece, data->size() - *at});
    std::memcpy(out, data->data() + *at, take);
    *at += take;
    return static_cast<long>(take);
  });
}

// This is the peak for the process, in kilobytes on Linux. It does not fall when memory is freed,
// so a difference of two readings shows how far the peak rose in between.
long max_rss_kb() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

TEST(LspFraming, HeadersFollowTheirRules) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> body;  // the message read back as compact JSON
  };
  // An absent body means the read must fail. The header name is matched with its case, and the
  // last length counts: 99 followed by 2 reads two bytes, while 2 followed by x fails the message
  // instead of falling back to 2. Zero is refused as a length, but a plus sign, surrounding spaces
  // and bare newlines are accepted.
  const std::vector<Case> cases = {
      {"length and content type", "Content-Length: 17\r\nContent-Type: application/vscode-jsonrpc\r\n\r\n{\"id\":3,\"x\":[10]}",
       "{\"id\":3,\"x\":[10]}"},
      {"lower-case name", "content-length: 17\r\n\r\n{\"id\":3,\"x\":[10]}", std::nullopt},
      {"length zero", "Content-Length: 0\r\n\r\n", std::nullopt},
      {"later valid length wins", "Content-Length: 99\r\nContent-Length: 2\r\n\r\n{}", "{}"},
      {"later invalid length", "Content-Length: 2\r\nContent-Length: x\r\n\r\n{}", std::nullopt},
      {"plus sign and spaces", "Content-Length:   +2  \r\n\r\n[]", "[]"},
      {"no length at all", "Content-Type: x\r\n\r\n{}", std::nullopt},
      {"short body", "Content-Length: 10\r\n\r\n{}", std::nullopt},
      {"body not JSON", "Content-Length: 3\r\n\r\nabc", std::nullopt},
      {"header not UTF-8", "Content-Length: 2\r\nX: \xff\r\n\r\n{}", std::nullopt},
      {"bare newlines", "Content-Length: 2\n\n{}", "{}"},
  };
  for (const auto& c : cases) {
    LspReader r = bytes_reader(c.bytes);
    const auto v = read_lsp_message(r);
    EXPECT_EQ(v.has_value(), c.body.has_value()) << c.name;
    // Bodies are compared only when both exist, so a wrong outcome is reported above without
    // dereferencing an empty result.
    if (v && c.body) {
      EXPECT_EQ(json::write_value_text(*v), *c.body) << c.name;
    }
  }
}

TEST(LspFraming, MessagesFollowOneAnotherInOneStream) {
  // The accented letter takes two bytes, so the first body is 16 bytes but 15 characters. A length
  // counted in characters would leave its closing brace in front of the next header.
  LspReader r = bytes_reader(frame_lsp_message(json::Value{{"b", 1}, {"a", "\xc3\xa9"}}) + "Content-Length: 2\r\n\r\n[]");
  const auto first = read_lsp_message(r);
  ASSERT_TRUE(first);
  EXPECT_EQ(json::write_value_text(*first), "{\"a\":\"\xc3\xa9\",\"b\":1}");
  const auto second = read_lsp_message(r);
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->is_array());
  // The stream is used up, so a third read gives nothing.
  EXPECT_FALSE(read_lsp_message(r));
}

TEST(LspFraming, TheFrameCountsBytesAndSortsKeys) {
  // Keys go in as method, id, jsonrpc, params and come out in alphabetical order. The searches for
  // exact JSON text in the server's log rely on that order.
  EXPECT_EQ(frame_lsp_message(json::Value{{"method", "x"}, {"id", 2}, {"jsonrpc", "2.0"}, {"params", nullptr}}),
            "Content-Length: 51\r\n\r\n{\"id\":2,\"jsonrpc\":\"2.0\",\"method\":\"x\",\"params\":null}");
}

TEST(LspFraming, ALengthOverTheLimitEndsTheReaderWithoutAllocatingIt) {
  const long before = max_rss_kb();
  // The length is 64 MiB plus one byte, while the memory check allows 16 MiB of growth, so filling
  // a buffer of the announced size would show.
  LspReader r = bytes_reader("Content-Length: 67108865\r\n\r\n" + std::string(1000, ' '));
  EXPECT_FALSE(read_lsp_message(r));
  EXPECT_LT(max_rss_kb() - before, 16 * 1024);
  // The limit itself is still read (a short body here).
  LspReader at_limit = bytes_reader("Content-Length: 67108864\r\n\r\n{}");
  EXPECT_FALSE(read_lsp_message(at_limit));
}

TEST(LspFraming, DiagnosticsAreReadElementByElement) {
  const json::Value list = json::Value::parse(R"([
    {"range": {"start": {"line": 0, "character": 1}}, "message": "first", "severity": 2},
    {"range": {"start": {"line": 4}}, "message": "no severity"},
    {"range": {"start": {"line": -1}}, "message": "negative"},
    {"range": {"start": {"line": 2}}, "message": 5},
    {"message": "no range"},
    {"range": {"start": {"line": 9}}, "message": "odd severity", "severity": "high"}
  ])");
  // Lines turn from zero-based to one-based, so 0, 4 and 9 become 1, 5 and 10. A severity that is
  // missing or not a number becomes 1. A negative line, a message that is not a string or a
  // missing range drops that element alone, and the others keep their order.
  EXPECT_EQ(parse_diagnostics(list), (std::vector<LspDiagnostic>{{"first", 1, 2}, {"no severity", 5, 1},
                                                                   {"odd severity", 10, 1}}));
  // An object in place of the list counts as no diagnostics.
  EXPECT_TRUE(parse_diagnostics(json::Value::object()).empty());
  EXPECT_EQ(json::write_value_text(lsp_configuration_reply(3)), "[null,null,null]");
}

TEST(LspUri, PathsArePercentEncodedAndDecoded) {
  struct Case {
    std::string path;
    std::string uri;
  };
  // Letters, digits, slashes and the marks - _ . ~ stay as they are. Everything else in these
  // paths is escaped byte by byte in UTF-8, so é becomes %C3%A9.
  const std::vector<Case> cases = {
      {"/home/u/x.rs", "file:///home/u/x.rs"},
      {"/tmp/c++ proj/a.c", "file:///tmp/c%2B%2B%20proj/a.c"},
      {"/a/caf\xc3\xa9 #1%.txt", "file:///a/caf%C3%A9%20%231%25.txt"},
      {"/k/a-b_c.d~e", "file:///k/a-b_c.d~e"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file_uri_from_path(c.path), c.uri);
    EXPECT_EQ(path_from_file_uri(c.uri), std::optional<fs::path>(c.path)) << c.uri;
  }
  // An empty path is still a result, unlike a wrong prefix, which gives none.
  EXPECT_EQ(path_from_file_uri("file://"), std::optional<fs::path>(""));
  EXPECT_EQ(path_from_file_uri("file:///x/%7e%41"), std::optional<fs::path>("/x/~A"));
  // Malformed or cut-off escapes are kept as text instead of failing the whole URI.
  EXPECT_EQ(path_from_file_uri("file:///x/%zz%4"), std::optional<fs::path>("/x/%zz%4"));
  EXPECT_FALSE(path_from_file_uri("http://x/y"));
  EXPECT_FALSE(path_from_file_uri("file:/"));
}

// A client on the scripted fake server.
class LspClientTest : public test::TempHomeTest {
 protected:
  fs::path log() const { return home() / "server.log"; }
  std::unique_ptr<LspClient> start(const std::string& script, json::Value initialize = nullptr) {
    test::write_file(home() / "script.json", script);
    // Without a request of its own, a test sends the one the review panel builds, with the
    // temporary home as the root.
    if (initialize.is_null()) initialize = review::initialize_request(home());
    auto c = LspClient::start(LspStart{"/usr/bin/python3",
                                       {std::string(test::source_dir()) + "/tests/lsp/fake_lsp.py", "--script",
                                        (home() / "script.json").string(), "--log", log().string()},
                                       "fake",
                                       home(),
                                       std::move(initialize),
                                       std::nullopt});
    EXPECT_TRUE(c) << (c ? "" : c.error().message);
    // A failed start is recorded as a test failure and returned as null, so callers assert on the
    // pointer before using it.
    return c ? std::move(*c) : nullptr;
  }
  // A file that does not exist yet reads as empty, so polling may begin before the server has
  // created its log.
  std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Waits until the server has received bytes holding `text`.
  bool received(const std::string& text, const fs::path& which = {}) {
    const fs::path p = which.empty() ? log() : which;
    // The whole file is read again on each round, so text that was only partly written at one look
    // is found at a later one.
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
      if (read(p).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
  template <class F>
  bool until(F f) {
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
      if (f()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

TEST_F(LspClientTest, TheFirstBytesAreTheFramedInitializeAndLaterIdsStartAtTwo) {
  auto c = start(R"([{"reply_initialize": {"result": {"capabilities": {}}}}])");
  ASSERT_TRUE(c);
  // Initialize has already taken id 1, and ids are handed out whether or not the server has
  // answered it.
  EXPECT_EQ(c->request("textDocument/hover", nullptr), 2);
  EXPECT_EQ(lsp_request_hover(*c, "/tmp/c++ proj/a.c", 3, 4), 3);
  ASSERT_TRUE(until([&] { return c->ready(); }));
  // The client puts its own process id here, which is this test's, since it runs inside the test
  // process.
  const std::string body =
      "{\"id\":1,\"jsonrpc\":\"2.0\",\"method\":\"initialize\",\"params\":{\"capabilities\":{\"textDocument\":{"
      "\"completion\":{\"completionItem\":{\"snippetSupport\":false}},\"definition\":{},\"hover\":{\"contentFormat\":["
      "\"plaintext\",\"markdown\"]},\"publishDiagnostics\":{},\"synchronization\":{\"didSave\":false}}},"
      "\"processId\":" +
      std::to_string(::getpid()) + ",\"rootUri\":\"file://" + home().string() + "\"}}";
  const std::string golden = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  // The closing quote is part of the search: the shorter word initialize is in the log from the
  // first message on.
  ASSERT_TRUE(received("\"initialized\""));
  const std::string got = read(log());
  EXPECT_EQ(got.substr(0, golden.size()), golden);
  EXPECT_NE(got.find("{\"id\":3,\"jsonrpc\":\"2.0\",\"method\":\"textDocument/hover\",\"params\":{\"position\":{"
                     "\"character\":4,\"line\":3},\"textDocument\":{\"uri\":\"file:///tmp/c%2B%2B%20proj/a.c\"}}}"),
            std::string::npos)
      << got;
  // The answer to initialize is stored like any other.
  const auto r = c->take_response(1);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->contains("result"));
  // Taking a response removes it, so the same id gives nothing the second time.
  EXPECT_FALSE(c->take_response(1));
}

// Whether a process whose command line holds `text` still runs.
bool process_with_argument_runs(const std::string& text) {
  std::error_code ec;
  // The arguments in cmdline are separated by NUL bytes, so the text has to lie within a single
  // argument, as a script path does.
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    // slurp reads a process that ends meanwhile as empty; an ifstream iterator throws.
    if (test::slurp(e.path() / "cmdline").find(text) != std::string::npos) return true;
  }
  return false;
}

// A client whose writer or reader cannot start is no client: the start fails and the server it
// launched does not stay behind.
TEST_F(LspClientTest, AStartWhoseThreadsCannotStartFailsAndEndsTheServer) {
  for (const char* name : {"drav-lsp-writer", "drav-lsp-reader"}) {
    SCOPED_TRACE(name);
    // Each round has its own script path, so the search for a leftover process cannot match the
    // other round's server.
    const fs::path script = home() / (std::string(name) + ".json");
    test::write_file(script, R"([{"reply_initialize": {"result": {"capabilities": {}}}}])");
    core::testing::refuse_thread_starts(name);
    auto c = LspClient::start(LspStart{"/usr/bin/python3",
                                       {std::string(test::source_dir()) + "/tests/lsp/fake_lsp.py", "--script",
                                        script.string(), "--log", log().string()},
                                       "fake",
                                       home(),
                                       review::initialize_request(home()),
                                       std::nullopt});
    // Comes before the assertions, because a failing ASSERT returns from the test at once and the
    // refusal set above would outlive it.
    core::testing::refuse_thread_starts("");
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().message, "no thread could be started for the server");
    EXPECT_TRUE(until([&] { return !process_with_argument_runs(script.string()); }));
  }
}

TEST_F(LspClientTest, AnErrorAnswerToInitializeStillMakesTheClientReady) {
  auto c = start(R"([{"reply_initialize": {"error": {"code": -32603, "message": "no"}}}])");
  ASSERT_TRUE(c);
  // An error under initialize's id completes the handshake just as a result does, and the
  // initialized notice still follows.
  ASSERT_TRUE(until([&] { return c->ready(); }));
  EXPECT_TRUE(received("\"method\":\"initialized\",\"params\":{}"));
}

TEST_F(LspClientTest, ServerRequestsAreAnsweredButNotThoseWithAStringId) {
  // A configuration request gets one null per item: three for id 7, and a single one for id 8,
  // which names no items. Another method with a numeric id gets a plain null.
  auto c = start(R"([
    {"wait": "initialize"},
    {"frame": {"jsonrpc": "2.0", "id": 7, "method": "workspace/configuration", "params": {"items": [{}, {}, {}]}}},
    {"frame": {"jsonrpc": "2.0", "id": 8, "method": "workspace/configuration", "params": {}}},
    {"frame": {"jsonrpc": "2.0", "id": "s", "method": "window/workDoneProgress/create", "params": {}}},
    {"frame": {"jsonrpc": "2.0", "id": 9, "method": "client/registerCapability", "params": {}}}
  ])");
  ASSERT_TRUE(c);
  // The request with id 9 is the last in the script. Once its answer is logged, the earlier
  // requests have been handled too, so the missing answer to "s" is not merely late.
  ASSERT_TRUE(received("{\"id\":9,\"jsonrpc\":\"2.0\",\"result\":null}"));
  const std::string got = read(log());
  EXPECT_NE(got.find("{\"id\":7,\"jsonrpc\":\"2.0\",\"result\":[null,null,null]}"), std::string::npos) << got;
  EXPECT_NE(got.find("{\"id\":8,\"jsonrpc\":\"2.0\",\"result\":[null]}"), std::string::npos) << got;
  EXPECT_EQ(got.find("\"id\":\"s\""), std::string::npos) << got;
  // No answer to initialize: the client stays starting.
  EXPECT_FALSE(c->ready());
}

TEST_F(LspClientTest, PublishedDiagnosticsReplaceTheFilesListWhole) {
  auto c = start(R"([
    {"frame": {"jsonrpc": "2.0", "method": "textDocument/publishDiagnostics", "params": {"uri": "file:///p/c%2B%2B%20x/a.c",
      "diagnostics": [{"range": {"start": {"line": 0}}, "message": "one"}, {"range": {"start": {"line": 3}}, "message": "two", "severity": 1}]}}},
    {"frame": {"jsonrpc": "2.0", "method": "textDocument/publishDiagnostics", "params": {"uri": "file:///p/b.c",
      "diagnostics": [{"range": {"start": {"line": 1}}, "message": "b"}]}}},
    {"frame": {"jsonrpc": "2.0", "method": "textDocument/publishDiagnostics", "params": {"uri": "file:///p/b.c", "diagnostics": []}}},
    {"frame": {"jsonrpc": "2.0", "method": "textDocument/publishDiagnostics", "params": {"uri": "untitled:x", "diagnostics": [{"range": {"start": {"line": 1}}, "message": "u"}]}}},
    {"frame": {"jsonrpc": "2.0", "id": 5, "result": "marker"}}
  ])");
  ASSERT_TRUE(c);
  // The reader takes messages in order, so once this last one is stored, the diagnostics before it
  // have been dealt with.
  ASSERT_TRUE(until([&] { return c->take_response(5).has_value(); }));
  EXPECT_EQ(diagnostics_of(*c, "/p/c++ x/a.c"), (std::vector<LspDiagnostic>{{"one", 1, 1}, {"two", 4, 1}}));
  EXPECT_TRUE(diagnostics_of(*c, "/p/b.c").empty());
  // Taken only after the diagnostics_of calls, which lock the same mutex themselves; holding it
  // across them could deadlock.
  std::lock_guard lock(c->shared().diagnostics_lock);
  // The two entries are a.c and b.c. An empty list replaces b.c's diagnostics but keeps its entry,
  // and the untitled document has no file path to be stored under.
  EXPECT_EQ(c->shared().diagnostics_by_file.size(), 2u);
  EXPECT_TRUE(c->shared().diagnostics_by_file.contains("/p/b.c"));
}

TEST_F(LspClientTest, BadFramingEndsTheReader) {
  struct Case {
    const char* name;
    const char* script;
  };
  // Only the first script tells the server to exit; in the others the bytes alone have to stop the
  // reader.
  const Case cases[] = {
      {"death mid-body", R"([{"send": "Content-Length: 40\r\n\r\n{\"id\":"}, {"exit": 0}])"},
      {"lower-case header", R"([{"send": "content-length: 2\r\n\r\n{}"}])"},
      {"length zero", R"([{"send": "Content-Length: 0\r\n\r\n"}])"},
      {"over the limit", R"([{"send": "Content-Length: 67108865\r\n\r\n{}"}])"},
  };
  for (const auto& c : cases) {
    auto client = start(c.script);
    ASSERT_TRUE(client) << c.name;
    EXPECT_TRUE(until([&] { return client->reader_ended(); })) << c.name;
    // Checked after the reader has ended, so false means that the client did not become ready, not
    // that it is still on its way.
    EXPECT_FALSE(client->ready()) << c.name;
  }
}

// pgrep exits with 0 when it finds a process in the group, so a non-zero status is read as an
// empty group.
bool group_empty(pid_t pgid) {
  const std::string cmd = "pgrep -g " + std::to_string(pgid) + " >/dev/null";
  return std::system(cmd.c_str()) != 0;
}

TEST_F(LspClientTest, DroppingTheClientDoesNotWaitForAHangingServerAndEndsItsGroup) {
  // The message with id 4 comes after the first two steps, so its arrival shows that TERM is
  // already ignored and the worker has been started. Dropping the client earlier could let TERM
  // end the server.
  auto c = start(R"([{"ignore_term": true}, {"spawn_worker": true}, {"frame": {"jsonrpc": "2.0", "id": 4, "result": 1}},
                     {"hang": true}])");
  ASSERT_TRUE(c);
  ASSERT_TRUE(until([&] { return c->take_response(4).has_value(); }));
  // Read now because the client is gone after the reset. The server leads its own process group,
  // so its pid is also the group's id.
  const pid_t pgid = c->pid();
  // Without this check, a group that had been empty from the start would pass the last one.
  ASSERT_FALSE(group_empty(pgid));
  const auto t0 = std::chrono::steady_clock::now();
  c.reset();
  const auto took = std::chrono::steady_clock::now() - t0;
  // The server ignores TERM, so only the KILL half a second later ends it: had the drop waited
  // for it, the process would be gone by now.
  EXPECT_EQ(::kill(pgid, 0), 0);
  // The duration is printed for information only, so a slow machine cannot fail the test by it.
  std::cout << "drop took " << std::chrono::duration<double, std::micro>(took).count() << " us\n";
  // The worker belongs to the group as well, so the wait ends only when it and the server are both
  // gone.
  EXPECT_TRUE(until([&] { return group_empty(pgid); }));
}

}  // namespace
}  // namespace drav::lsp
