/*
 * Feeds JSON text to read_chat_item and read_chat_item_bytes and holds the outcome against tables
 * of expected errors and expected items. Refused inputs pass through expect_fails; accepted ones
 * pass through item, which also requires both readers to return equal values. The remaining tests
 * cover what a table row can't show: invalid UTF-8 given to the byte reader, an exact line and
 * column, one bad element in a long list, and a write followed by a read. The tests share no state
 * and need no order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/convo/chat_item.h"
#include "drav/core/json/record.h"

namespace drav::agent {
namespace {

using json::Category;

// One refused input, run through both readers, so its text has to be valid UTF-8. The same text
// labels a failure and bounds the reported column.
struct Bad {
  const char* text;
  // Compared whole, so a row spells out everything, down to the full list of expected names.
  std::string message;  // without the position
  // Rows use Data or Syntax and not Eof, because expect_fails folds Eof into Syntax before it
  // compares.
  Category category;
};

void expect_fails(const Bad& c, const json::ReadResult<ChatItem>& r) {
  // ASSERT returns from this helper alone, so the calling loop goes on with the next row. It also
  // keeps the lines below from asking a successful result for its error.
  ASSERT_FALSE(r) << c.text;
  EXPECT_EQ(r.error().message, c.message) << c.text;
  // Eof is the syntax class of input that ends early.
  const Category got = r.error().category == Category::Eof ? Category::Syntax : r.error().category;
  // The Tool row that lacks its final brace is listed as Syntax, and passes whether the reader
  // calls it Eof or Syntax.
  EXPECT_EQ(got, c.category) << c.text << ": " << r.error().message;
  // Lines and columns count from one, so a zero would mean an error that carries no position.
  EXPECT_GE(r.error().line, 1u) << c.text;
  EXPECT_GE(r.error().column, 1u) << c.text;
  // The bound is inclusive: an input that ends too early may be reported at its last byte, but not
  // beyond it.
  EXPECT_LE(r.error().column, std::string_view(c.text).size()) << c.text;
}

constexpr auto D = Category::Data;
// An array with too many elements belongs here too, although it is well-formed JSON: Shell takes
// three, so ["c","o",null,1] gives "trailing characters" and not an invalid length.
constexpr auto S = Category::Syntax;

TEST(ChatItemReader, FailuresWithTheirMessageAndClass) {
  // The array form is stricter than the object form. Shell may omit the key exit, yet ["c","o"]
  // fails with length 2, since null must hold the place. Assistant fails with 3 and 4 elements
  // because usage and feedback both need a place, while think_secs may be left off. The count in
  // the message is the full number of keys, not the smallest accepted length: Approval says 5 but
  // reads with 3. Key names match by case, so Title is skipped as unknown and title is still
  // missing.
  const std::vector<Bad> cases = {
      // Missing keys, first in table order.
      {R"({"Tool":{}})", "missing field `title`", D},
      {R"({"Tool":{"detail":"d","status":"Ok"}})", "missing field `title`", D},
      {R"({"Tool":{"Title":"t","detail":"d","status":"Ok"}})", "missing field `title`", D},
      {R"({"Diff":{"path":"p","adds":1,"lines":[]}})", "missing field `dels`", D},
      {R"({"WorkerNote":{"name":"n","detail":"d"}})", "missing field `kind`", D},
      {R"({"Images":{}})", "missing field `thumbs`", D},
      {R"({"Assistant":{"text":"a"}})", "missing field `done`", D},
      // Repeats, also after a null and with equal values.
      {R"({"Tool":{"title":"t","detail":"d","status":"Ok","card":null,"card":"x"}})", "duplicate field `card`", D},
      {R"({"Summary":{"text":"s","text":"s"}})", "duplicate field `text`", D},
      // Null only where a value is optional.
      {R"({"Tool":{"title":"t","detail":"d","status":"Ok","output":null}})", "invalid type: null, expected a string", D},
      {R"({"Assistant":{"text":"a","done":null}})", "invalid type: null, expected a boolean", D},
      {R"({"Audio":{"path":"p","seconds_est":null}})", "invalid type: null, expected f32", D},
      {R"({"Question":{"question":"q","options":null}})", "invalid type: null, expected a sequence", D},
      {R"({"Tasks":{"items":{}}})", "invalid type: map, expected a sequence", D},
      // Wrong body types.
      {R"({"Summary":"x"})", "invalid type: string \"x\", expected struct variant ChatItem::Summary", D},
      {R"({"Tool":true})", "invalid type: boolean `true`, expected struct variant ChatItem::Tool", D},
      {R"({"Pdf":12})", "invalid type: integer `12`, expected struct variant ChatItem::Pdf", D},
      {R"({"Audio":null})", "invalid type: null, expected struct variant ChatItem::Audio", D},
      {R"("Tool")", "invalid type: unit variant, expected struct variant", D},
      {R"({"Tool":@})", "expected value", S},
      // Array forms.
      {R"({"Shell":["c","o"]})", "invalid length 2, expected struct variant ChatItem::Shell with 3 elements", D},
      {R"({"Shell":["c","o",null,1]})", "trailing characters", S},
      {R"({"Approval":["c","k"]})", "invalid length 2, expected struct variant ChatItem::Approval with 5 elements", D},
      {R"({"Assistant":["t","",true]})",
       "invalid length 3, expected struct variant ChatItem::Assistant with 6 elements", D},
      {R"({"Assistant":["t","",true,null]})",
       "invalid length 4, expected struct variant ChatItem::Assistant with 6 elements", D},
      {R"({"Images":[]})", "invalid length 0, expected struct variant ChatItem::Images with 1 element", D},
      {R"({"Summary":[]})", "invalid length 0, expected struct variant ChatItem::Summary with 1 element", D},
      {R"({"WorkerNote":["n","started"]})",
       "invalid length 2, expected struct variant ChatItem::WorkerNote with 3 elements", D},
      {R"({"Diff":["p",1,2]})", "invalid length 3, expected struct variant ChatItem::Diff with 4 elements", D},
      {R"({"Tool":["t","d","Ok","",null,1]})", "trailing characters", S},
      {R"({"Summary":["a","b"]})", "trailing characters", S},
      // Pairs.
      {R"({"Images":{"thumbs":[{"a":"b"}]}})", "invalid type: map, expected tuple struct ImageThumb", D},
      {R"({"Images":{"thumbs":[["a"]]}})", "invalid length 1, expected tuple struct ImageThumb with 2 elements", D},
      {R"({"Images":{"thumbs":[["a","b","c"]]}})", "trailing characters", S},
      {R"({"Tasks":{"items":[[256,"x"]]}})", "invalid value: integer `256`, expected u8", D},
      {R"({"Tasks":{"items":[[1,"x",2]]}})", "trailing characters", S},
      {R"({"Tasks":{"items":[["1","x"]]}})", "invalid type: string \"1\", expected u8", D},
      {R"({"Diff":{"path":"p","adds":0,"dels":0,"lines":[[-129,"x"]]}})", "invalid value: integer `-129`, expected i8", D},
      {R"({"Diff":{"path":"p","adds":0,"dels":0,"lines":[[1]]}})",
       "invalid length 1, expected tuple struct DiffLine with 2 elements", D},
      // Integer forms.
      {R"({"Diff":{"path":"p","adds":-1,"dels":0,"lines":[]}})", "invalid value: integer `-1`, expected u32", D},
      {R"({"Diff":{"path":"p","adds":1.0,"dels":0,"lines":[]}})", "invalid type: floating point `1.0`, expected u32", D},
      {R"({"Diff":{"path":"p","adds":1e0,"dels":0,"lines":[]}})", "invalid type: floating point `1.0`, expected u32", D},
      {R"({"Diff":{"path":"p","adds":4294967296,"dels":0,"lines":[]}})",
       "invalid value: integer `4294967296`, expected u32", D},
      {R"({"Shell":{"command":"c","output":"o","exit":2147483648}})",
       "invalid value: integer `2147483648`, expected i32", D},
      {R"({"Shell":{"command":"c","output":"o","exit":-2147483649}})",
       "invalid value: integer `-2147483649`, expected i32", D},
      {R"({"Audio":{"path":"p","chars":-1}})", "invalid value: integer `-1`, expected u64", D},
      // Names.
      {R"({"Tool":{"title":"t","detail":"d","status":"ok"}})",
       "unknown variant `ok`, expected one of `Running`, `Ok`, `Failed`, `Denied`", D},
      {R"({"WorkerNote":{"name":"n","kind":"Started","detail":"d"}})",
       "unknown variant `Started`, expected one of `started`, `working`, `complete`, `blocked`, `resumed`, `failed`", D},
      {R"({"Tool":{"title":"t","detail":"d","status":{"Ok":1}}})", "invalid type: integer `1`, expected unit", D},
      // Malformed text anywhere, also under a skipped key.
      {R"({"Tool":{"title":"t","detail":"d","status":"Ok","x":[1,}})", "expected value", S},
      {R"({"Tasks":{"items":[[1,"a"],]}})", "trailing comma", S},
      {R"({"Tool":{"title":"t","detail":"d","status":"Ok"})", "EOF while parsing an object", S},
      {R"({"Tool":{"title":"t","detail":"d","status":"Ok"}} x)", "trailing characters", S},
  };
  for (const auto& c : cases) {
    // Both readers must give the same message and class for a row, so a change to one of them
    // alone shows up here.
    expect_fails(c, read_chat_item(c.text));
    expect_fails(c, read_chat_item_bytes(c.text));
  }
}

// Returns a value, which rules out ASSERT inside it; the checks are EXPECTs and the code after
// them has to cope with a failed read.
ChatItem item(const char* text) {
  auto r = read_chat_item(text);
  EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().text());
  auto b = read_chat_item_bytes(text);
  EXPECT_TRUE(b) << text;
  // Either result may hold an error at this point, and only two successful ones can be
  // dereferenced and compared.
  if (r && b) {
    EXPECT_EQ(*r, *b) << text;
  }
  return r ? *r : ChatItem::notice("unread");
}

TEST(ChatItemReader, DefaultsAndAcceptedFormsTable) {
  struct Good {
    const char* text;
    ChatItem want;
  };
  using chat::Approval, chat::Assistant, chat::Audio, chat::Diff, chat::Images, chat::Pdf, chat::Question, chat::Shell,
      chat::Summary, chat::Tasks, chat::Tool, chat::WorkerNote;
  // A missing key and an empty value differ: Approval without kind reads as "command", while
  // "kind":"" stays empty. An unknown key may occur twice, as extra does, though a known key may
  // not. A unit name may also be written as an object with null, so {"Ok":null} equals "Ok". The
  // number rows sit on the edges of their types, such as 255 for a task state and -128 and 127 for
  // a diff line.
  const std::vector<Good> cases = {
      {R"({"Tool":{"title":"t","detail":"d","status":"Ok"}})", ChatItem(Tool{"t", "d", ToolStatus::Ok, "", {}})},
      {R"({"Tool":{"title":"t","detail":"d","status":"Ok","card":null}})", ChatItem(Tool{"t", "d", ToolStatus::Ok, "", {}})},
      {R"({"Tool":{"status":{"Ok":null},"detail":"d","title":"t","extra":{"a":[1,{"b":null}]},"extra":2}})",
       ChatItem(Tool{"t", "d", ToolStatus::Ok, "", {}})},
      {R"({"Tool":["t","d","Denied"]})", ChatItem(Tool{"t", "d", ToolStatus::Denied, "", {}})},
      {R"({"Tool":["t","d","Failed","out","card"]})", ChatItem(Tool{"t", "d", ToolStatus::Failed, "out", "card"})},
      {R"({"Images":{"thumbs":[]}})", ChatItem(Images{})},
      {R"({"Images":[[["image/png","AA=="]]]})", ChatItem(Images{{{"image/png", "AA=="}}})},
      {R"({"Tasks":{"items":[]}})", ChatItem(Tasks{})},
      {R"({"Tasks":{"items":[[255,"x"],[7,"y"]]}})", ChatItem(Tasks{{{255, "x"}, {7, "y"}}})},
      {R"({"Diff":{"path":"p","adds":4294967295,"dels":0,"lines":[[-128,"a"],[127,"b"]]}})",
       ChatItem(Diff{"p", 4294967295u, 0, {{-128, "a"}, {127, "b"}}})},
      {R"({"Diff":{"path":"p","adds":0,"dels":0,"lines":[]}})", ChatItem(Diff{"p", 0, 0, {}})},
      {R"({"Approval":{"command":"c"}})", ChatItem(Approval{"c", "command", {}, {}})},
      {R"({"Approval":{"command":"c","kind":""}})", ChatItem(Approval{"c", "", {}, {}})},
      {R"({"Approval":["c","edit",null]})", ChatItem(Approval{"c", "edit", {}, {}})},
      {R"({"Approval":["c","edit",true,"late"]})", ChatItem(Approval{"c", "edit", true, "late"})},
      {R"({"Shell":["c","o",null]})", ChatItem(Shell{"c", "o", {}})},
      {R"({"Shell":{"command":"c","output":"o"}})", ChatItem(Shell{"c", "o", {}})},
      {R"({"Shell":{"command":"c","output":"o","exit":-2147483648}})", ChatItem(Shell{"c", "o", INT32_MIN})},
      {R"({"Question":["q"]})", ChatItem(Question{"q", {}, {}, {}})},
      {R"({"Question":{"question":"q","options":["a","b"],"answer":null,"abandoned":"gone"}})",
       ChatItem(Question{"q", {"a", "b"}, {}, "gone"})},
      {R"({"Pdf":["p"]})", ChatItem(Pdf{"p", "", "", ""})},
      {R"({"Audio":["p"]})", ChatItem(Audio{"p", "", "", 0, 0, 0.0f})},
      {R"({"Audio":{"path":"p","chars":18446744073709551615,"seconds_est":2.5e0}})",
       ChatItem(Audio{"p", "", "", UINT64_MAX, 0, 2.5f})},
      {R"({"WorkerNote":{"name":"n","kind":{"blocked":null},"detail":"d"}})",
       ChatItem(WorkerNote{"n", WorkerNoteKind::Blocked, "d"})},
      {R"({"Summary":["s"]})", ChatItem(Summary{"s"})},
      {R"({"Assistant":{"text":"a","done":true}})", ChatItem(Assistant{"a", "", true, {}, {}, 0.0f})},
      {R"({"Assistant":{"text":"a","done":false,"think_secs":3}})", ChatItem(Assistant{"a", "", false, {}, {}, 3.0f})},
      {R"({"Assistant":["a","th",true,null,false]})", ChatItem(Assistant{"a", "th", true, {}, false, 0.0f})},
      {R"({"User":"hi"})", ChatItem::user("hi")},
      {R"({"Notice":"n"})", ChatItem::notice("n")},
  };
  for (const auto& c : cases) EXPECT_EQ(item(c.text), c.want) << c.text;
  // The kinds stand apart even where the bodies are equal.
  EXPECT_TRUE(item(R"({"User":"x"})").is_user());
  EXPECT_TRUE(item(R"({"Notice":"x"})").is_notice());
}

TEST(ChatItemReader, ByteRoadChecksUtf8InStringsAndKeys) {
  // The byte is joined on as an ordinary literal, because a raw string would keep \xff as four
  // plain characters.
  const std::string bad_value = std::string(R"({"Summary":{"text":"a)") + "\xff" + R"("}})";
  // 0xc3 opens a two-byte sequence, and the quote after it can't continue one. The damaged key
  // matches no key of Summary, so this also shows that a key whose value would be skipped is still
  // checked.
  const std::string bad_key = std::string(R"({"Summary":{"te)") + "\xc3" + R"(":1,"text":"a"}})";
  for (const auto& text : {bad_value, bad_key}) {
    auto r = read_chat_item_bytes(text);
    ASSERT_FALSE(r);
    // Compared without folding: bad UTF-8 has to be Syntax itself, neither Data nor Eof.
    EXPECT_EQ(r.error().category, Category::Syntax);
    EXPECT_EQ(r.error().message, "invalid unicode code point");
  }
}

TEST(ChatItemReader, PositionsAreLineAndColumnFromOne) {
  // The escapes make real line breaks. On the third line two spaces fill columns 1 and 2, "adds"
  // with its quotes 3 to 8, the colon 9 and a space 10, which puts the minus sign at 11.
  const char* text = "{\"Diff\": {\n  \"path\": \"p\",\n  \"adds\": -1, \"dels\": 0, \"lines\": []}}";
  auto r = read_chat_item(text);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().line, 3u);
  EXPECT_EQ(r.error().column, 11u);  // the first character of -1
  // text() is the message with the position added, whereas message has none; that is why the
  // failure table can compare message without working out columns.
  EXPECT_EQ(r.error().text(), "invalid value: integer `-1`, expected u32 at line 3 column 11");
}

TEST(ChatItemReader, OneBadItemFailsTheWholeList) {
  std::string text = "[";
  // Each element brings its own comma, so the Tool item can follow directly.
  for (int i = 0; i < 100; ++i) text += R"({"Notice":"ok"},)";
  // The Tool item lacks status, and a good item stands after it: the reader may neither drop the
  // bad element nor return the hundred items read before it.
  text += R"({"Tool":{"title":"t","detail":"d"}},{"Notice":"after"}])";
  auto r = json::from_json<std::vector<ChatItem>>(text);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "missing field `status`");
  EXPECT_EQ(r.error().category, Category::Data);
  // Replaces the 12 characters of "detail":"d", which occur once in the text, and so adds the
  // missing status. Nothing else changes, which ties the earlier failure to that key alone.
  text.replace(text.find(R"("detail":"d")"), 12, R"("detail":"d","status":"Ok")");
  auto ok = json::from_json<std::vector<ChatItem>>(text);
  ASSERT_TRUE(ok) << ok.error().text();
  // 100 notices, the repaired Tool and the closing notice make 102.
  EXPECT_EQ(ok->size(), 102u);
}

// What the writer puts down reads back equal, defaults included.
TEST(ChatItemReader, WrittenItemsReadBackEqual) {
  // Chosen where a value is easily mistaken for an absent one. An empty kind must be written out,
  // or it would come back as "command", and a decided of false must not turn into unset.
  const std::vector<ChatItem> items = {
      ChatItem(chat::Approval{"rm -rf x", "danger", std::nullopt, std::nullopt}),
      ChatItem(chat::Approval{"c", "", false, "late"}),
      ChatItem(chat::Question{"q", {"a"}, std::string("a"), std::nullopt}),
      ChatItem(chat::Tool{"t", "d", ToolStatus::Running, "", std::nullopt}),
      ChatItem(chat::Tasks{{{9, "nine"}}}),
  };
  for (const auto& it : items) {
    std::string out;
    write_chat_items(it, out);
    // item sends the written text through both readers, so each of them has to restore the value.
    EXPECT_EQ(item(out.c_str()), it) << out;
  }
}

}  // namespace
}  // namespace drav::agent
