#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "agent/convo/saved_conversation.h"
#include "agent/harness/text_helpers.h"
#include "agent/relay_client/wire/session_event.h"
#include "app/chrome/window_surfaces.h"
#include "app/services/export_bundle.h"
#include "drav/core/json/value.h"
#include "settings/data_dirs.h"
#include "support/temp_home.h"

namespace drav {
namespace {

using namespace app;
namespace fs = std::filesystem;
namespace se = relay::session_event;

class ExportBundle : public test::TempHomeTest {
 protected:
  void SetUp() override {
    temp_home_.set_env("USER", "alice");
  }
  static std::string saved(const agent::SavedConversation& c) { return agent::write_saved_conversation(c).value(); }
  app::ExportBundle build(const std::string& bytes, bool mask = false, bool paths = false, std::uint64_t at = 1741348800) {
    auto b = build_export_bundle(bytes, "c-1", mask, paths, at);
    EXPECT_TRUE(b) << b.error().message;
    return b ? *b : app::ExportBundle{};
  }
  static void write_file(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static void sized_file(const fs::path& p, std::uint64_t size) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).close();
    fs::resize_file(p, size);  // zeros: valid UTF-8
  }
  static fs::path journal() { return settings::account_conversations_dir() / "c-1.events.jsonl"; }
  static std::string line(std::uint64_t seq, relay::SessionEvent e) {
    relay::JournalLine l;
    l.seq = seq;
    l.event = std::move(e);
    return relay::write_line(l) + "\n";
  }
};

std::string readme_options(const app::ExportBundle& b) {
  const std::string& r = b.entries.at("README.txt");
  const auto at = r.rfind("\nOptions you ticked: ");
  return at == std::string::npos ? std::string() : r.substr(at + 1);
}

TEST_F(ExportBundle, NeitherOptionKeepsTheFileAndTheEntriesInNameOrder) {
  agent::SavedConversation c;
  c.title = "Plan";
  c.cwd = home().string();
  c.items = {agent::ChatItem::user("hello from " + home().string())};
  const std::string bytes = saved(c) + "\n";
  const auto b = build(bytes);
  EXPECT_EQ(b.entries.at("conversation.json"), bytes);
  std::vector<std::string> names;
  for (const auto& [n, _] : b.entries) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"README.txt", "conversation.json", "meta.json", "transcript.md", "usage.csv"}));
  EXPECT_EQ(b.item_count, 1u);
  EXPECT_EQ(readme_options(b),
            "Options you ticked: mask secret-looking strings = off (0 replaced); replace absolute paths and your home "
            "folder = off (0 replaced).\n");
  EXPECT_TRUE(b.entries.at("README.txt").starts_with(
      "This folder is one Drav conversation, exported from your computer on 2025-03-07.\nIt is yours."));
}

TEST_F(ExportBundle, PathReplacementRewritesAndCounts) {
  agent::SavedConversation c;
  c.title = "in " + home().string();
  c.items = {agent::ChatItem::user("cd " + home().string() + "/src; whoami -> alice")};
  const auto b = build(saved(c), false, true);
  agent::SavedConversation expected = c;
  expected.title = "in ~";
  expected.items = {agent::ChatItem::user("cd ~/src; whoami -> user")};
  EXPECT_EQ(b.entries.at("conversation.json"), saved(expected));
  EXPECT_EQ(readme_options(b),
            "Options you ticked: mask secret-looking strings = off (0 replaced); replace absolute paths and your home "
            "folder = ON (3 replaced).\n");
  EXPECT_NE(b.entries.at("transcript.md").find("# in ~\n"), std::string::npos);
  auto meta = json::parse_value(b.entries.at("meta.json"));
  ASSERT_TRUE(meta);
  EXPECT_EQ((*meta)["title"], "in ~");
}

TEST_F(ExportBundle, MetaJson) {
  agent::SavedConversation c;
  c.created_epoch = 5;
  c.updated_at = 6;
  c.source = agent::ConversationSource::Worker;
  const auto b = build(saved(c), true, false, 0);
  const std::string& text = b.entries.at("meta.json");
  EXPECT_TRUE(text.starts_with("{\n  \"app_version\": ")) << text;
  EXPECT_FALSE(text.ends_with("\n"));
  auto meta = json::parse_value(text);
  ASSERT_TRUE(meta);
  const json::Value& m = *meta;
  std::vector<std::string> keys;
  for (auto it = m.begin(); it != m.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"app_version", "arch", "channel", "conversation_id", "created_epoch",
                                            "exported_at_epoch", "exported_at_utc", "items", "options", "os", "plan",
                                            "relay_url", "source", "title", "updated_at"}));
  // Key order on disk too, not only after parsing.
  EXPECT_LT(text.find("\"arch\""), text.find("\"channel\""));
  EXPECT_LT(text.find("\"title\""), text.find("\"updated_at\""));
  EXPECT_EQ(m["os"], "linux");
  EXPECT_EQ(m["channel"], "Stable");
  EXPECT_EQ(m["conversation_id"], "c-1");
  EXPECT_EQ(m["exported_at_epoch"], 0);
  EXPECT_EQ(m["exported_at_utc"], "");
  EXPECT_TRUE(m["plan"].is_null());
  EXPECT_EQ(m["options"]["mask_secrets"], true);
  EXPECT_EQ(m["options"]["replace_paths"], false);
  EXPECT_EQ(m["source"], "Worker");
  EXPECT_EQ(m["created_epoch"], 5);
  EXPECT_TRUE(b.entries.at("README.txt").starts_with("This folder is one Drav conversation, exported from your computer on 1970-01-01."));
  set_cached_plan_name("Pro");
  EXPECT_EQ((*json::parse_value(build(saved(c)).entries.at("meta.json")))["plan"], "Pro");
  set_cached_plan_name(std::nullopt);
}

TEST_F(ExportBundle, EvictedOutputsWithinTheBudget) {
  const fs::path dir = relay::evicted_dir_for_session("c-1");
  sized_file(dir / "big.txt", 31'457'280);
  sized_file(dir / "mid.txt", 26'214'400);
  write_file(dir / "bad.txt", "\xff\xfe not text");
  write_file(dir / "home.txt", "at " + home().string());
  fs::create_directories(dir / "sub");
  const auto b = build(saved({}), false, true);
  EXPECT_TRUE(b.entries.contains("evicted/mid.txt"));
  EXPECT_FALSE(b.entries.contains("evicted/big.txt"));
  EXPECT_FALSE(b.entries.contains("evicted/bad.txt"));
  EXPECT_FALSE(b.entries.contains("evicted/sub"));
  EXPECT_EQ(b.entries.at("evicted/home.txt"), "at ~");
  EXPECT_EQ(b.entries.at("evicted/mid.txt").size(), 26'214'400u);
  const std::string& r = b.entries.at("README.txt");
  EXPECT_NE(r.find("\n\nLeft out because the bundle would have grown past 50 MB:\n  evicted/bad.txt (unreadable: invalid "
                   "data)\n  evicted/big.txt (30.0 MB)\n\nOptions you ticked:"),
            std::string::npos)
      << r;
}

TEST_F(ExportBundle, SizeTextsOfLeftOutFiles) {
  struct Case {
    std::uint64_t bytes;
    std::string text;
  };
  for (const Case& c : {Case{1023, "1023 bytes"}, Case{1024, "1 KB"}, Case{1'048'575, "1023 KB"}, Case{1'048'576, "1.0 MB"},
                        Case{31'457'280, "30.0 MB"}})
    EXPECT_EQ(export_size_text(c.bytes), c.text);
}

TEST_F(ExportBundle, AnExactlyFullBudgetStillFits) {
  const fs::path dir = relay::evicted_dir_for_session("c-1");
  sized_file(dir / "a.txt", kEvictedBudget - 10);
  sized_file(dir / "b.txt", 10);
  const auto b = build(saved({}));
  EXPECT_TRUE(b.entries.contains("evicted/a.txt"));
  EXPECT_TRUE(b.entries.contains("evicted/b.txt"));
  EXPECT_EQ(b.entries.at("README.txt").find("Left out"), std::string::npos);
}

TEST_F(ExportBundle, WireLinesFromTheJournal) {
  // No journal, then an empty one: no entry.
  EXPECT_FALSE(build(saved({})).entries.contains("wire.jsonl"));
  write_file(journal(), "");
  EXPECT_FALSE(build(saved({})).entries.contains("wire.jsonl"));
  // Records that derive no message: an empty entry.
  write_file(journal(), line(1, se::TurnStart{}));
  EXPECT_EQ(build(saved({})).entries.at("wire.jsonl"), "");

  se::AssistantMessage a;
  a.text = "reading";
  a.calls = {{"c1", "read_file", "{\"path\":\"" + home().string() + "/a\"}"}};
  write_file(journal(), line(1, se::UserMessage{"hi"}) + "not json\n" + line(2, a) +
                            line(3, se::ToolResult{"c1", "text", std::nullopt}) +
                            line(4, se::ToolResult{"zz", "lost", std::string("boom")}));
  const auto b = build(saved({}), false, true);
  const std::string h = home().string();
  EXPECT_EQ(b.entries.at("wire.jsonl"),
            "{\"content\":\"hi\",\"role\":\"user\"}\n"
            "{\"content\":\"reading\",\"role\":\"assistant\",\"tool_calls\":[{\"arguments\":\"{\\\"path\\\":\\\"~/a\\\"}\","
            "\"id\":\"c1\",\"name\":\"read_file\"}]}\n"
            "{\"arguments\":\"{\\\"path\\\":\\\"~/a\\\"}\",\"content\":\"text\",\"name\":\"read_file\",\"role\":\"tool\","
            "\"tool_call_id\":\"c1\"}\n"
            "{\"content\":\"lost\",\"outcome\":\"failed\",\"role\":\"tool\",\"tool_call_id\":\"zz\"}\n");
}

TEST_F(ExportBundle, ToolCallsByTurn) {
  auto rec = [](relay::SessionEvent e) {
    relay::JournalLine l;
    l.event = std::move(e);
    return l;
  };
  se::AssistantMessage a1, a2;
  a1.calls = {{"1", "grep", "x"}};
  a2.calls = {{"2", "read", "y"}, {"3", "read", "z"}};
  EXPECT_TRUE(tool_calls_by_turn({rec(a1)}).empty());
  const TurnToolCalls want{{{"grep", "x"}}, {}, {{"read", "y"}, {"read", "z"}}};
  EXPECT_EQ(tool_calls_by_turn({rec(a1), rec(se::UserMessage{"1"}), rec(se::UserMessage{"2"}), rec(se::UserMessage{"3"}), rec(a2)}),
            want);
}

TEST_F(ExportBundle, UsageCsv) {
  agent::SavedConversation c;
  agent::UsageView u;
  u.model = "a,b";
  u.route_reason = "say \"hi\"";
  u.context_used_pct = 12.25f;
  u.prompt_tokens = 10;
  u.ended_at_epoch = 1741348800;
  agent::UsageView v;
  v.model = "x\ny";
  v.budget_capped = true;
  c.items = {agent::chat::Assistant{"early", "", true, u, {}, 0}, agent::ChatItem::user("q"),
             agent::ChatItem::user("r"), agent::chat::Assistant{"late", "", true, v, {}, 0},
             agent::chat::Assistant{"none", "", true, {}, {}, 0}};
  EXPECT_EQ(write_usage_csv(c),
            "turn,ended_at,model,route_reason,legs,tool_calls,prompt_tokens,completion_tokens,cached_tokens,"
            "context_used_pct,budget_capped,ttft_ms,total_ms,commands_executed,files_changed\n"
            "1,2025-03-07T12:00:00Z,\"a,b\",\"say \"\"hi\"\"\",0,0,10,0,0,12.2,false,0,0,0,0\n"
            "2,,x y,,0,0,0,0,0,0.0,true,0,0,0,0\n");
}

TEST_F(ExportBundle, DebugLogTail) {
  std::string log;
  for (int i = 1; i <= 2'500; ++i) log += "line " + std::to_string(i) + "\r\n";
  write_file(home() / "debug.log", log);
  temp_home_.set_env("DRAV_DEBUG_LOG", "  " + (home() / "debug.log").string() + " \n");
  auto b = build(saved({}));
  ASSERT_TRUE(b.entries.contains("debug-log-tail.txt"));
  const std::string& tail = b.entries.at("debug-log-tail.txt");
  EXPECT_TRUE(tail.starts_with("line 501\nline 502\n")) << tail.substr(0, 40);
  EXPECT_TRUE(tail.ends_with("\nline 2500"));
  EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 1'999);

  write_file(home() / "debug.log", "a\nb\nc\nd\ne\n");
  EXPECT_EQ(build(saved({})).entries.at("debug-log-tail.txt"), "a\nb\nc\nd\ne");
  write_file(home() / "debug.log", "ok\n\xff\n");
  EXPECT_FALSE(build(saved({})).entries.contains("debug-log-tail.txt"));
  temp_home_.set_env("DRAV_DEBUG_LOG", "   ");
  EXPECT_FALSE(build(saved({})).entries.contains("debug-log-tail.txt"));
}

TEST_F(ExportBundle, ALongLogIsCutFromItsEnd) {
  // 40 MiB of one-line records: only the window at the end is read and cut.
  std::string chunk;
  for (int i = 0; i < 1000; ++i) chunk += std::string(99, 'x') + "\n";
  {
    std::ofstream out(home() / "big.log", std::ios::binary);
    for (int i = 0; i < 400; ++i) out << chunk;
    out << "last one";
  }
  const auto tail = debug_log_tail((home() / "big.log").string());
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->size(), 1'999u * 100 + 8);
  EXPECT_TRUE(tail->ends_with(std::string(99, 'x') + "\nlast one"));
}

TEST_F(ExportBundle, ACorruptFileFailsWithItsPosition) {
  const auto b = build_export_bundle("{\n  \"title\": ", "c-1", false, false, 1);
  ASSERT_FALSE(b);
  EXPECT_NE(b.error().message.find("line 2"), std::string::npos) << b.error().message;
  EXPECT_NE(b.error().message.find("column"), std::string::npos) << b.error().message;
}

TEST_F(ExportBundle, PlaceholdersInEveryEntryWhateverTheOptions) {
  agent::SavedConversation c;
  c.items = {agent::ChatItem::user("key AKIAABCDEFGHIJKLMNOP")};
  const auto b = build(saved(c));
  EXPECT_NE(b.entries.at("conversation.json").find("key {{secret:1}}"), std::string::npos);
  EXPECT_NE(b.entries.at("transcript.md").find("key {{secret:1}}"), std::string::npos);
  for (const auto& [name, bytes] : b.entries) EXPECT_EQ(bytes.find("AKIAABCDEFGHIJKLMNOP"), std::string::npos) << name;
}

}  // namespace
}  // namespace drav
