/*
 * Checks the compact and the indented JSON of chat items against golden files and small tables.
 * Each compact line is read and written back byte for byte; the same items then go out as one
 * indented document, which must equal the second file and read back to equal values. Python
 * compares the two files with each other without using the C++ code. The last tests pin which
 * members are left out, which inputs are refused, and which values stand in for missing or
 * unstorable ones.
 */
#include "agent/convo/chat_item.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "drav/core/json/writer.h"
#include "support/test_dirs.h"

namespace drav::agent {
namespace {

// A file that can't be opened gives an empty string and no error here, so callers notice it
// through their own checks. Binary mode keeps line ends as stored, which a byte comparison needs.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(test::source_dir()) + "/tests/fixtures/chat_items/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> golden_lines() {
  std::vector<std::string> lines;
  std::istringstream in(fixture("items.compact.jsonl"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string pretty_document(const std::vector<ChatItem>& items) {
  std::string out;
  json::Writer w(out, true);
  // write_chat_items_pretty adds the items as a member of an object that is already open, so the
  // caller has to open and close it.
  w.begin_object();
  write_chat_items_pretty(w, items);
  w.end_object();
  return out;
}

TEST(ChatItem, GoldenCompactLinesReadAndWriteBackByteForByte) {
  const auto lines = golden_lines();
  // Without this count a missing or shortened file would pass, since the loop would have little or
  // nothing to compare.
  ASSERT_EQ(lines.size(), 19u);
  for (const auto& line : lines) {
    auto item = read_chat_item(line);
    ASSERT_TRUE(item) << line << ": " << item.error().text();
    std::string out;
    write_chat_items(*item, out);
    // Comparing text also pins key order, spacing and the choice between null and an omitted key,
    // which equal values would not reveal.
    EXPECT_EQ(out, line);
  }
}

TEST(ChatItem, GoldenPrettyFileMatchesAndReadsBackEqual) {
  std::vector<ChatItem> items;
  for (const auto& line : golden_lines()) items.push_back(*read_chat_item(line));
  const std::string pretty = pretty_document(items);
  EXPECT_EQ(pretty, fixture("items.pretty.json"));
  // Every item of the pretty form reads back equal to the compact one.
  const auto back = json::from_json<std::vector<ChatItem>>(
      std::string_view(pretty).substr(pretty.find('['), pretty.rfind(']') - pretty.find('[') + 1));
  // The text read back runs from the first [ to the last ], because the vector reader expects a
  // bare array and not the object around it.
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, items);
}

// python3's json writes both layouts from the same values in the same key order.
TEST(ChatItem, PythonWritesTheGoldenFilesTheSameWay) {
  const std::string dir = std::string(test::source_dir()) + "/tests/fixtures/chat_items";
  // Python keeps the key order it read. The separators remove its default spaces, and
  // ensure_ascii=False leaves non-ASCII characters unescaped. A mismatch exits with 3, an uncaught
  // Python error with 1.
  const std::string script =
      "import json,sys\n"
      "d=sys.argv[1]\n"
      "lines=open(d+'/items.compact.jsonl',encoding='utf-8').read().splitlines()\n"
      "items=[json.loads(l) for l in lines]\n"
      "ok=all(json.dumps(i,ensure_ascii=False,separators=(',',':'))==l for i,l in zip(items,lines))\n"
      "pretty=open(d+'/items.pretty.json',encoding='utf-8').read()\n"
      "ok=ok and json.dumps({'items':items},indent=2,ensure_ascii=False)==pretty\n"
      "sys.exit(0 if ok else 3)\n";
  const std::string path = ::testing::TempDir() + "/chat_items_check.py";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python opens it.
  std::ofstream(path) << script;
  EXPECT_EQ(std::system(("/usr/bin/python3 " + path + " " + dir).c_str()), 0);
}

TEST(ChatItem, OptionalMembersAreLeftOutOrNullAsTheirRulesSay) {
  struct Case {
    ChatItem item;
    std::string compact;
  };
  // Unset members follow two rules: Tool drops card and Approval drops abandoned and host, while
  // Question writes null for answer and abandoned. Empty strings, empty lists and false are still
  // written.
  const Case cases[] = {
      {ChatItem(std::in_place_index<kTool>, chat::Tool{"t", "d", ToolStatus::Failed, "o", std::nullopt}),
       R"({"Tool":{"title":"t","detail":"d","status":"Failed","output":"o"}})"},
      {ChatItem(std::in_place_index<kTool>, chat::Tool{"t", "d", ToolStatus::Denied, "", "c"}),
       R"({"Tool":{"title":"t","detail":"d","status":"Denied","output":"","card":"c"}})"},
      {ChatItem(std::in_place_index<kApproval>, chat::Approval{"x", "", false, std::nullopt}),
       R"({"Approval":{"command":"x","kind":"","decided":false}})"},
      {ChatItem(std::in_place_index<kQuestion>, chat::Question{"q", {}, std::nullopt, std::nullopt}),
       R"({"Question":{"question":"q","options":[],"answer":null,"abandoned":null}})"},
      {ChatItem(std::in_place_index<kShell>, chat::Shell{"c", "", -130}), R"({"Shell":{"command":"c","output":"","exit":-130}})"},
  };
  for (const auto& c : cases) {
    std::string out;
    write_chat_items(c.item, out);
    EXPECT_EQ(out, c.compact);
  }
}

TEST(ChatItem, ReadingRules) {
  struct Case {
    const char* text;
    const char* error;  // empty: reads
  };
  // error only has to occur somewhere in the message with its position, so a fragment such as 256
  // is enough. Null is accepted for card, the fifth element of the Tool array, but refused for
  // output.
  const Case cases[] = {
      {R"({"Tool":{"title":"t","detail":"d","status":"Ok"}})", ""},
      {R"({"Tool":{"title":"t","detail":"d"}})", "missing field `status`"},
      {R"({"Tool":{"title":"t","detail":"d","status":{"Failed":null}}})", ""},
      {R"({"Tool":{"title":"t","detail":"d","status":"Done"}})", "unknown variant `Done`"},
      {R"({"Tool":{"title":"t","detail":"d","status":"Ok","output":null}})", "invalid type: null"},
      {R"({"Tool":["t","d","Ok","",null]})", ""},
      {R"({"Summary":{"text":"s","extra":[1,{"a":2}]}})", ""},
      {R"({"Summary":{"text":"s","text":"t"}})", "duplicate field `text`"},
      {R"({"Tasks":{"items":[[7,"x"]]}})", ""},
      {R"({"Tasks":{"items":[[256,"x"]]}})", "256"},
      {R"({"Tasks":{"items":[[-1,"x"]]}})", "-1"},
      {R"({"Tasks":{"items":[[1.5,"x"]]}})", "1.5"},
      {R"({"Diff":{"path":"p","adds":1,"dels":0,"lines":[[128,"x"]]}})", "128"},
      {R"({"Diff":{"path":"p","adds":-1,"dels":0,"lines":[]}})", "-1"},
      {R"({"Assistant":{"text":"a","done":true,"think_secs":3}})", ""},
      {R"("User")", "invalid type"},
      {R"({"Tool":{"title":"t","detail":"d","status":"Ok"}, "User":"x"})", "trailing comma"},  // the item object must close after its one key
      {R"({"Chat":"x"})",
       "unknown variant `Chat`, expected one of `User`, `Images`, `Assistant`, `Tasks`, `Tool`, `Shell`, `Question`, "
       "`Approval`, `Diff`, `Pdf`, `Audio`, `Notice`, `WorkerNote`, `Summary`"},
      {R"({"Tool":"x"})", "struct variant ChatItem::Tool"},
  };
  for (const auto& c : cases) {
    auto r = read_chat_item(c.text);
    if (std::string_view(c.error).empty()) {
      EXPECT_TRUE(r) << c.text << ": " << (r ? "" : r.error().text());
    } else {
      // Ends the whole test on failure, so later rows don't run; the next line needs a result that
      // holds an error.
      ASSERT_FALSE(r) << c.text;
      EXPECT_NE(r.error().text().find(c.error), std::string::npos) << c.text << ": " << r.error().text();
    }
  }
}

TEST(ChatItem, TaskStatesAndDefaultsReadAsTheirTableSays) {
  auto tasks = read_chat_item(R"({"Tasks":{"items":[[0,"a"],[1,"b"],[2,"c"],[7,"d"]]}})");
  ASSERT_TRUE(tasks);
  // t refers into the item held by tasks, which must therefore outlive the checks below.
  const auto& t = tasks->as<chat::Tasks>()->items;
  ASSERT_EQ(t.size(), 4u);
  EXPECT_EQ(t[0].state, kTaskPending);
  EXPECT_EQ(t[1].state, kTaskInProgress);
  EXPECT_EQ(t[2].state, kTaskDone);
  EXPECT_EQ(t[3].state, 7);  // read as written: its meaning is the drawer's
  auto tool = read_chat_item(R"({"Tool":{"title":"t","detail":"d","status":"Running"}})");
  ASSERT_TRUE(tool);
  EXPECT_EQ(tool->as<chat::Tool>()->output, "");
  EXPECT_FALSE(tool->as<chat::Tool>()->card);
}

// A float too large for 32 bits would be written as null and never read back: it is kept as 0.
TEST(ChatItem, OutOfRangeFloatsAreStoredAsZero) {
  // 1e60 fits a double but lies far above the largest float, about 3.4e38; the read still
  // succeeds.
  auto a = read_chat_item(R"({"Assistant":{"text":"a","done":true,"think_secs":1e60}})");
  ASSERT_TRUE(a);
  std::string out;
  write_chat_items(*a, out);
  // Apart from think_secs, the keys missing from the input appear with their defaults: thinking is
  // empty, usage and feedback are null.
  EXPECT_EQ(out, R"({"Assistant":{"text":"a","thinking":"","done":true,"usage":null,"feedback":null,"think_secs":0.0}})");
  EXPECT_TRUE(read_chat_item(out));
}

}  // namespace
}  // namespace drav::agent
