/*
 * Follows a panic to its two destinations: a scrubbed one-line JSON note in a folder under a
 * temporary home, and an event cut down to allowed fields and posted to a Sentry endpoint. The
 * hook tests pass a PanicInfo straight to write_crash_note, then check the in-memory record of the
 * last panic, the call to the previous hook and, where one could be written, the note on disk. The
 * report tests use no home, and the last one posts to a loopback server and takes the received
 * envelope apart.
 */
#include "startup/crash.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "drav/core/json/value.h"
#include "startup/lib.h"
#include "support/file_bytes.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;

// Sorted because directory_iterator promises no order. With the error_code form a missing folder
// gives an empty list, the same as a folder without notes.
std::vector<fs::path> notes(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

class CrashNote : public test::TempHomeTest {};

// The start and end checks pin the key order (event, location, message, thread, version), leaving
// just the scrubbed message text open.
TEST_F(CrashNote, NoteTextIsOneScrubbedLine) {
  std::string secret = "sk-live-0123456789abcdefABCDEF0123456789";
  auto text = crash_note_text("src/a.cpp:12", "failed with API_KEY=" + secret, "drav-worker");
  EXPECT_EQ(text.find(secret), std::string::npos);
  EXPECT_NE(text.find("[REDACTED]"), std::string::npos);
  EXPECT_TRUE(text.starts_with("{\"event\":\"panic\",\"location\":\"src/a.cpp:12\",\"message\":"));
  EXPECT_TRUE(text.ends_with(",\"thread\":\"drav-worker\",\"version\":\"" + std::string(version()) + "\"}"));
}

// Both calls get the same time, so the second name takes the suffix -2 and the first note keeps
// its content.
TEST_F(CrashNote, SameSecondPanicsKeepBothNotes) {
  auto dir = crash_notes_dir();
  auto a = write_crash_note_file(dir, 1700000000, "{\"a\":1}");
  auto b = write_crash_note_file(dir, 1700000000, "{\"b\":2}");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->filename(), "crash-1700000000.json");
  EXPECT_EQ(b->filename(), "crash-1700000000-2.json");
  EXPECT_EQ(drav::test::slurp(*a), "{\"a\":1}");
  EXPECT_EQ(drav::test::slurp(*b), "{\"b\":2}");
}

TEST_F(CrashNote, HookWritesNoteAndRecordThenCallsPrevious) {
  bool previous_ran = false;
  // The join orders the write to previous_ran before the check that follows it. A failed ASSERT in
  // here leaves the lambda alone, so the checks after the join still run.
  std::thread([&] {
    PanicInfo info{"boom TOKEN=abcdefghijklmnopqrstuvwxyz0123456789", true, "/src/app/pane.cpp", 7, "unnamed"};
    write_crash_note([&](const PanicInfo&) { previous_ran = true; }, info);
    auto last = take_last_panic();
    ASSERT_TRUE(last.has_value());
    EXPECT_TRUE(last->note_written);
    // The record's site loses the leading slash of the path, while the location in the note on
    // disk keeps it.
    EXPECT_EQ(last->site, "src/app/pane.cpp:7");
    EXPECT_FALSE(last->renderer_fault);
    // Taking the record also clears it, so a second take finds nothing.
    EXPECT_FALSE(take_last_panic().has_value());
  }).join();
  EXPECT_TRUE(previous_ran);
  auto files = notes(crash_notes_dir());
  ASSERT_EQ(files.size(), 1u);
  auto note = json::Value::parse(drav::test::slurp(files[0]));
  EXPECT_EQ(note["thread"], "unnamed");
  EXPECT_EQ(note["location"], "/src/app/pane.cpp:7");
  EXPECT_EQ(note["message"].get<std::string>().find("abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos);
}

// A panic outside a frame ends in abort: the abort's line follows the panic's, and the note
// the panic wrote is the only one.
TEST_F(CrashNote, APanicsAbortIsToldOnceNoted) {
  EXPECT_DEATH(
      {
        install_crash_note_panic_hook();
        install_fatal_signal_notes();
        panic("boom");
      },
      "boom\nDrav stopped: fatal signal 6 .Aborted.\\.");
  // EXPECT_DEATH ran the panic in a child process, but its note is visible here because both use
  // the same home on disk. Two files would mean the abort's signal handler had noted the same
  // panic again.
  EXPECT_EQ(notes(crash_notes_dir()).size(), 1u);
}

TEST_F(CrashNote, UnwritableFolderStillRecordsThePanic) {
  // The data root is a file, so the crash folder cannot be made.
  fs::create_directories(temp_home_.data_home());
  std::ofstream(temp_home_.data_home() / "drav") << "x";
  bool previous_ran = false;
  PanicInfo info{"x", true, "a.cpp", 1, "main"};
  write_crash_note([&](const PanicInfo&) { previous_ran = true; }, info);
  auto last = take_last_panic();
  ASSERT_TRUE(last.has_value());
  // The failed write shows up as a flag in the record and does not keep the previous hook from
  // running.
  EXPECT_FALSE(last->note_written);
  EXPECT_TRUE(previous_ran);
}

// A first argument that is set but empty turns reports off even with a built-in address in the
// third; only an absent one falls back to it. In the second, "0" and "off" turn reports off, while
// "FALSE" leaves them on.
TEST(CrashReport, Switch) {
  using O = std::optional<std::string>;
  EXPECT_TRUE(crash_reports_allowed(O("http://k@h/1"), O(), ""));
  EXPECT_FALSE(crash_reports_allowed(O("http://k@h/1"), O("0"), ""));
  EXPECT_FALSE(crash_reports_allowed(O("http://k@h/1"), O("off"), ""));
  EXPECT_TRUE(crash_reports_allowed(O("http://k@h/1"), O("FALSE"), ""));
  EXPECT_FALSE(crash_reports_allowed(O(""), O(), "http://k@built/1"));
  EXPECT_TRUE(crash_reports_allowed(O(), O(), "http://k@built/1"));
  EXPECT_FALSE(crash_reports_allowed(O(), O(), ""));
}

TEST(CrashReport, DsnParsing) {
  auto d = parse_sentry_dsn("https://abc@o1.example.com:8443/sub/42");
  ASSERT_TRUE(d);
  // The path /sub/42 is split at its last part: 42 goes behind api and sub stays in front, giving
  // /sub/api/42/envelope/.
  EXPECT_EQ(d->endpoint, "https://o1.example.com:8443/sub/api/42/envelope/");
  EXPECT_EQ(d->public_key, "abc");
  EXPECT_FALSE(parse_sentry_dsn("not a dsn"));
  EXPECT_FALSE(parse_sentry_dsn("ftp://k@h/1"));
  EXPECT_FALSE(parse_sentry_dsn("http://h/1"));
  EXPECT_FALSE(parse_sentry_dsn("http://k@h/"));
}

TEST(CrashReport, ScrubKeepsOnlyAllowedFields) {
  json::Value ev = build_panic_event("a.cpp:1", "key PASSWORD=hunter2hunter2hunter2", false);
  // Extra fields go in at the top level, inside the exception value and among the tags, so a
  // filter that looked at the top level alone would fail.
  ev["user"] = json::Value{{"email", "me@example.com"}};
  ev["breadcrumbs"] = json::Value::array({1, 2});
  ev["exception"]["values"][0]["stacktrace"] = json::Value{{"frames", json::Value::array()}};
  ev["exception"]["values"][0]["module"] = "m";
  ev["tags"] = json::Value{{"os", "linux"}, {"hostname", "box"}, {"renderer", "default"}};
  ev["event_id"] = "e1";
  auto out = scrub_crash_event(ev);
  EXPECT_FALSE(out.contains("user"));
  EXPECT_FALSE(out.contains("breadcrumbs"));
  EXPECT_EQ(out["level"], "fatal");
  EXPECT_EQ(out["event_id"], "e1");
  auto ex = out["exception"]["values"][0];
  EXPECT_FALSE(ex.contains("stacktrace"));
  EXPECT_FALSE(ex.contains("module"));
  EXPECT_EQ(ex["mechanism"]["handled"], false);
  EXPECT_EQ(ex["value"].get<std::string>().find("hunter2hunter2hunter2"), std::string::npos);
  EXPECT_EQ(out["tags"], (json::Value{{"os", "linux"}, {"renderer", "default"}}));
}

TEST(CrashReport, EnvelopeReachesTheStub) {
  test::LoopbackServer server;
  std::string auth, body;
  server.routes().Post("/api/7/envelope/", [&](const httplib::Request& req, httplib::Response& res) {
    auth = req.get_header_value("X-Sentry-Auth");
    body = req.body;
    res.status = 200;
  });
  server.start();
  auto dsn = parse_sentry_dsn("http://pubkey@127.0.0.1:" + std::to_string(server.port()) + "/7");
  ASSERT_TRUE(dsn);
  CrashReporter reporter(*dsn, CrashReportOptions{"v" + std::string(version()), "Stable"});
  reporter.set_tag("os", "linux");
  reporter.set_tag("hostname", "dropped");
  EXPECT_TRUE(reporter.capture(build_panic_event("a.cpp:3", "bad", true)));
  EXPECT_NE(auth.find("sentry_version=7"), std::string::npos);
  EXPECT_NE(auth.find("sentry_key=pubkey"), std::string::npos);
  // An envelope is a header line, an item header line and then the payload, so the event starts
  // after the second newline. Without the assert, npos + 1 would wrap to 0 and the whole body
  // would be parsed.
  auto first = body.find('\n');
  auto second = body.find('\n', first + 1);
  ASSERT_NE(second, std::string::npos);
  auto event = json::Value::parse(body.substr(second + 1));
  // The last argument of build_panic_event was true here, which gives "error"; the scrub test
  // passes false and gets "fatal".
  EXPECT_EQ(event["level"], "error");
  EXPECT_EQ(event["environment"], "Stable");
  EXPECT_EQ(event["tags"], (json::Value{{"os", "linux"}}));
  EXPECT_EQ(event["message"], "panicked at a.cpp:3");
}

}  // namespace
}  // namespace drav::app
