// The agent's MCP tools over a python stdio server configured in mcp.json: long tool lists,
// audio files, refused output paths and the one log line per operation.
#include "agent/mcp/mcp_client.h"

#include <fstream>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/mcp/connector_catalogue.h"
#include "agent/mcp/key_store.h"
#include "agent/mcp/server_list.h"
#include "agent/mcp/sources.h"
#include "drav/core/log_sink.h"
#include "drav/core/utf8.h"
#include "logsink/events.h"
#include "settings/data_dirs.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace drav::mcp {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
namespace am = agent::mcp;

const std::string kFakeServer = std::string(DRAV_SOURCE_DIR) + "/tests/fixtures/mcp/stdio_fake.py";

// Takes three bytes as 24 bits and writes them as four 6-bit letters, so "ID3" becomes "SUQz". One
// or two bytes left over give two or three letters, filled up to four with "=".
std::string b64(const std::string& bytes) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // The casts keep bytes of 0x80 and above from being sign-extended and spilling ones into the
    // higher bits.
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    for (int k = 3; k >= 0; --k) out += t[(v >> (6 * k)) & 63];
  }
  if (bytes.size() - i == 1) {
    unsigned v = (unsigned char)bytes[i] << 16;
    out += t[(v >> 18) & 63], out += t[(v >> 12) & 63], out += "==";
  } else if (bytes.size() - i == 2) {
    unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += t[(v >> 18) & 63], out += t[(v >> 12) & 63], out += t[(v >> 6) & 63], out += '=';
  }
  return out;
}

// Each test sets up one server named fake through mcp.json, calls the client and reads back the
// log the call left. The log sink and the caches belong to the process, so they are reset on both
// sides of a test.
class McpTools : public test::TempHomeTest {
 protected:
  void SetUp() override {
    temp_home_.unset_env("DBUS_SESSION_BUS_ADDRESS");
    am::reset_key_store_for_tests();
    am::clear_connector_caches();
    fs::create_directories(settings::config_dir());
    work_ = home() / "work";
    fs::create_directories(work_);
    // The sink has to be let go before the debug log is opened in this test's home; the lines
    // would otherwise belong to an earlier test's folder.
    core::reset_log_sink_for_tests();
    // Events that are logged once per process would be missing here if an earlier test had already
    // caused them.
    logsink::reset_once_only_events_for_tests();
    ASSERT_TRUE(core::open_debug_log(home() / "logs"));
  }
  void TearDown() override {
    core::reset_log_sink_for_tests();
    am::clear_connector_caches();
  }
  // The server's behaviour is chosen by the env block of its entry, so a test changes the server
  // by writing mcp.json again. The caches are dropped afterwards, or the next call would still
  // start it with the previous settings.
  void serve(const json& env) {
    json doc = {{"servers", {{"fake", {{"command", "python3"}, {"args", {kFakeServer, "ok"}}, {"env", env}}}}}};
    std::ofstream(settings::config_dir() / "mcp.json", std::ios::trunc) << doc.dump();
    am::invalidate_library_caches();
  }
  std::vector<json> log_lines() {
    std::vector<json> out;
    std::ifstream in(home() / "logs/support.log");
    // A log line has text in front of its JSON object, so parsing starts at the first brace. Lines
    // without "mcp_call" belong to other events and are skipped.
    for (std::string l; std::getline(in, l);)
      if (l.find("\"mcp_call\"") != std::string::npos) out.push_back(json::parse(l.substr(l.find('{'))));
    return out;
  }
  SourcesMcpClient client;
  fs::path work_;
};

TEST_F(McpTools, LongToolListsShowTheWholeToolsThatFit) {
  serve({{"FAKE_TOOLS", "500"}});
  // Asked for as "FAKE", answered as 'fake': the name matches in any case and the text uses the
  // configured spelling.
  const std::string text = client.mcp_list_tools("FAKE");
  // The limit counts characters, not bytes. The heading and the note contain dashes and ellipses
  // of three bytes each, so size() would give a larger number.
  EXPECT_LE(core::char_count(text), 24000u);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(\n\n…\[showing (\d+) of 500 tools on 'fake'; (\d+) omitted because the full list is over 24000 characters\. Ask the connector's owner to enable fewer actions, or say which of the listed tools to use\.\]$)")))
      << text.substr(text.size() - 300);
  const std::size_t k = std::stoul(m[1]);
  // Shown and omitted must add up to the 500 tools the server offered.
  EXPECT_EQ(std::stoul(m[2]), 500 - k);
  const std::string heading =
      "Tools on 'fake' \xE2\x80\x94 call one with call_mcp_tool(server=\"fake\", tool=\xE2\x80\xA6, arguments={\xE2\x80\xA6}):\n\n";
  ASSERT_TRUE(text.starts_with(heading));
  // What lies between heading and note has to parse as a complete JSON array, which proves that
  // the list is cut between tools and never inside one.
  const json shown = json::parse(text.substr(heading.size(), text.size() - heading.size() - m[0].length()));
  ASSERT_EQ(shown.size(), k);
  // Names have three digits counted from 0, so with 60 tools shown the last would be tool_059.
  EXPECT_EQ(shown.back()["name"], "tool_" + std::string(k - 1 < 10 ? "00" : k - 1 < 100 ? "0" : "") + std::to_string(k - 1));
  // One more tool would not have fitted: the same layout, measured by an independent printer.
  json more = shown;
  more.push_back(json{{"description", "does thing " + std::to_string(k) + " " + std::string(200, 'd')},
                      {"inputSchema", {{"type", "object"}}},
                      {"name", "tool_" + std::to_string(k)}});
  const std::string note = m[0].str();
  // Together with the upper bound checked above, this pins the number shown from both sides: k
  // tools fit within 24000 characters and k + 1 do not.
  EXPECT_GT(core::char_count(heading) + core::char_count(more.dump(2)) + core::char_count(note), 24000u);

  serve({{"FAKE_TOOLS", "0"}});
  EXPECT_EQ(client.mcp_list_tools("fake"), "<mcp: 'fake' exposes no tools>");
  // Without FAKE_TOOLS the result has no tools member at all. That is reported differently from
  // the empty list just before.
  serve(json::object());
  EXPECT_EQ(client.mcp_list_tools("fake"), "<mcp: 'fake' returned no tool list>");
  const auto lines = log_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0]["outcome"], "ok");
  EXPECT_EQ(lines[0]["tool"], "tools_list");  // log-safe form
  // The second call got a proper but empty list, and that counts as failed in the log.
  EXPECT_EQ(lines[1]["outcome"], "failed");
}

TEST_F(McpTools, AudioIsSavedInsideTheWorkspaceOnly) {
  // Four bytes of header, the last being 0x03, and 2044 of filler make 2048 bytes, which the text
  // reports as 2 kB.
  const std::string mp3 = "ID3\x03" + std::string(2044, 'a');
  // The items are a text, a clip with its type, the same clip without one, bytes that are no MP3,
  // and an empty image. One result thus goes through every branch, and the reply must keep their
  // order.
  json result = {{"content", {{{"type", "text"}, {"text", "spoken"}},
                              {{"type", "audio"}, {"data", b64(mp3)}, {"mimeType", "audio/mpeg"}},
                              {{"type", "audio"}, {"data", b64(mp3)}},
                              {{"type", "audio"}, {"data", b64("RIFFxxxx")}},
                              {{"type", "image"}, {"data", ""}}}}};
  serve({{"FAKE_RESULT", result.dump()}});
  auto a = client.mcp_call_tool("fake", "speak", R"({"text": "Hello, World!"})", work_);
  // One clip of the three was refused, yet the call is not an error, because the rest of the
  // result was usable.
  EXPECT_FALSE(a.is_error);
  ASSERT_TRUE(a.audio);
  // The end of the name is the slug of the "text" argument: "Hello, World!" becomes hello-world.
  EXPECT_TRUE(std::regex_match(a.audio->display_path, std::regex(R"(drav-audio/\d{8}-\d{6}-voice-hello-world\.mp3)")))
      << a.audio->display_path;
  const fs::path saved = work_ / a.audio->display_path;
  std::ifstream in(saved, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), mp3);
  fs::path second = saved;
  // The second clip would get the same name, so it is saved beside the first with "-2" instead of
  // overwriting it.
  second.replace_filename(saved.stem().string() + "-2.mp3");
  EXPECT_TRUE(fs::exists(second)) << second;
  EXPECT_EQ(a.text, "spoken\nSaved audio to " + a.audio->display_path +
                        " (2 kB, ~0.1 s). Drav shows it in this conversation as an audio card the user can play right there "
                        "(and open in their own player from the card).\nSaved audio to " +
                        second.lexically_relative(work_).string() +
                        " (2 kB, ~0.1 s). Drav shows it in this conversation as an audio card the user can play right there "
                        "(and open in their own player from the card).\n<what arrived was not an MP3, so nothing was saved. "
                        "This is a bug in the connector, not something to retry.>\n<image content omitted>");

  fs::create_directories(home() / "outside");
  // This makes "audio/name.mp3" look like a path inside the workspace although it leads out of it.
  // The check has to follow the link; comparing the text of the path would let it through.
  fs::create_symlink(home() / "outside", work_ / "audio");
  struct Case {
    std::string path;
    std::string text;
  } refused[] = {
      {"../x.mp3", "<output_path \"../x.mp3\" points outside this workspace, so nothing was saved. Give a path inside the "
                   "working directory, e.g. \"audio/name.mp3\".>"},
      {"audio/name.mp3", "<output_path \"audio/name.mp3\" points outside this workspace, so nothing was saved. Give a path "
                         "inside the working directory, e.g. \"audio/name.mp3\".>"},
      {"clips/name", "<output_path \"clips/name\" is not an audio file name, so nothing was saved. Give a name ending in "
                     ".mp3 (or another audio extension), e.g. \"audio/name.mp3\".>"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.path);
    auto r = client.mcp_call_tool("fake", "speak", json{{"output_path", c.path}}.dump(), work_);
    EXPECT_EQ(r.text, c.text);
    EXPECT_TRUE(r.is_error);
  }
  // The refusal has to come before the write: a file left behind the link would show up here.
  EXPECT_TRUE(fs::is_empty(home() / "outside"));
  // The extension is accepted in capitals and the name is kept as given. The clips folder did not
  // exist, since the refused "clips/name" saved nothing, so it is created on the way.
  auto upper = client.mcp_call_tool("fake", "speak", json{{"output_path", "clips/A.MP3"}}.dump(), work_);
  EXPECT_TRUE(fs::exists(work_ / "clips/A.MP3")) << upper.text;
  // One spoken call, three refused paths and the capital-letter one make five.
  EXPECT_EQ(log_lines().size(), 5u);  // one per call, refused ones included
}

TEST_F(McpTools, ErrorsAndEmptyNamesAreMarked) {
  serve({{"FAKE_RESULT", R"({"isError": true, "content": [{"type": "text", "text": "rate limited"}]})"}});
  auto e = client.mcp_call_tool("fake", "x", "{}", work_);
  // The server's own isError flag marks the reply, and its text is passed on without any wrapping.
  EXPECT_TRUE(e.is_error);
  EXPECT_EQ(e.text, "rate limited");
  auto empty = client.mcp_call_tool("fake", "  ", "{}", work_);
  EXPECT_EQ(empty.text, "<mcp: tool name must not be empty \xE2\x80\x94 use mcp_list_tools first>");
  EXPECT_TRUE(empty.is_error);
  auto lines = log_lines();
  ASSERT_EQ(lines.size(), 1u);  // the empty name logs nothing
  EXPECT_EQ(lines[0]["outcome"], "failed");
  // The arguments were "{}", two bytes; the log holds their size.
  EXPECT_EQ(lines[0]["arg_bytes"], 2);
  serve({{"FAKE_RESULT", R"({"content": []})"}});
  // With no content items to show, the whole result is printed as indented JSON, so the model
  // still sees what came back.
  EXPECT_EQ(client.mcp_call_tool("fake", "x", "{}", work_).text, "{\n  \"content\": []\n}");
}

TEST_F(McpTools, NamesThatMatchNothing) {
  EXPECT_EQ(client.mcp_list_tools(" "),
            "<no MCP sources: nothing in ~/.drav/mcp.json and no connector connected. Connectors are connected in "
            "Settings \xE2\x96\xB8 Connectors.>");
  // The entry has an import record that library.json does not confirm, so the server is known but
  // off. The remaining calls look at the different texts for that state.
  std::ofstream(settings::config_dir() / "mcp.json", std::ios::trunc)
      << R"({"servers": {"Off": {"command": "x", "imported": {"imported_from": "a", "imported_at": "b", "sha256": "c"}}}})";
  am::invalidate_library_caches();
  EXPECT_EQ(client.mcp_list_tools(""),
            "No MCP source is on. These are set up on this computer but turned off; only the person can turn one on, in "
            "Settings \xE2\x96\xB8 Library \xE2\x80\x94 you cannot. Tell them which one the task needs:\n\n- Off (turned "
            "off \xE2\x80\x94 only the person can turn it on, in Settings \xE2\x96\xB8 Library)");
  // "off" finds "Off". A name that matches a turned-off server gets an explanation of its own
  // instead of the text for unknown names.
  EXPECT_EQ(client.mcp_call_tool("off", "t", "{}", work_).text,
            "<mcp: turned off \xE2\x80\x94 the MCP server \"Off\" is set up on this computer but turned off. Only the "
            "person can turn it on, in Settings \xE2\x96\xB8 Library; you cannot. Do the work without it, and tell them it "
            "is off.>");
  // A name that matches nothing still lists what is turned off, so the reader can tell a
  // misspelling from a server that is not on.
  EXPECT_EQ(client.mcp_resources("nope", ""),
            "<no MCP server named \"nope\", and none is on. Turned off (only the person can turn one on, in Settings "
            "\xE2\x96\xB8 Library): Off.>");
  const auto lines = log_lines();
  // All four calls are logged although none of them reached a server.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0]["outcome"], "unknown_source");
  // No source was matched, so a dash stands in the source field.
  EXPECT_EQ(lines[0]["source"], "-");
  EXPECT_EQ(lines[1]["outcome"], "failed");  // a listing of sources never counts as ok
  EXPECT_EQ(lines[2]["outcome"], "turned_off");
  EXPECT_EQ(lines[3]["tool"], "resources_list");
}

TEST(McpToolsText, CapsAndSlugs) {
  EXPECT_EQ(cap_mcp_text(std::string(24000, 'a')), std::string(24000, 'a'));
  // The cap applies to the text alone and the marker is added after it, so a cut result is longer
  // than 24000 characters.
  EXPECT_EQ(cap_mcp_text(std::string(24001, 'a')), std::string(24000, 'a') + "\n\xE2\x80\xA6[truncated]");
  struct Case {
    std::string in;
    std::size_t max;
    std::string out;
  } cases[] = {{"Hello, World!", 40, "hello-world"}, {"  --Rachel__", 16, "rachel"}, {"abcdefghijklmnopq", 16, "abcdefghijklmnop"},
               {"ab cd", 3, "ab"}, {"Zoë Ünïcode", 40, "zo-n-code"}};
  // Letters become lower case, each run of other characters becomes one dash, and dashes at the
  // ends are dropped. In "Zoë Ünïcode" the ë, the blank and the Ü form one run, giving zo-n-code.
  // "ab cd" cut at 3 would be "ab-", so the dash is trimmed after the cut as well.
  for (const auto& c : cases) EXPECT_EQ(file_slug(c.in, c.max), c.out) << c.in;
}

}  // namespace
}  // namespace drav::mcp
