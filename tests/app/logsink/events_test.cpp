/*
 * Calls the support-log writers with fixed arguments and compares the lines they leave in
 * support.log byte for byte, so key order, redaction, token cleaning and length cuts are all
 * pinned. The fixture supplies a captured log: a test writes events first, then reads them back
 * through lines() in the order written. Two helpers, log_safe_token and cut_to_64_bytes, are also
 * checked directly, because the cleaned words and shortened values in the lines follow the same
 * rules. The last test uses no fixture and opens its own log, since it needs the channel and
 * version that the short form of log_startup_event looks up itself.
 */
#include "logsink/events.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "drav/core/log_sink.h"
#include "drav/platform/arch.h"
#include "startup/lib.h"
#include "settings/settings_store.h"
#include "support/support_log_capture.h"
#include "support/temp_home.h"

namespace fs = std::filesystem;
using namespace drav::logsink;

namespace {

using DiagEvent = drav::test::SupportLogCapture;

}  // namespace

TEST_F(DiagEvent, GoldenLinesOfEveryWriter) {
  // 70 bytes is over the 64-byte cut, so the pin's line must say "truncated":true and keep 64 of
  // them, while stored_bytes still reports 70.
  const std::string pin70(70, 'm');
  // Exactly 64 bytes is the longest name kept whole: its line must say "truncated":false.
  const std::string name64(64, 'k');
  log_startup_event("default", false, "1.2.3");
  log_startup_event("env", true, "1.2.3");
  log_export_event(1024, 3, 7);
  // The space in the server name and the slash in the tool name both become "_" in the line,
  // giving my_server and tools_list.
  log_mcp_event("my server", "tools/list", 10, 200, 35, "ok");
  log_fs_ledger_event("open", "held", 12);
  // With no crash time the line holds a JSON null. The next call passes 1700000000 and gets the
  // file name "crash-1700000000.json" instead.
  log_frame_panic_event("tripped", std::nullopt, "src/app/update.cpp:10:5", 1, 2);
  log_frame_panic_event("recovered", 1700000000, "x.cpp:1", 2, 3);
  log_retired_pin_event("worker", pin70);
  log_ui_degraded_event("transcript_tool_ungrouped");
  log_font_skipped_event("emoji", 1, 4096);
  log_syntax_check_event("json", "broke", 12);
  log_frame_breaker_event("try_again");
  log_renderer_crash_event("relaunched", "wgpu", "message", "gpu.cpp:4");
  log_renderer_error_event("oom", 3);
  // The path and the colon that touches it are replaced together, so the text becomes "cannot open
  // [REDACTED] denied".
  log_renderer_failed_event("default", "cannot open /home/u/.ssh/id_rsa: denied", true);
  log_renderer_wedged_event(8, false);
  log_handoff_started_event(42);
  log_handoff_rollback_event("kept-claimed", true);
  log_keychain_refused_event("read", name64, "PermissionDenied");
  log_checkpoint_failed_event("serialize", "InvalidData", 512);
  log_thumbnail_refused_event(10, 20, 100);
  log_conversation_save_failed_event("rename", "StorageFull", 9);

  // Built with the same helper and the running machine's own values, so the golden lines hold on a
  // native and on an emulated build.
  const std::string arch =
      startup_arch_text(drav::platform::build_arch(), drav::platform::native_arch());
  // One line per call above, in the same order: a new writer call needs its line at the same
  // place. Whole strings are compared, so a change in key order fails even though the JSON would
  // mean the same.
  const std::vector<std::string> expected = {
      R"({"arch":")" + arch + R"(","channel":"Stable","event":"startup","file_drops":true,"os":"linux","renderer":"default","version":"1.2.3"})",
      R"({"arch":")" + arch + R"(","channel":"Beta","event":"startup","file_drops":true,"os":"linux","renderer":"env","version":"1.2.3"})",
      R"({"event":"export","archive_bytes":1024,"files":3,"items":7})",
      R"({"event":"mcp_call","source":"my_server","tool":"tools_list","arg_bytes":10,"result_bytes":200,"ms":35,"outcome":"ok"})",
      R"({"event":"fs_ledger","kind":"held","records":12,"stage":"open"})",
      R"({"action":"tripped","crash_file":null,"event":"frame_panic","in_window":1,"loc":"src/app/update.cpp:10:5","session":2})",
      R"({"action":"recovered","crash_file":"crash-1700000000.json","event":"frame_panic","in_window":2,"loc":"x.cpp:1","session":3})",
      R"({"event":"retired_pin","site":"worker","stored_bytes":70,"truncated":true,"was":")" + pin70.substr(0, 64) + R"("})",
      R"({"event":"ui_degraded","site":"transcript_tool_ungrouped"})",
      R"({"bytes":4096,"event":"font_skipped","list":"emoji","slot":1})",
      R"({"event":"syntax_check","lang":"json","ms":12,"outcome":"broke"})",
      R"({"action":"try_again","event":"frame_breaker"})",
      R"({"action":"relaunched","event":"renderer_crash","loc":"gpu.cpp:4","matched":"wgpu","via":"message"})",
      R"({"class":"oom","event":"renderer_error","seq":3})",
      R"({"error":"cannot open [REDACTED] denied","event":"renderer_failed","falling_back":true,"renderer_why":"default"})",
      R"({"event":"renderer_wedged","marker":false,"seq":8})",
      R"({"event":"handoff_started","arn_bytes":42})",
      R"({"event":"handoff_rollback","action":"kept-claimed","ok":true})",
      R"({"event":"keychain_refused","kind":"PermissionDenied","name":")" + name64 + R"(","op":"read","truncated":false})",
      R"({"bytes":512,"event":"checkpoint_failed","kind":"InvalidData","stage":"serialize"})",
      R"({"event":"thumbnail_refused","h":20,"len":100,"w":10})",
      R"({"bytes":9,"event":"conversation_save_failed","kind":"StorageFull","stage":"rename"})",
  };
  auto got = lines();
  // Stops here on a wrong count, because the loop indexes got by the size of expected.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "line " << i;
  // A second check by a real JSON parser: jq exits with a non-zero status on a line it cannot
  // parse. It also does so when jq is not installed, so the test needs it on the path.
  const std::string cmd = "jq -e . '" + (root_ / "support.log").string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

TEST_F(DiagEvent, StartupArchTellsEmulation) {
  EXPECT_EQ(startup_arch_text("x86_64", std::nullopt), "x86_64");
  EXPECT_EQ(startup_arch_text("x86_64", std::string("ARM64")), "x86_64 (emulated on ARM64)");
}

TEST_F(DiagEvent, SafeTokens) {
  // One input word and the token expected from it.
  struct C {
    std::string in;
    std::string out;
  };
  // The result is at most 48 bytes long, and a word with nothing left but underscores turns into
  // "?". The empty word gives "?" too, so a field never ends up blank.
  const std::vector<C> cases = {
      {"tools/list", "tools_list"},
      {"my \"quoted\" tool\\x", "my__quoted__tool_x"},
      {"\xC3\xA9\xC3\xA8\xE4\xB8\xAD", "?"},  // only non-ASCII letters
      {"", "?"},
      {"___", "?"},
      {"a-b.c:d_e", "a-b.c:d_e"},
      {std::string(100, 't'), std::string(48, 't')},
      // The key is masked first; the marker's brackets then become "_".
      {"run ghp_AbCdEfGh1234567890IjKl now", "run__REDACTED__now"},
      {"\xC3\xA9x", "_x"},  // one "_" per character, not per byte
  };
  for (const auto& c : cases) EXPECT_EQ(log_safe_token(c.in), c.out) << c.in;
}

TEST_F(DiagEvent, CutsKeepWholeCharacters) {
  // 63 + 2 + 2 = 67 bytes. A plain cut at 64 would keep the first half of the two-byte letter and
  // leave invalid UTF-8, so the cut steps back to 63.
  std::string two_byte_at_64 = std::string(63, 'a') + "\xC3\xA9" + "zz";  // bytes 64, 65
  EXPECT_EQ(cut_to_64_bytes(two_byte_at_64), std::string(63, 'a'));
  EXPECT_EQ(cut_to_64_bytes(std::string(64, 'a')), std::string(64, 'a'));
  EXPECT_EQ(cut_to_64_bytes("short"), "short");
  // The same string through a writer: stored_bytes is the full 67, while "was" holds the 63 bytes
  // that survive the cut.
  log_retired_pin_event("mcp_task", two_byte_at_64);
  auto got = lines();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], R"({"event":"retired_pin","site":"mcp_task","stored_bytes":67,"truncated":true,"was":")" +
                        std::string(63, 'a') + R"("})");
}

TEST_F(DiagEvent, OnceOnlyEvents) {
  log_ui_degraded_event("thumbnail_size_mismatch");
  log_ui_degraded_event("thumbnail_size_mismatch");
  log_font_skipped_event("cjk", 0, 10);
  // The list and slot decide what counts as a repeat. The new byte count 11 does not make this a
  // new event, but slot 1 in the next call does, so three of the five calls leave a line.
  log_font_skipped_event("cjk", 0, 11);
  log_font_skipped_event("cjk", 1, 12);
  auto got = lines();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], R"({"event":"ui_degraded","site":"thumbnail_size_mismatch"})");
  EXPECT_EQ(got[1], R"({"bytes":10,"event":"font_skipped","list":"cjk","slot":0})");
  EXPECT_EQ(got[2], R"({"bytes":12,"event":"font_skipped","list":"cjk","slot":1})");
}

TEST_F(DiagEvent, TemplateStringsCannotBreakTheLine) {
  // A caller that passes a non-fixed word still gets a valid line.
  log_handoff_rollback_event("bad\"word\n", false);
  auto got = lines();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], R"({"event":"handoff_rollback","action":"bad_word_","ok":false})");
}

TEST(DiagEventStartup, ChannelFromTheSettingsSnapshotAndOwnVersion) {
  drav::test::TempHome home;
  drav::settings::testing::reset_settings_store();
  drav::core::reset_log_sink_for_tests();
  const fs::path root = home.root() / "logs";
  ASSERT_TRUE(drav::core::open_debug_log(root));
  log_startup_event("crash_fallback");
  // Changed between two otherwise equal calls: the first line must say Stable and the second Beta,
  // which shows that the channel is read at each call and not once at start.
  drav::settings::update_settings([](drav::settings::DravSettings& s) { s.beta_updates = true; });
  log_startup_event("crash_fallback");
  // The log is still open in the sink here, so both lines must have reached the file by the time
  // each call returned.
  std::ifstream in(root / "support.log");
  std::vector<std::string> got;
  for (std::string l; std::getline(in, l);) got.push_back(l);
  ASSERT_EQ(got.size(), 2u);
  const std::string version = R"("version":")" + std::string(drav::app::version()) + R"("})";
  EXPECT_NE(got[0].find(R"("channel":"Stable")"), std::string::npos) << got[0];
  EXPECT_NE(got[1].find(R"("channel":"Beta")"), std::string::npos) << got[1];
  EXPECT_NE(got[0].find(R"("renderer":"crash_fallback")"), std::string::npos);
  // The version is the last key, so the line's tail, closing brace included, must equal the text
  // built above.
  EXPECT_EQ(got[0].substr(got[0].size() - version.size()), version);
  // Both resets run before home is destroyed at the end of the scope, so the log and the settings
  // are let go while the folder still exists.
  drav::core::reset_log_sink_for_tests();
  drav::settings::testing::reset_settings_store();
}
