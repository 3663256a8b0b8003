/*
 * Reads and writes the saved conversation record and its smaller parts, and pins the text format
 * against golden files and a table of accepted and refused inputs. The golden tests compare the
 * written text byte for byte, so a change in key order, spacing or escaping shows up there. The
 * table covers which members may be missing and the class of error a bad text gives. Generated
 * records then go through both the pretty and the compact writer and must come back equal through
 * the one reader.
 */
#include "agent/convo/saved_conversation.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/test_dirs.h"

namespace drav::agent {
namespace {

// Opened as binary and read whole, so the bytes compare exactly. A file that cannot be opened
// gives an empty string, which the golden test checks for first.
std::string saved_fixture(const std::string& name) {
  std::ifstream in(std::string(drav::test::source_dir()) + "/tests/fixtures/store/" + name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The record the golden files hold, built by hand.
SavedConversation golden_record() {
  // Must match the golden file value for value, so a change here needs one there. The texts hold a
  // quote, a line break, a tab, the control character 0x01 and a multi-byte character, which the
  // writer has to escape or pass through. Members not set here are in the file with their
  // defaults.
  SavedConversation c;
  c.title = "Fix the build \xE2\x9C\x93";
  c.created_epoch = 1700000000;
  c.source = ConversationSource::Remote;
  c.cwd = "/home/u/proj";
  c.updated_at = 1700000100;
  c.orchestrator = true;
  c.worker_panes = {SavedWorker{7, "w1", "claude", "m", "do \"it\"\n", ""}};
  c.owner_uid = "0123456789abcdef";
  c.plan = SavedPlan{"P", "# x\t", "", "in_progress", ""};
  c.token_ratio = 1.25f;
  c.auto_approve_edits = true;
  c.token_ratio_epoch = 3;
  c.handoff = Handoff{"j", 5, "b", "r", 4, std::nullopt};
  c.items = {ChatItem::user("hi \x01"), ChatItem::notice("n")};
  return c;
}

TEST(SavedConversation, GoldenPrettyFileIsWrittenByteForByteAndReadsBack) {
  const std::string golden = saved_fixture("conversation.pretty.json");
  ASSERT_FALSE(golden.empty());
  auto text = write_saved_conversation(golden_record());
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, golden);
  auto read = read_saved_conversation(golden);
  ASSERT_TRUE(read) << read.error().text();
  // Reading is checked against the hand-built record and not against the text just written, so a
  // mistake shared by reader and writer would still show.
  EXPECT_EQ(*read, golden_record());
}

TEST(SavedConversation, SmallestReadableRecordTakesTheDefaults) {
  auto read = read_saved_conversation(R"({"title":"t","created_epoch":5,"items":[]})");
  ASSERT_TRUE(read) << read.error().text();
  // Just the two required values are set; the rest of the comparison rests on the struct's own
  // defaults.
  SavedConversation want;
  want.title = "t";
  want.created_epoch = 5;
  EXPECT_EQ(*read, want);
  // Stated outright because `want` takes its defaults from the same struct: if one changed, both
  // sides would change and the comparison above would still pass.
  EXPECT_EQ(read->source, ConversationSource::App);
  EXPECT_FALSE(read->plan);
  EXPECT_FALSE(read->handoff);
  // Every key is written, the empty lists as [].
  auto text = write_saved_conversation(*read);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\"worker_panes\": [],"), std::string::npos);
  EXPECT_NE(text->find("\"plan\": null,"), std::string::npos);
  EXPECT_NE(text->find("\"handoff\": null,"), std::string::npos);
  // The list closes the text, with no line break after the brace. A record without a model gets no
  // `model` key, while a file saved from a session has one after `items`.
  EXPECT_TRUE(text->ends_with("\"items\": []\n}"));
}

TEST(SavedConversation, ReadingRulesTable) {
  struct Case {
    const char* text;
    bool ok;
    // Looked at just for refused rows, so rows without a category expect a data error.
    json::Category category = json::Category::Data;
  };
  // A worker needs its `task` but not its conversation, and a plan needs `markdown` but not a
  // status. A null ratio is refused, so a member with a default may be left out but not nulled at
  // will. The token count 4294967296 is 2^32, one past a 32-bit field. The array form gives the
  // values in the order the keys are written. Bytes after a complete record are a syntax error,
  // and text that stops early, the empty one included, is an early end.
  const Case cases[] = {
      {R"({"title":"t","created_epoch":1})", false},                                  // items required
      {R"({"title":"t","title":"u","created_epoch":1,"items":[]})", false},            // repeated key
      {R"({"title":"t","created_epoch":1,"items":[],"source":"cloud"})", false},       // unknown source
      {R"({"title":"t","created_epoch":1,"items":[],"source":"remote"})", true},
      {R"({"title":"t","created_epoch":1,"items":[],"source":{"worker":null}})", true},
      {R"({"title":"t","created_epoch":1,"items":[],"token_ratio":null})", false},
      {R"({"title":"t","created_epoch":-1,"items":[]})", false},
      {R"({"title":"t","created_epoch":1.5,"items":[]})", false},
      {R"({"title":"t","created_epoch":1,"items":[],"x":{"a":[1,[2]]}})", true},        // unknown member skipped
      {R"({"title":"t","created_epoch":1,"items":[],"worker_panes":[{"pane":1,"name":"n","harness":"drav","model":"m"}]})", false},
      {R"({"title":"t","created_epoch":1,"items":[],"worker_panes":[{"pane":1,"name":"n","harness":"drav","model":"m","task":"x"}]})", true},
      {R"({"title":"t","created_epoch":1,"items":[],"plan":{"title":"p"}})", false},  // plan without markdown
      {R"({"title":"t","created_epoch":1,"items":[],"plan":{"title":"p","markdown":"m"}})", true},
      {R"({"title":"t","created_epoch":1,"items":[],"handoff":{"job_id":"j","deadline":1,"branch":"b","repo":"r","started_epoch":1}})", true},
      {R"({"title":"t","created_epoch":1,"items":[{"Assistant":{"text":"a","usage":{"prompt_tokens":4294967296,"tool_calls":0,"model":"m","context_used_pct":1,"files_changed":0,"commands_executed":0,"time_to_first_token_ms":0,"total_ms":0}}}]})", false},
      {R"({"title":"t","created_epoch":1,"items":[{"Assistant":{"text":"a","usage":{"tool_calls":0,"context_used_pct":1,"files_changed":0,"commands_executed":0,"time_to_first_token_ms":0,"total_ms":0}}}]})", false},
      {R"(["t",1,"app","",0,false,[],"",false,null,0,false,false,0,null,[]])", true},  // array form
      {R"(["t",1])", false},                                                          // array without items
      {R"({"title":"t","created_epoch":1,"items":[]} x)", false, json::Category::Syntax},
      {R"({"title":"t","created_epoch":1,"items":[)", false, json::Category::Eof},
      {"", false, json::Category::Eof},
  };
  for (const Case& c : cases) {
    auto read = read_saved_conversation(c.text);
    EXPECT_EQ(read.has_value(), c.ok) << c.text;
    // Both conditions are needed: `error()` may be asked only when the read failed, and a row that
    // was read by mistake is already reported above.
    if (!c.ok && !read) {
      EXPECT_EQ(read.error().category, c.category) << c.text << ": " << read.error().text();
      // Lines count from 1, for an empty text too.
      EXPECT_GT(read.error().line, 0u) << c.text;
    }
  }
}

TEST(SavedConversation, TokenRatioOneReadsAsOnePointZeroAndWritesBackSo) {
  auto read = read_saved_conversation(R"({"title":"t","created_epoch":1,"items":[],"token_ratio":1})");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->token_ratio, 1.0f);
  // The whole number 1 is accepted for a float, but the writer gives it back as 1.0, so reading
  // and saving such a file changes its text.
  EXPECT_NE(write_saved_conversation(*read)->find("\"token_ratio\": 1.0,"), std::string::npos);
}

TEST(SavedConversation, HandoffCostMissingOrNullIsAbsentAndWrittenNull) {
  for (const char* h : {R"({"job_id":"j","deadline":1,"branch":"b","repo":"r","started_epoch":1})",
                        R"({"job_id":"j","deadline":1,"branch":"b","repo":"r","started_epoch":1,"cost":null})"}) {
    auto read = read_handoff(h);
    ASSERT_TRUE(read) << h;
    EXPECT_FALSE(read->cost);
  }
  auto opt = read_option_handoff("null");
  ASSERT_TRUE(opt);
  // Two levels: the outer value says the text was read, and the inner one is empty because it was
  // null. Testing `opt` alone would not tell null from a real handoff.
  EXPECT_FALSE(*opt);
  auto plan = read_saved_plan(R"({"title":"p","markdown":"m"})");
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->status, "");
  auto worker = read_saved_worker(R"({"pane":1,"name":"n","harness":"drav","model":"m","task":"t"})");
  ASSERT_TRUE(worker);
  EXPECT_EQ(worker->convo, "");
  // The reader takes JSON text, so the quotes are part of the input.
  EXPECT_FALSE(read_conversation_source("\"cloud\""));
  EXPECT_EQ(*read_conversation_source("\"orchestrator\""), ConversationSource::Orchestrator);
}

TEST(SavedConversation, NonFiniteRatioIsWrittenNullWhichTheReaderRefuses) {
  SavedConversation c;
  c.title = "t";
  // JSON has no infinity, so the writer still succeeds but puts null, which the reader refuses for
  // this member. Whoever fills the record must keep the ratio finite, or the saved text cannot be
  // read back.
  c.token_ratio = std::numeric_limits<float>::infinity();
  auto text = write_saved_conversation(c);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\"token_ratio\": null,"), std::string::npos);
  EXPECT_FALSE(read_saved_conversation(*text));
}

TEST(SavedConversation, AdoptionListGoldenAndEmpty) {
  const std::vector<AdoptedFile> files{{"x.json", "x-adopted.json"}, {"y.json", "y.json"}};
  EXPECT_EQ(write_adopted_files(files), saved_fixture("adopted_from_local.json"));
  EXPECT_EQ(write_adopted_files({}), "[]");
  auto back = read_adopted_files_text(saved_fixture("adopted_from_local.json"));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, files);
  // An entry must name both sides of the renaming; one with `from` alone is refused instead of
  // getting an empty partner.
  EXPECT_FALSE(read_adopted_file(R"({"from":"a"})"));
}

TEST(SavedConversation, RoundTripOfGeneratedRecordsIsEqual) {
  // A small deterministic generator over the record's members.
  std::uint64_t seed = 88172645463325252ull;
  auto next = [&] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  const char* texts[] = {"", "a", "\xC3\xA9\x01\"\\", "line\nbreak\t", "\xF0\x9F\x93\xA8 x"};
  for (int i = 0; i < 2000; ++i) {
    SavedConversation c;
    c.title = texts[next() % 5];
    c.created_epoch = next();
    // The remainder keeps the cast within 0 to 3, the four sources.
    c.source = static_cast<ConversationSource>(next() % 4);
    c.cwd = texts[next() % 5];
    c.updated_at = next() % 2 ? 0 : next();
    c.orchestrator = next() % 2;
    for (std::uint64_t w = next() % 3; w > 0; --w)
      c.worker_panes.push_back(SavedWorker{next(), texts[next() % 5], "shell", texts[next() % 5], "t", texts[next() % 5]});
    c.owner_uid = next() % 2 ? "" : "0123456789abcdef";
    c.plan_mode = next() % 2;
    if (next() % 2) c.plan = SavedPlan{texts[next() % 5], texts[next() % 5], "", "completed", ""};
    // Either 0 or a value from 0.6 to just under 1.8 in steps of a thousandth: a remainder of 650
    // gives 0.6 + 0.65 = 1.25. The result must survive the way through text as exactly the same
    // float.
    c.token_ratio = next() % 2 ? 0.0f : 0.6f + float(next() % 1200) / 1000.0f;
    c.token_ratio_epoch = std::uint32_t(next());
    if (next() % 2) c.handoff = Handoff{"j", next(), "b", "r", next(), next() % 2 ? std::optional<std::string>("1") : std::nullopt};
    for (std::uint64_t k = next() % 4; k > 0; --k)
      c.items.push_back(next() % 2 ? ChatItem::user(texts[next() % 5]) : ChatItem::notice(texts[next() % 5]));
    auto pretty = write_saved_conversation(c);
    ASSERT_TRUE(pretty);
    auto back = read_saved_conversation(*pretty);
    ASSERT_TRUE(back) << back.error().text();
    // ASSERT stops at the first record that differs and prints its text, instead of reporting up
    // to 2000 failures.
    ASSERT_EQ(*back, c) << *pretty;
    std::string compact;
    write_saved_conversation_compact(c, compact);
    auto back2 = read_saved_conversation(compact);
    ASSERT_TRUE(back2);
    ASSERT_EQ(*back2, c);
  }
}

}  // namespace
}  // namespace drav::agent
