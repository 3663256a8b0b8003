// Saved conversations and their nested records read in one pass, from text and from bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/convo/saved_conversation.h"
#include "drav/core/json/stream_read.h"

namespace drav::agent {
namespace {

using json::Category;
// Short names for the two classes the tables use; an early end is listed under the syntax one, see
// class_of.
constexpr auto kDataErr = Category::Data;
constexpr auto kSyntaxErr = Category::Syntax;

// Reads on both roads; they must give the same answer for valid UTF-8.
template <class T>
json::ReadResult<T> both(std::string_view text) {
  // Reads the same text twice and returns the text road's result. A difference is recorded with
  // EXPECT, so the caller still gets a result to examine. Input that is not UTF-8 does not belong
  // here, as the roads then differ by design.
  auto a = json::from_json_stream<T>(text, false);
  auto b = json::from_json_stream<T>(text, true);
  EXPECT_EQ(a.has_value(), b.has_value()) << text;
  if (!a && !b) {
    EXPECT_EQ(a.error().text(), b.error().text()) << text;
    EXPECT_EQ(a.error().category, b.error().category) << text;
  }
  return a;
}

// Folds an early end into syntax, so rows such as "EOF while parsing a list" can carry kSyntaxErr.
// The message still tells the two apart.
Category class_of(const json::ReadError& e) { return e.category == Category::Eof ? Category::Syntax : e.category; }

struct BadRecord {
  std::string text;
  std::string message;
  Category category;
  // The line is the marker, not the column: lines count from 1, while column 0 is a real answer,
  // as for the empty input at 1:0.
  std::size_t line = 0, column = 0;  // 0: not checked
};

// Runs each row through the given reader and then through the bytes reader, so a row needs to be
// written only once. The rows must be valid UTF-8 for the two to match.
void expect_table(const std::vector<BadRecord>& cases, json::ReadResult<SavedConversation> (*read)(std::string_view)) {
  for (const BadRecord& c : cases) {
    auto r = read(c.text);
    // Stops the whole table if an input is accepted, because there is then no error to look at in
    // the lines that follow.
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.message) << c.text;
    EXPECT_EQ(class_of(r.error()), c.category) << c.text << ": " << r.error().message;
    // Holds for rows without a position too: every error must at least name a real line.
    EXPECT_GE(r.error().line, 1u) << c.text;
    if (c.line) {
      EXPECT_EQ(r.error().line, c.line) << c.text;
      EXPECT_EQ(r.error().column, c.column) << c.text;
    }
    // The bytes road gives the same error for valid UTF-8.
    auto b = read_saved_conversation_bytes(c.text);
    ASSERT_FALSE(b) << c.text;
    // Compared with the text road's answer and not with the row, so this also covers what the row
    // leaves unchecked.
    EXPECT_EQ(b.error().text(), r.error().text()) << c.text;
  }
}

// The three keys a conversation cannot do without. It is 42 characters long, which is why a comma
// appended to it is reported at column 43.
const std::string kMin = R"({"title":"t","created_epoch":7,"items":[]})";

// Puts members after the required keys, so a failure comes from them and not from a missing key.
// The first character of members is at column 43, the base for the positions in the tables.
// members must not be empty, or the comma before it would be left trailing.
std::string with(std::string_view members) {
  return R"({"title":"t","created_epoch":7,"items":[],)" + std::string(members) + "}";
}

// Everything beyond the three required keys may be absent, and these are the values a file without
// them gets.
TEST(ConvoRecordReader, SmallestConversationTakesTheDefaults) {
  auto r = read_saved_conversation(kMin);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->title, "t");
  EXPECT_EQ(r->created_epoch, 7u);
  EXPECT_EQ(r->source, ConversationSource::App);
  EXPECT_TRUE(r->cwd.empty());
  EXPECT_TRUE(r->owner_uid.empty());
  EXPECT_EQ(r->updated_at, 0u);
  // One check for all four flags: it fails if any of them is true.
  EXPECT_FALSE(r->orchestrator || r->plan_mode || r->auto_approve_edits || r->auto_approve_commands);
  EXPECT_TRUE(r->worker_panes.empty());
  EXPECT_EQ(r->token_ratio, 0.0f);
  EXPECT_EQ(r->token_ratio_epoch, 0u);
  EXPECT_FALSE(r->plan);
  EXPECT_FALSE(r->handoff);
  EXPECT_TRUE(r->items.empty());
}

TEST(ConvoRecordReader, ValuesThatRead) {
  struct Good {
    std::string text;
    // A plain function pointer, so the checks capture nothing. An ASSERT inside one leaves only
    // that check, and the loop goes on to the next row.
    void (*check)(const SavedConversation&);
  };
  // The rows cover an optional given as null, an enum as a string or as a map with one null value,
  // an integer where a float belongs, and the largest u32. Unknown keys may repeat, and key names
  // are case-sensitive: "Title":5 is unknown and does not touch the title. In array form, trailing
  // values that have defaults may be left out.
  const std::vector<Good> cases = {
      {with(R"("plan":null)"), [](const SavedConversation& c) { EXPECT_FALSE(c.plan); }},
      {with(R"("source":"remote")"), [](const SavedConversation& c) { EXPECT_EQ(c.source, ConversationSource::Remote); }},
      {with(R"("source":{"worker":null})"), [](const SavedConversation& c) { EXPECT_EQ(c.source, ConversationSource::Worker); }},
      {with(R"("token_ratio":2)"), [](const SavedConversation& c) { EXPECT_EQ(c.token_ratio, 2.0f); }},
      {with(R"("token_ratio":1)"), [](const SavedConversation& c) { EXPECT_EQ(c.token_ratio, 1.0f); }},
      {with(R"("token_ratio_epoch":4294967295)"), [](const SavedConversation& c) { EXPECT_EQ(c.token_ratio_epoch, 4294967295u); }},
      {with(R"("extra":{"a":[1,{"b":[true,null,"x\u00e9"]}],"c":-1.5e3},"extra":0)"),
       [](const SavedConversation& c) { EXPECT_EQ(c.title, "t"); }},
      {with(R"("Title":5)"), [](const SavedConversation& c) { EXPECT_EQ(c.title, "t"); }},
      {with(R"("plan":["P","md"])"),
       [](const SavedConversation& c) {
         // Must hold before the plan is dereferenced below.
         ASSERT_TRUE(c.plan);
         EXPECT_EQ(c.plan->title, "P");
         EXPECT_EQ(c.plan->markdown, "md");
         // The array gave two of five values; the other three take their defaults.
         EXPECT_TRUE(c.plan->prompt.empty() && c.plan->status.empty() && c.plan->file.empty());
       }},
      {with(R"("handoff":{"job_id":"j","deadline":1,"branch":"b","repo":"r","started_epoch":2,"cost":null})"),
       [](const SavedConversation& c) { ASSERT_TRUE(c.handoff); EXPECT_FALSE(c.handoff->cost); }},
      {with(R"("handoff":["j",1,"b","r",2])"), [](const SavedConversation& c) { ASSERT_TRUE(c.handoff); EXPECT_FALSE(c.handoff->cost); }},
      {with(R"("worker_panes":[{"pane":3,"name":"n","harness":"drav","model":"m","task":"t"}])"),
       [](const SavedConversation& c) { ASSERT_EQ(c.worker_panes.size(), 1u); EXPECT_TRUE(c.worker_panes[0].convo.empty()); }},
      {kMin + " \n\t\r\n", [](const SavedConversation& c) { EXPECT_EQ(c.title, "t"); }},
      // The array form with all sixteen values.
      {R"(["t",7,"app","",0,false,[],"",false,null,0,false,false,0,null,[{"User":"hi"}]])",
       [](const SavedConversation& c) { ASSERT_EQ(c.items.size(), 1u); EXPECT_EQ(c.items[0].plain_text(), "hi"); }},
  };
  for (const Good& g : cases) {
    // Each row goes through both roads, so an accepted value cannot depend on which reader was
    // used.
    auto r = both<SavedConversation>(g.text);
    ASSERT_TRUE(r) << g.text << ": " << r.error().text();
    g.check(*r);
  }
}

TEST(ConvoRecordReader, FailuresWithMessageClassAndPosition) {
  // Columns count from 1, and an early end is placed at the last byte read. For an array that is
  // too short, the length named is the index of the first missing required value, not the number
  // given: ["t",7] has two values, but those at indexes 2 to 14 have defaults, so the message says
  // 15, where items belongs. For one too long, the position is that of the first extra value: the
  // sixth value of the plan starts at column 69.
  const std::vector<BadRecord> cases = {
      // Missing keys, named in table order, at the closing brace.
      {R"({"title":"t","created_epoch":7})", "missing field `items`", kDataErr, 1, 31},
      {R"({"created_epoch":7})", "missing field `title`", kDataErr, 1, 19},
      {R"({"title":"t","items":[]})", "missing field `created_epoch`", kDataErr},
      {with(R"("plan":{"title":"p"})"), "missing field `markdown`", kDataErr},
      {with(R"("plan":{})"), "missing field `title`", kDataErr},
      {with(R"("worker_panes":[{"pane":3,"harness":"drav","model":"m","task":"t"}])"), "missing field `name`", kDataErr},
      // Repeats, also after a null.
      {R"({"title":"t","title":"t","created_epoch":7,"items":[]})", "duplicate field `title`", kDataErr, 1, 14},
      {with(R"("plan":null,"plan":null)"), "duplicate field `plan`", kDataErr},
      // Wrong types and values.
      {with(R"("cwd":null)"), "invalid type: null, expected a string", kDataErr},
      {with(R"("token_ratio":null)"), "invalid type: null, expected f32", kDataErr},
      {with(R"("token_ratio_epoch":1.0)"), "invalid type: floating point `1.0`, expected u32", kDataErr},
      {with(R"("token_ratio_epoch":-1)"), "invalid value: integer `-1`, expected u32", kDataErr},
      {with(R"("token_ratio_epoch":4294967296)"), "invalid value: integer `4294967296`, expected u32", kDataErr},
      {with(R"("token_ratio_epoch":1e3)"), "invalid type: floating point `1000.0`, expected u32", kDataErr},
      {with(R"("updated_at":18446744073709551616)"), "invalid type: floating point `18446744073709552000.0`, expected u64", kDataErr},
      {with(R"("source":"Remote")"), "unknown variant `Remote`, expected one of `app`, `orchestrator`, `worker`, `remote`", kDataErr},
      {with(R"("source":"cloud")"), "unknown variant `cloud`, expected one of `app`, `orchestrator`, `worker`, `remote`", kDataErr},
      {with(R"("source":null)"), "invalid type: null, expected string or map", kDataErr},
      {with(R"("source":{"worker":{}})"), "invalid type: map, expected unit", kDataErr},
      {with(R"("source":{"worker":null,"app":null})"), "invalid value: map, expected map with a single key", kDataErr},
      {with(R"("handoff":{"job_id":"j","deadline":1,"branch":"b","repo":"r","started_epoch":2,"cost":1.5})"),
       "invalid type: floating point `1.5`, expected a string", kDataErr},
      {with(R"("plan":"p")"), "invalid type: string \"p\", expected struct SavedPlan", kDataErr},
      {R"("conversation")", "invalid type: string \"conversation\", expected struct SavedConversation", kDataErr},
      // Array forms: too short is data at the first required position, too long is syntax.
      {with(R"("plan":["P"])"), "invalid length 1, expected struct SavedPlan with 5 elements", kDataErr},
      {with(R"("plan":["P","md","","","",""])"), "trailing characters", kSyntaxErr, 1, 69},
      {with(R"("handoff":["j",1,"b","r"])"), "invalid length 4, expected struct Handoff with 6 elements", kDataErr},
      {R"(["t",7])", "invalid length 15, expected struct SavedConversation with 17 elements", kDataErr},
      // Malformed text, early ends and what follows the record (positions as serde gives them).
      {kMin + " x", "trailing characters", kSyntaxErr, 1, 44},
      {kMin + ",", "trailing characters", kSyntaxErr, 1, 43},
      {R"({"title":"t","created_epoch":7,"items":[],})", "trailing comma", kSyntaxErr, 1, 43},
      {R"({"title":"t",,"created_epoch":7})", "key must be a string", kSyntaxErr, 1, 14},
      {R"({"title":"t" "created_epoch":7})", "expected `,` or `}`", kSyntaxErr, 1, 14},
      {R"({"title":"t","created_epoch":7,"items":[)", "EOF while parsing a list", kSyntaxErr, 1, 40},
      {R"({"title":"t","created_epoch":)", "EOF while parsing a value", kSyntaxErr, 1, 29},
      {"", "EOF while parsing a value", kSyntaxErr, 1, 0},
      {with(R"("extra":{"a":[1,2,}})"), "expected value", kSyntaxErr, 1, 61},
      {with(R"("extra":[1,2)"), "expected `,` or `]`", kSyntaxErr, 1, 55},
      {with(R"("extra":tru)"), "expected ident", kSyntaxErr, 1, 54},
      {with(R"(// comment)"), "key must be a string", kSyntaxErr, 1, 43},
      // Unknown key names take any value but must still be well-formed; an early end inside
      // one is an early end.
      {R"({"title":"t","created_epoch":7,"x":{"a":[1)", "EOF while parsing a list", kSyntaxErr, 1, 42},
  };
  // The text reader is passed in; expect_table brings in the bytes reader itself.
  expect_table(cases, read_saved_conversation);
}

// A ratio beyond a float's range would be written as null, which no reader takes back: an
// export of such a file would not read. It reads as uncalibrated instead.
TEST(ConvoRecordReader, RatioTooLargeForAFloatReadsAsZeroAndWritesBackReadable) {
  // 1e39 is a valid JSON number and fits a double, but the largest float is about 3.4e38.
  auto r = read_saved_conversation(with(R"("token_ratio":1e39)"));
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->token_ratio, 0.0f);
  // Writing and reading again is the point of the test: the zero must survive the round trip, and
  // the whole record must compare equal, not just the ratio.
  auto again = read_saved_conversation(*write_saved_conversation(*r));
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_EQ(*again, *r);
}

TEST(ConvoRecordReader, HundredGoodItemsAndOneBadGiveOnlyTheBadOnesError) {
  std::string items;
  // Each item ends in a comma, so the bad one can follow directly. "output" and the like are not
  // given: a Tool reads without its optional values.
  for (int i = 0; i < 100; ++i) items += R"({"Tool":{"title":"t","detail":"d","status":"Ok"}},)";
  // Two values where Shell has three. Unlike a missing key, the third position cannot be left out,
  // even though null is allowed there, as the corrected text below shows.
  const std::string bad = R"({"Shell":["c","o"]})";
  const std::string text = R"({"title":"t","created_epoch":7,"items":[)" + items + bad + R"(,{"User":"after"}]})";
  // Both readers have the same signature, so the list holds plain function pointers and the checks
  // run once for each.
  for (auto read : {read_saved_conversation, read_saved_conversation_bytes}) {
    auto r = read(text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "invalid length 2, expected struct variant ChatItem::Shell with 3 elements");
    EXPECT_EQ(r.error().category, kDataErr);
    // At the bad body's closing bracket.
    EXPECT_EQ(r.error().column, text.find(bad) + bad.size() - 1);
  }
  std::string good = text;
  // Only the bad item is exchanged, so the success below shows that nothing else in the text
  // caused the failure.
  good.replace(good.find(bad), bad.size(), R"({"Shell":["c","o",null]})");
  auto ok = read_saved_conversation(good);
  ASSERT_TRUE(ok) << ok.error().text();
  // The hundred tools, the shell and the user item after it.
  EXPECT_EQ(ok->items.size(), 102u);
}

TEST(ConvoRecordReader, NestedRecordsFailTheWholeConversation) {
  // One bad worker or plan: the conversation fails with that record's error.
  std::string workers = R"("worker_panes":[)";
  // Five complete workers come first, so the error has to come from a later element. None gives
  // convo, which has a default.
  for (int i = 0; i < 5; ++i) workers += R"({"pane":1,"name":"n","harness":"h","model":"m","task":"t"},)";
  workers += R"({"pane":1,"harness":"h","model":"m","task":"t"}])";
  auto r = read_saved_conversation(with(workers));
  ASSERT_FALSE(r);
  // The worker's own message comes through unchanged, and no conversation with the five good
  // workers is returned.
  EXPECT_EQ(r.error().message, "missing field `name`");
}

TEST(ConvoRecordReader, UsageDefaultsAndRequiredKeys) {
  // The seven keys a usage record must have. The other nine are left out here and checked for
  // their defaults below.
  const std::string full =
      R"({"tool_calls":1,"model":"m","context_used_pct":0.5,"files_changed":2,"commands_executed":3,)"
      R"("time_to_first_token_ms":4,"total_ms":5})";
  auto u = both<UsageView>(full);
  ASSERT_TRUE(u) << u.error().text();
  // Six unsigned counters added together; the sum is expected to be zero because each of them
  // defaults to zero.
  EXPECT_EQ(u->prompt_tokens + u->completion_tokens + u->cached_tokens + u->legs + u->diff_adds + u->diff_dels, 0u);
  EXPECT_EQ(u->ended_at_epoch, 0u);
  EXPECT_FALSE(u->budget_capped);
  EXPECT_TRUE(u->route_reason.empty());
  EXPECT_EQ(u->context_used_pct, 0.5f);

  auto no_model = both<UsageView>(
      R"({"tool_calls":1,"context_used_pct":0.5,"files_changed":2,"commands_executed":3,"time_to_first_token_ms":4,"total_ms":5})");
  ASSERT_FALSE(no_model);
  // model has no default, unlike route_reason, which is also a string but may be absent.
  EXPECT_EQ(no_model.error().message, "missing field `model`");
  // The array form needs its first 14 values.
  auto short_array = both<UsageView>(R"([0,0,0,0,"",1,"m",0.5,2,0,0,3,4])");
  ASSERT_FALSE(short_array);
  // Thirteen values fill indexes 0 to 12, so the first one missing is total_ms at index 13.
  // Members with a default still need a place when a required one comes after them, as the empty
  // route_reason at index 4 does.
  EXPECT_EQ(short_array.error().message, "invalid length 13, expected struct UsageView with 16 elements");
  // With the fourteenth value present, the last two of the sixteen take their defaults.
  EXPECT_TRUE(both<UsageView>(R"([0,0,0,0,"",1,"m",0.5,2,0,0,3,4,5])"));

  auto worker = both<SavedWorker>(R"([1,"n","h","m","t"])");
  ASSERT_TRUE(worker);
  EXPECT_TRUE(worker->convo.empty());
  // Without the task the fifth position is missing, and that one is required; only convo after it
  // may be left out.
  EXPECT_FALSE(both<SavedWorker>(R"([1,"n","h","m"])"));
}

TEST(ConvoRecordReader, OnlyTheBytesRoadChecksUtf8) {
  // The bytes stand in an ordinary literal between raw ones, because a raw literal would keep \xC3
  // as four characters. 0xC3 opens a two-byte sequence, and 0x28 cannot continue it.
  const std::string bad = R"({"title":"a)" "\xC3\x28" R"(","created_epoch":7,"items":[]})";
  auto b = read_saved_conversation_bytes(bad);
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().category, kSyntaxErr);
  EXPECT_EQ(b.error().message, "invalid unicode code point");
  EXPECT_EQ(b.error().line, 1u);
  // Eleven characters up to the "a", two bad bytes, then the closing quote as the fourteenth: the
  // string is checked once it is complete, and columns count bytes.
  EXPECT_EQ(b.error().column, 14u);  // where the string ends
  // A key is checked too, and so is a key the record does not name.
  auto key = read_saved_conversation_bytes(R"({"x)" "\xFF" R"(":1,"title":"t","created_epoch":7,"items":[]})");
  ASSERT_FALSE(key);
  // The key x is unknown, but its name has to be decoded before it can be matched, so it is
  // checked like any other.
  EXPECT_EQ(key.error().message, "invalid unicode code point");
  // A passed-over value is discarded, so its bytes are not looked at.
  EXPECT_TRUE(read_saved_conversation_bytes(with(R"("x":")" "\xFF\xFE" R"(")")));
  // The text road was handed valid text: it keeps the bytes as they are.
  auto t = read_saved_conversation(bad);
  // Accepted because the caller of the text road vouches for the encoding. A caller with bytes
  // from outside needs the other reader, or they end up in the title as here.
  ASSERT_TRUE(t);
  EXPECT_EQ(t->title, "a\xC3\x28");
}

// Gives balanced brackets: a depth of 3 is [[[]]].
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(ConvoRecordReader, DepthCountsReadLevelsOnly) {
  // 100,000 nested arrays under a key the record does not name are passed over.
  const std::string deep = with(R"("skipped":)" + nested_arrays(100000));
  // A depth limit or a stack frame for each skipped level could fail here, so passing over a value
  // must not depend on how deep it goes.
  EXPECT_TRUE(read_saved_conversation(deep));
  EXPECT_TRUE(read_saved_conversation_bytes(deep));
  // The last five characters are the closing brace and four brackets, so four of the arrays are
  // still open at the end. Skipping still has to track which kind of container it is in to name a
  // list here.
  auto cut = read_saved_conversation(deep.substr(0, deep.size() - 5));
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().message, "EOF while parsing a list");

  // An array where an item belongs is a wrong type, found before any depth could matter.
  auto arrays = read_saved_conversation(R"({"title":"t","created_epoch":7,"items":)" + nested_arrays(200) + "}");
  ASSERT_FALSE(arrays);
  // The first inner array is refused at once, so the message speaks of the wrong type and not of
  // the 200 levels.
  EXPECT_EQ(arrays.error().message, "invalid type: sequence, expected enum ChatItem");
  EXPECT_EQ(arrays.error().category, kDataErr);
}

}  // namespace
}  // namespace drav::agent
