/*
 * Pins the JSON form of the settings record in both directions: which texts are accepted, what
 * they turn into and the exact text written back. Reading is strict about types and ranges for
 * most fields, but lenient for keybindings, where bad entries are dropped and logged. A table of
 * small texts covers the reading rules, and a fixture file fixes the written defaults. The event
 * tests read the support log to see what was ignored, and a Python run confirms the key order
 * independently of this JSON code.
 */
#include "settings/settings_record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <filesystem>
#include <string>

#include "drav/core/json/value.h"
#include "drav/core/log_sink.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace drav::settings {
namespace {

std::string golden_defaults() {
  // Opened in binary mode because the text is compared byte for byte.
  std::ifstream in(std::string(DRAV_SOURCE_DIR) + "/tests/fixtures/settings/default.json", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The support log of a fresh data root collects the keybinding events of one test.
class SettingsRecordEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    // The log sink outlives a single test, so it is reset before being opened in this test's own
    // home, and again afterwards.
    core::reset_log_sink_for_tests();
    core::open_debug_log(home_.data_home() / "drav");
  }
  void TearDown() override { core::reset_log_sink_for_tests(); }
  // Reads the log from its start each time, so lines of earlier cases are returned again and
  // callers must remember how many they have seen.
  std::vector<std::string> events() {
    std::vector<std::string> out;
    std::ifstream in(home_.data_home() / "drav" / "support.log");
    for (std::string line; std::getline(in, line);) {
      if (line.find("keybinding_ignored") != std::string::npos) out.push_back(line);
    }
    return out;
  }
  drav::test::TempHome home_;
};

using Check = std::function<void(const DravSettings&)>;
// The check runs only when the text was read; rows that must fail leave it empty.
struct ReadCase {
  const char* name;
  std::string text;
  bool readable;
  Check check = {};
};

// A record equal to the defaults except for what `change` sets.
Check defaults_with(std::function<void(DravSettings&)> change) {
  // The change is captured by value because the returned check runs long after this call has
  // ended.
  return [change](const DravSettings& got) {
    DravSettings want = default_settings();
    change(want);
    EXPECT_EQ(got, want);
  };
}

// A field that is absent keeps its default, so each row states only the difference. Unknown keys
// are skipped with whatever is nested in them, but a known key given twice fails the whole read.
// Integers are strict: 5000.0 and -1 are refused for max_blocks, 18446744073709551615 (the largest
// 64-bit value) is read, and one more fails. Keys inside connector_consent are data rather than
// field names, so there a repeat is allowed and the later value wins.
TEST(SettingsRecord, ReadingRules) {
  // Zoom is corrected rather than refused: 3 becomes 1.5, 0.5 becomes 0.8 and 1.25 stays. The
  // value 1e39 is beyond the range of a float and gives 1.0, not the upper limit of 1.5, so
  // overflow is handled apart from clamping. The font size has no such limit, and 40 is kept.
  const auto same = [](DravSettings&) {};
  // Records may also be arrays, with values taken by position: [{}, "dark", 3] sets harness, theme
  // and zoom. A folder grant needs at least its path, so ["/srv/p",true] reads with run left
  // false, while [] fails. A consent is accepted only as an array of exactly two numbers, neither
  // negative, the second at most 4294967295; null means no consent. An enum may be a plain string
  // or a map such as {"system":null}, and its case matters.
  const std::vector<ReadCase> cases = {
      {"empty_object", "{}", true, defaults_with(same)},
      {"empty_array", " [ ] ", true, defaults_with(same)},
      {"light", R"({"theme":"light"})", true, defaults_with([](auto& s) { s.theme = ThemePreference::Light; })},
      {"theme_as_map", R"({"theme":{"system":null}})", true,
       defaults_with([](auto& s) { s.theme = ThemePreference::System; })},
      {"theme_capital", R"({"theme":"Light"})", false},
      {"theme_unknown", R"({"theme":"sepia"})", false},
      {"zoom_high", R"({"zoom":3})", true, defaults_with([](auto& s) { s.zoom = 1.5f; })},
      {"zoom_low", R"({"zoom":0.5})", true, defaults_with([](auto& s) { s.zoom = 0.8f; })},
      {"zoom_beyond_f32", R"({"zoom":1e39})", true, defaults_with([](auto& s) { s.zoom = 1.0f; })},
      {"zoom_kept", R"({"zoom":1.25})", true, defaults_with([](auto& s) { s.zoom = 1.25f; })},
      {"zoom_array_form", R"([{}, "dark", 3])", true, defaults_with([](auto& s) { s.zoom = 1.5f; })},
      {"font_not_clamped", R"({"font_size":40})", true, defaults_with([](auto& s) { s.font_size = 40.0f; })},
      {"max_blocks_float", R"({"max_blocks":5000.0})", false},
      {"max_blocks_negative", R"({"max_blocks":-1})", false},
      {"max_blocks_twelve", R"({"max_blocks":12})", true, defaults_with([](auto& s) { s.max_blocks = 12; })},
      {"max_blocks_u64_max", R"({"max_blocks":18446744073709551615})", true,
       defaults_with([](auto& s) { s.max_blocks = 18446744073709551615ull; })},
      {"max_blocks_past_u64", R"({"max_blocks":18446744073709551616})", false},
      {"bool_as_number", R"({"show_block_dividers":1})", false},
      {"string_as_number", R"({"tools_view":5})", false},
      {"unknown_key", R"({"nope":[1,{"x":{"y":null}}],"ai_ghost":false})", true,
       defaults_with([](auto& s) { s.ai_ghost = false; })},
      {"repeated_key", R"({"theme":"dark","theme":"dark"})", false},
      {"grant_without_path", R"({"mcp_folders":[{"edit":true}]})", false},
      {"grant_path_only", R"({"mcp_folders":[{"path":"/srv/p"}]})", true,
       defaults_with([](auto& s) { s.mcp_folders = {{"/srv/p", false, false}}; })},
      {"grant_array_form", R"({"mcp_folders":[["/srv/p",true]]})", true,
       defaults_with([](auto& s) { s.mcp_folders = {{"/srv/p", true, false}}; })},
      {"grant_empty_array", R"({"mcp_folders":[[]]})", false},
      {"consent_pair", R"({"voice_cloud_consent":[1700000000,1]})", true,
       defaults_with([](auto& s) { s.voice_cloud_consent = ConsentRecord{1700000000, 1}; })},
      {"consent_null", R"({"tg_link_consent":null})", true, defaults_with(same)},
      {"consent_one", R"({"voice_cloud_consent":[1]})", false},
      {"consent_three", R"({"voice_cloud_consent":[1,2,3]})", false},
      {"consent_negative", R"({"tg_link_consent":[-1,2]})", false},
      {"consent_version_past_u32", R"({"tg_link_consent":[1,4294967296]})", false},
      {"consent_as_object", R"({"tg_link_consent":{"accepted_at":1,"version":2}})", false},
      {"connector_later_wins", R"({"connector_consent":{"gh":1,"gh":2}})", true,
       defaults_with([](auto& s) { s.connector_consent = {{"gh", 2}}; })},
      {"connector_negative", R"({"connector_consent":{"gh":-1}})", false},
      {"harness_array_form", R"({"harness":["off",false]})", true, defaults_with([](auto& s) {
         // In array form the first two harness values are log and derive; the six fields after
         // them keep their defaults.
         s.harness.log = "off";
         s.harness.derive = false;
       })},
      {"harness_object", R"({"harness":{"events":false,"log":"SHADOW"}})", true, defaults_with([](auto& s) {
         s.harness.events = false;
         // The log mode is kept as written: reading neither checks it against known names nor
         // changes its case.
         s.harness.log = "SHADOW";
       })},
      {"policy", R"({"perm_edits":"agent_decides"})", true,
       defaults_with([](auto& s) { s.perm_edits = PermissionPolicy::AgentDecides; })},
      {"cursor", R"({"cursor_type":"underline","cursor_blink":false})", true, defaults_with([](auto& s) {
         s.cursor_type = CursorShape::Underline;
         s.cursor_blink = false;
       })},
      {"top_level_number", "5", false},
      {"nothing", "  ", false},
      {"cut_after_brace", "{", false},
      {"text_after_value", "{} x", false},
      {"whitespace_after_value", "{}\n\t ", true, defaults_with(same)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = read_settings_text(c.text);
    // Must stop the test on a mismatch, since the result may be dereferenced below only when the
    // read succeeded.
    ASSERT_EQ(got.has_value(), c.readable) << (got ? "read" : got.error().message);
    if (got && c.check) c.check(*got);
  }
}

TEST(SettingsRecord, ArrayFormHoldsAtMostEveryField) {
  // The array form of the defaults, built from the object written for them.
  const std::string full = write_settings_text(default_settings());
  auto as_value = json::parse_value(full);
  ASSERT_TRUE(as_value.has_value());
  json::Value array = json::Value::array();
  // The array form carries no names, so this list has to follow the record's field order exactly.
  // A new field needs its key here at the same position, and a higher count below.
  const auto keys = {"harness", "theme", "zoom", "font_size", "show_block_dividers", "compact_block_header",
                     "dim_inactive_panes", "cursor_type", "cursor_blink", "tools_open", "tools_view",
                     "keybindings", "autodetect_shell_in_agent", "show_input_hints", "thinking_auto_open",
                     "rules_enabled", "voice_enabled", "voice_cloud_consent", "tg_link_consent",
                     "connector_consent", "ai_ghost", "default_model_base", "default_model_full_terminal",
                     "max_blocks", "notif_toast_secs", "show_help_block", "agent_first", "ssh_melt",
                     "beta_updates", "sync_conversations", "desktop_control", "auto_reload_credits",
                     "perm_edits", "perm_commands", "ask_readonly_commands", "mcp_folders"};
  for (const char* k : keys) array.push_back((*as_value)[k]);
  ASSERT_EQ(array.size(), 36u);
  auto all = read_settings_text(json::write_value_text(array));
  ASSERT_TRUE(all.has_value()) << all.error().message;
  EXPECT_EQ(*all, default_settings());
  // A surplus value has no field to go to and fails the read, whereas an unknown key in the object
  // form is skipped.
  array.push_back(true);
  EXPECT_FALSE(read_settings_text(json::write_value_text(array)).has_value()) << "37 values";
}

// A bad keybinding must not cost the user the other settings: the read succeeds, the entry is
// dropped and one event is logged for it.
TEST_F(SettingsRecordEvents, KeybindingsAreReadLeniently) {
  struct Case {
    const char* text;
    Keybindings want;
    // Each entry is the raw log text between the opening quote of the reason and the final quote
    // and brace. That is why the longer one contains quotes: it runs on through the action and
    // chord fields and ends at 5.
    std::vector<std::string> reasons;
  };
  // Null gives an empty map without an event, and for a repeated action the later chord wins, also
  // silently. In the last row the 7 is the twelfth value, the position of keybindings, so the
  // array form is just as lenient.
  const Case cases[] = {
      {R"({"keybindings":"ctrl+k"})", {}, {"not_an_object"}},
      {R"({"keybindings":[["a","b"]]})", {}, {"not_an_object"}},
      {R"({"keybindings":{"open_new_tab":"ctrl+t","toggle_command_palette":5}})",
       {{"open_new_tab", "ctrl+t"}},
       {R"(not_a_string","action":"toggle_command_palette","chord":"5)"}},
      {R"({"keybindings":null})", {}, {}},
      {R"({"keybindings":{"a":"x","a":"y"}})", {{"a", "y"}}, {}},
      {R"([{}, "dark", 1.0, 15.0, true, false, false, "bar", true, false, "", 7])", {}, {"not_an_object"}},
  };
  std::size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = read_settings_text(c.text);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->keybindings, c.want);
    const auto lines = events();
    // The log grows from case to case, so this case's lines start at index seen.
    ASSERT_EQ(lines.size(), seen + c.reasons.size());
    for (std::size_t i = 0; i < c.reasons.size(); ++i) {
      EXPECT_EQ(lines[seen + i], std::string(R"({"event":"keybinding_ignored","reason":")") + c.reasons[i] + "\"}");
    }
    seen = lines.size();
  }
  EXPECT_TRUE(settings_text_reads(R"({"keybindings":"ctrl+k"})"));
  EXPECT_FALSE(settings_text_reads("{"));
  EXPECT_EQ(events().size(), seen) << "the readability check logs nothing";
  auto broken = keybindings_from_json(std::string_view(R"({"a":)"));
  EXPECT_FALSE(broken.has_value()) << "only text that is not JSON fails";
}

TEST(SettingsRecord, DefaultsWriteTheGoldenText) {
  const std::string text = write_settings_text(default_settings());
  // A changed default, key order or number format shows up here and needs the fixture to change
  // with it.
  EXPECT_EQ(text, golden_defaults());
  EXPECT_EQ(text.back(), '}') << "no final newline";
  auto back = read_settings_text(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, default_settings());
}

TEST(SettingsRecord, WritingKeepsTableOrderAndLayout) {
  DravSettings s = default_settings();
  // Given out of order on purpose: they must be written in byte order, so the capital in "Open"
  // comes before "accept".
  s.keybindings = {{"zoom_in", "ctrl+="}, {"Open", "ctrl+o"}, {"accept", "tab"}};
  s.voice_cloud_consent = ConsentRecord{1700000000, 1};
  s.connector_consent = {{"stripe", 3}, {"github", 1}};
  // Quotes, backslashes and a line break in the paths have to be escaped on writing and restored
  // on reading.
  s.mcp_folders = {{"/srv/a \"quoted\"", true, false}, {"C:\\tmp\n", false, true}};
  s.zoom = 1.25f;
  // As a float this is really about 13.3000002. The writer has to print the short form 13.3 that
  // reads back to the same float, not the widened digits.
  s.font_size = 13.3f;
  s.tools_view = "explorer";
  const std::string text = write_settings_text(s);
  EXPECT_NE(text.find("  \"keybindings\": {\n    \"Open\": \"ctrl+o\",\n    \"accept\": \"tab\",\n"
                      "    \"zoom_in\": \"ctrl+=\"\n  },\n"),
            std::string::npos)
      << text;
  // A consent is written as a two-value array, the only form besides null that the reader accepts
  // for it.
  EXPECT_NE(text.find("  \"voice_cloud_consent\": [\n    1700000000,\n    1\n  ],\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\"zoom\": 1.25,"), std::string::npos);
  EXPECT_NE(text.find("\"font_size\": 13.3,"), std::string::npos);
  EXPECT_NE(text.find("    {\n      \"path\": \"/srv/a \\\"quoted\\\"\",\n      \"edit\": true,\n      \"run\": false\n    },"),
            std::string::npos)
      << text;
  auto back = read_settings_text(text);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  // Comparing the whole record also covers the fields that have no text check above, such as
  // tools_view and the second folder's path.
  EXPECT_EQ(*back, s);

  // An independent reader agrees on the keys and their order.
  std::string path = (std::filesystem::temp_directory_path() / "drav-settings-order-XXXXXX").string();
  // mkstemp creates the file and replaces the X characters in path, so the name is unique. The
  // descriptor isn't needed, as the text is written by name.
  const int fd = ::mkstemp(path.data());
  ASSERT_GE(fd, 0);
  ::close(fd);
  std::ofstream(path, std::ios::binary) << text;
  // The pairs hook makes Python keep every object as a list of pairs in text order, so the order
  // printed is the order in the text. It prints one line for the top level and one for harness.
  // The trailing space separates the script from the path appended as its argument.
  const std::string py =
      "python3 -c \"import json,sys; pairs=json.load(open(sys.argv[1]), object_pairs_hook=list); "
      "print(','.join(k for k,_ in pairs)); print(','.join(k for k,_ in dict(pairs)['harness']))\" ";
  FILE* out = ::popen((py + path).c_str(), "r");
  ASSERT_NE(out, nullptr);
  char buf[4096] = {0};
  std::string got;
  while (std::fgets(buf, sizeof buf, out)) got += buf;
  // Status 0 means that Python started and accepted the text as JSON.
  EXPECT_EQ(::pclose(out), 0);
  std::remove(path.c_str());
  EXPECT_EQ(got,
            "harness,theme,zoom,font_size,show_block_dividers,compact_block_header,dim_inactive_panes,"
            "cursor_type,cursor_blink,tools_open,tools_view,keybindings,autodetect_shell_in_agent,"
            "show_input_hints,thinking_auto_open,rules_enabled,voice_enabled,voice_cloud_consent,"
            "tg_link_consent,connector_consent,ai_ghost,default_model_base,default_model_full_terminal,"
            "max_blocks,notif_toast_secs,show_help_block,agent_first,ssh_melt,beta_updates,"
            "sync_conversations,desktop_control,auto_reload_credits,perm_edits,perm_commands,"
            "ask_readonly_commands,mcp_folders\n"
            "log,derive,guards,compaction,settled,prompts,tools,events\n");
}

TEST(SettingsRecord, NestedRecordsOnTheirOwn) {
  // The nested readers accept the array form on their own as well: path, edit, run.
  auto grant = read_mcp_folder_grant(R"(["/p", false, true])");
  ASSERT_TRUE(grant.has_value());
  EXPECT_EQ(*grant, (McpFolderGrant{"/p", false, true}));
  EXPECT_EQ(write_mcp_folder_grant(*grant), "{\n  \"path\": \"/p\",\n  \"edit\": false,\n  \"run\": true\n}");
  auto harness = read_harness_settings("{}");
  ASSERT_TRUE(harness.has_value());
  // An empty object must give the same values as a default-constructed record.
  EXPECT_EQ(*harness, HarnessSettings{});
  // A string is not taken for a boolean, so the read fails rather than falling back to the
  // default.
  EXPECT_FALSE(read_harness_settings(R"({"derive":"yes"})").has_value());
  EXPECT_EQ(clone_folder_grants({{"/a", true, true}}), (std::vector<McpFolderGrant>{{"/a", true, true}}));
  EXPECT_EQ(default_model_auto(), "auto");
}

}  // namespace
}  // namespace drav::settings
