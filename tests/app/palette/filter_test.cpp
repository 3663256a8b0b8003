// The palette's matcher, its ranking of the five kinds and the command registry.
#include "palette/filter.h"

#include <gtest/gtest.h>

#include "app/chrome/window_commands.h"
#include "settings/data_dirs.h"

namespace drav::app {
namespace {

// Turns a path into a Drive entry by cutting the 14 bytes of ".workflow.json" off its file name:
// "/d/ld.workflow.json" gives "ld". The path must have that ending, or the size subtraction goes
// wrong.
agent::DriveObject drive_item(const std::string& path) {
  std::string name = std::filesystem::path(path).filename().string();
  name.resize(name.size() - std::string_view(".workflow.json").size());
  return {path, name, "workflow"};
}
// The label is what a query is matched against, so the letters of "Run prompt: " can be matched
// too.
PalettePrompt prompt_item(const std::string& name) { return {name, "Run prompt: " + name}; }


using Positions = std::vector<std::size_t>;

TEST(FuzzyMatch, WorkedExamples) {
  // A score of nullopt means that the query must not match at all. That differs from 0, which a
  // blank query gets on a text with no positions marked.
  struct Case {
    std::string_view candidate, query;
    std::optional<std::int32_t> score;
    Positions positions;
  };
  // A matched character is worth 17 at the start of the text, 11 after a word break, 9 right after
  // the previous match and 1 elsewhere; then one point goes for every full 12 bytes. "spr" in
  // "Split Pane Right" gives 17 + 9 + 11 - 16 / 12 = 36. Matching takes the leftmost letter, so
  // "pane" starts with the p of "Split": 1 + 1 + 9 + 9 - 1 = 19.
  const Case cases[] = {
      {"Split Pane Right", "spr", 36, {0, 1, 11}},
      {"Split Pane Right", "pane", 19, {1, 7, 8, 9}},
      {"Close Pane", "cp", 28, {0, 6}},
      {"New Terminal Tab", "tab", 12, {4, 10, 15}},
      {"src/main.rs", "main", 38, {4, 5, 6, 7}},
      {"Open Code Review", "review", 55, {10, 11, 12, 13, 14, 15}},
      {"Library", "  LIB  ", 35, {0, 1, 2}},
      {"Split Pane Down", "xyz", std::nullopt, {}},
      // A space inside the query matches only a space.
      {"Split Pane Right", "pane r", 47, {1, 7, 8, 9, 10, 11}},
      {"Split Pane Right", "SPR", 36, {0, 1, 11}},
      {"Split Pane Right", " spr ", 36, {0, 1, 11}},
      // Only ASCII letters fold.
      {"é", "É", std::nullopt, {}},
      {"Éa", "É", 17, {0}},
      // The length penalty: 11 bytes lose nothing, 12 lose one.
      {"abcdefghijk", "a", 17, {0}},
      {"abcdefghijkl", "a", 16, {0}},
      // '.', '\\', ':' and case changes are not word breaks; '-', '_' are.
      {"a.b", "b", 1, {2}},
      {"a\\b", "b", 1, {2}},
      {"a:b", "b", 1, {2}},
      {"aB", "b", 1, {1}},
      {"a-b", "b", 11, {2}},
      {"a_b", "b", 11, {2}},
      // Offsets are bytes; a character before a match counts as one whatever its width.
      {"é-x", "x", 11, {3}},
      // An invalid byte is one character at its own offset.
      {"\xff-x", "x", 11, {2}},
      // Plain ASCII first, then a wider character: matches on both sides keep their offsets,
      // and the run across the change still counts as consecutive.
      {"src/\xc3\xa4/x", "s\xc3\xa4" "x", 17 + 11 + 11, {0, 4, 7}},
      {"ab\xc3\xa4" "c", "b\xc3\xa4" "c", 1 + 9 + 9, {1, 2, 4}},
      {"anything", "   ", 0, {}},
      {"", "a", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.candidate) + " / " + std::string(c.query));
    const auto m = fuzzy_match(c.candidate, c.query);
    // Both sides must agree on whether there is a match before either value is read below.
    ASSERT_EQ(m.has_value(), c.score.has_value());
    if (!m) continue;
    EXPECT_EQ(m->score, *c.score);
    EXPECT_EQ(m->positions, c.positions);
  }
}

TEST(FuzzyMatch, LongPathsArePenalisedPerTwelveBytes) {
  const std::string path(120, 'x');
  // 121 bytes in all: 121 / 12 is 10 in whole numbers, so the score is 7. The penalty has no cap
  // at this length.
  const auto m = fuzzy_match("a" + path, "a");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->score, 17 - 121 / 12);
}

// Works on a bare PaletteState, without a window. names() turns hits into text so that one
// comparison covers both the kind and the order.
class PaletteRank : public ::testing::Test {
 protected:
  static std::vector<std::string> names(const PaletteState& s) {
    std::vector<std::string> out;
    // A hit is only a kind and an index. The kind says which list the index points into: the
    // registry for commands, the state's own lists for the rest. Changing a list makes older hits
    // for it point at the wrong entry.
    for (const auto& h : rank_palette_items(s)) {
      switch (h.kind) {
        case PaletteHitKind::Command: out.emplace_back(palette_registry()[h.index].name); break;
        case PaletteHitKind::Conversation: out.push_back("c:" + s.conversations[h.index].title); break;
        case PaletteHitKind::DriveObject: out.push_back("d:" + s.drive_objects[h.index].name); break;
        case PaletteHitKind::File: out.push_back("f:" + s.files[h.index]); break;
        case PaletteHitKind::Prompt: out.push_back("p:" + s.prompts[h.index].name); break;
      }
    }
    return out;
  }
  static pane::ConversationListEntry convo(std::string title) {
    pane::ConversationListEntry e;
    // The title is also used as the id. It is copied here before the next line moves it away.
    e.id = title;
    e.title = std::move(title);
    return e;
  }
};

TEST_F(PaletteRank, EmptyOrBlankQueryListsTheSuggestedCommandsOnly) {
  PaletteState s;
  s.conversations = {convo("New chat")};
  s.files = {"new.txt"};
  s.drive_objects = {drive_item("/d/new.workflow.json")};
  s.prompts = {prompt_item("new")};
  // In the order of the registry, as nothing is scored when the query is blank.
  const std::vector<std::string> suggested{"New Terminal Tab", "Global Search", "New Agent Chat", "Create a Workflow"};
  // The third query is a tab and an ideographic space (U+3000), so trimming must know Unicode
  // blanks and not just ASCII ones.
  for (const char* q : {"", "   ", "\t\u3000"}) {
    SCOPED_TRACE(q);
    s.query = q;
    EXPECT_EQ(names(s), suggested);
  }
}

TEST_F(PaletteRank, CategoryFilterKeepsOnlyItsCommands) {
  PaletteState s;
  s.conversations = {convo("Export plan")};
  s.files = {"export.txt"};
  // A category belongs to commands, so setting one shuts out the other kinds: "Export plan" and
  // "export.txt" both match "exp" and must still be missing.
  s.category = "agent";
  s.query = "exp";
  EXPECT_EQ(names(s), std::vector<std::string>{"Export Conversation"});
  // With the filter and nothing typed, only suggested commands of that category.
  s.query = "";
  EXPECT_EQ(names(s), std::vector<std::string>{"New Agent Chat"});
  s.category = "workflow";
  s.query = "a";
  EXPECT_EQ(names(s), std::vector<std::string>{"Create a Workflow"});
}

TEST_F(PaletteRank, EachListKeepsItsSixBest) {
  PaletteState s;
  // "q" first scores 17 - len/12: the shorter the better; list order is the reverse.
  for (int i = 9; i >= 0; --i) s.files.push_back("q" + std::string(std::size_t(12 * i), 'z'));
  s.query = "q";
  const auto hits = rank_palette_items(s);
  ASSERT_EQ(hits.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(hits[i].kind, PaletteHitKind::File);
    // Best first means counting down from index 9, so the ranking has to reverse the list.
    EXPECT_EQ(hits[i].index, 9 - i);
  }
}

TEST_F(PaletteRank, EqualScoresOrderCommandsConversationsDriveAndPromptsThenFiles) {
  PaletteState s;
  // Every candidate starts with "Library"-like text of under 12 bytes, so "l" scores 17 each.
  s.files = {"lf"};
  s.prompts = {prompt_item("x")};  // "Run prompt: x" does not start with l: it scores lower
  s.drive_objects = {drive_item("/d/ld.workflow.json")};
  s.conversations = {convo("lc")};
  s.query = "l";
  const auto got = names(s);
  // Other commands contain an "l" as well and follow with lower scores, so just the first four are
  // compared.
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 4),
            (std::vector<std::string>{"Library", "c:lc", "d:ld", "f:lf"}));
  // A Drive object and a prompt of equal score keep their order: Drive object first.
  PaletteState t;
  // The name equals the prompt's whole label, which gives both the same score and leaves the order
  // to the tie rule.
  t.drive_objects = {drive_item("/d/Run prompt: zz.workflow.json")};
  t.prompts = {prompt_item("zz")};
  t.query = "zz";
  EXPECT_EQ(names(t), (std::vector<std::string>{"d:Run prompt: zz", "p:zz"}));
}

TEST_F(PaletteRank, ThePermissionsEntryIsNeverFound) {
  PaletteState s;
  // The state has no conversations, files, Drive objects or prompts, so each hit is a command and
  // its index may be looked up in the registry.
  for (const char* q : {"macos", "permissions setup", "m", ""}) {
    s.query = q;
    for (const auto& h : rank_palette_items(s))
      EXPECT_NE(palette_registry()[h.index].command, kPermissionsCommandCode) << q;
  }
  // That entry is the only one in "help", so this category must come out empty with and without a
  // query.
  s.category = "help";
  s.query = "";
  EXPECT_TRUE(rank_palette_items(s).empty());
  s.query = "macos";
  EXPECT_TRUE(rank_palette_items(s).empty());
}

TEST_F(PaletteRank, HitsResolveToTheirActions) {
  PaletteState s;
  s.conversations = {convo("abc")};
  s.conversations[0].file = "/c/abc.json";
  s.drive_objects = {drive_item("/d/w.workflow.json")};
  s.files = {"src/main.cpp"};
  s.prompts = {prompt_item("plan")};
  // Registry index 8 is "Global Search", whose code is 7.
  EXPECT_EQ(std::get<PaletteCommandPick>(resolve_palette_hit(s, {PaletteHitKind::Command, 8})).number, 7u);
  EXPECT_EQ(std::get<PaletteConversationPick>(resolve_palette_hit(s, {PaletteHitKind::Conversation, 0})).file,
            "/c/abc.json");
  EXPECT_EQ(std::get<PaletteDrivePick>(resolve_palette_hit(s, {PaletteHitKind::DriveObject, 0})).path,
            "/d/w.workflow.json");
  EXPECT_EQ(std::get<PaletteFilePick>(resolve_palette_hit(s, {PaletteHitKind::File, 0})).path, "src/main.cpp");
  EXPECT_EQ(std::get<PaletteSlashPick>(resolve_palette_hit(s, {PaletteHitKind::Prompt, 0})).name, "plan");
  // Without a stored file the path is made from the id, here "abc", in the account's conversation
  // folder.
  s.conversations[0].file.clear();
  EXPECT_EQ(std::get<PaletteConversationPick>(resolve_palette_hit(s, {PaletteHitKind::Conversation, 0})).file,
            settings::account_conversations_dir() / "abc.json");
}

TEST_F(PaletteRank, CountChipsAndKeySteps) {
  PaletteState s;
  s.conversations = {convo("a"), convo("b")};
  s.files = {"f1", "f2", "f3"};
  s.drive_objects = {drive_item("/d/w.workflow.json")};
  s.prompts = {prompt_item("p")};
  // Nothing typed means no count. A query of blanks is treated the same way.
  EXPECT_EQ(palette_count_text(s, 4), std::nullopt);
  s.query = "   ";
  EXPECT_EQ(palette_count_text(s, 4), std::nullopt);
  s.query = "zzz";
  // 21 commands that can be found (22 in the registry less the permissions entry), 2
  // conversations, 3 files, 1 Drive object and 1 prompt make 28.
  EXPECT_EQ(palette_count_text(s, 0), "0 of 28");
  // The agent chip, then "exp": only "Export Conversation" (34); the active chip clicked again clears it.
  s.query = "exp";
  click_palette_chip(s, "agent");
  // 14 is the position of "Export Conversation" in the registry, not its command code, which is
  // 17.
  ASSERT_EQ(rank_palette_items(s), (std::vector<PaletteHit>{{PaletteHitKind::Command, 14}}));
  // 17 + 9 + 9 for the first three letters, less 19 / 12 = 1 for the length.
  EXPECT_EQ(fuzzy_match("Export Conversation", "exp")->score, 34);
  s.query.clear();
  click_palette_chip(s, "agent");
  EXPECT_FALSE(s.category);
  EXPECT_EQ(rank_palette_items(s).size(), 4u);
  std::vector<std::string_view> chips;
  for (const auto& c : palette_chips()) chips.push_back(c.category);
  EXPECT_EQ(chips, (std::vector<std::string_view>{"pane", "session", "tools", "agent", "workflow"}));
  struct Step {
    std::size_t from, hits;
    bool up, down;
    std::size_t to;
  };
  // The selection stops at both ends. An index past the end, as after the list got shorter, drops
  // to the last row: 7 of 3 becomes 2. With no hits the result is 0.
  for (const Step& c : {Step{0, 5, true, false, 0}, Step{4, 5, false, true, 4}, Step{2, 5, true, false, 1},
                        Step{2, 5, false, true, 3}, Step{7, 3, false, false, 2}, Step{3, 0, false, true, 0}}) {
    SCOPED_TRACE(c.from);
    EXPECT_EQ(palette_key_step(c.from, c.hits, c.up, c.down), c.to);
  }
}

// palette_hits keeps its last answer in the state and may narrow it, while rank_palette_items
// starts afresh. Whatever the path of queries, the two must agree.
TEST_F(PaletteRank, CachedHitsEqualTheLiteralRanking) {
  PaletteState s;
  s.conversations = {convo("Split the parser"), convo("Plan the release")};
  s.drive_objects = {drive_item("/d/spring clean.workflow.json")};
  s.prompts = {prompt_item("split")};
  // Forty similar paths are far more than the six that are shown, so narrowing must build on every
  // file that matched and not just on the visible ones.
  for (int i = 0; i < 40; ++i) s.files.push_back("src/s" + std::to_string(i) + "/part_" + std::to_string(i % 7) + ".cpp");
  struct Step {
    const char* query;
    std::optional<std::string> category;
    bool replace_files;
  };
  // The order of the steps matters: the query grows, repeats, gains blanks, shrinks, changes case
  // and turns empty. Then the category changes, and the files are swapped under an unchanged
  // query.
  const Step steps[] = {
      {"s", {}, false},    {"sp", {}, false},     {"spl", {}, false},  {"spl", {}, false}, {" spl ", {}, false},
      {"sp", {}, false},   {"SP", {}, false},     {"spa", {}, false},  {"", {}, false},    {"p", "pane", false},
      {"pa", "pane", false}, {"pa", {}, false}, {"part_3", {}, false}, {"part_3", {}, true}, {"part_35", {}, false},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.query);
    s.query = st.query;
    s.category = st.category;
    if (st.replace_files) {
      s.files = {"part_3.txt", "docs/part_35.md"};
      // Whoever changes a source must raise the generation. The query is still "part_3", so
      // without this the old hits, with indices into the old list, would be returned.
      ++s.generation;
    }
    EXPECT_EQ(palette_hits(s), rank_palette_items(s));
  }
}

TEST_F(PaletteRank, ALongerQueryLooksOnlyAtTheFilesThatMatchedBefore) {
  PaletteState s;
  s.files = {"q1", "x"};
  s.query = "q";
  // This first call records that file 0 alone matched "q".
  ASSERT_EQ(palette_hits(s).size(), 1u);
  // Changed without a new generation: the narrowed ranking never looks at it again.
  s.files[1] = "qz";
  // "qz" extends "q", and a file that failed the shorter query cannot match the longer one. So
  // just "q1" is tried, and it has no z.
  s.query = "qz";
  EXPECT_TRUE(palette_hits(s).empty());
  // The full ranking does see the changed file, which shows that the empty result above comes from
  // narrowing.
  EXPECT_EQ(rank_palette_items(s), (std::vector<PaletteHit>{{PaletteHitKind::File, 1}}));
  // A query that does not extend the last one ranks all files again.
  s.query = "z";
  EXPECT_EQ(palette_hits(s), (std::vector<PaletteHit>{{PaletteHitKind::File, 1}}));
}

TEST(PaletteRegistry, IndexCodeAndRowsMatchBothTables) {
  struct Row {
    std::string_view name, category;
    std::vector<std::string_view> keys;
    std::uint8_t code;
    bool suggested;
  };
  // The position matters as much as the content, since command hits carry it. The code is a
  // separate number: "Toggle Vertical Tabs" is at index 6 with code 8. A row added in the middle
  // shifts the later indices, including the 8 and 14 used in the tests above.
  const Row want[] = {
      {"Split Pane Right", "pane", {"⌃", "⇧", "D"}, 0, false},
      {"Split Pane Down", "pane", {"⌃", "⇧", "E"}, 1, false},
      {"Close Pane", "pane", {"⌃", "⇧", "W"}, 2, false},
      {"New Terminal Tab", "session", {"⌃", "⇧", "T"}, 3, true},
      {"Next Tab", "session", {"⌃", "Pagedown"}, 4, false},
      {"Previous Tab", "session", {"⌃", "Pageup"}, 5, false},
      {"Toggle Vertical Tabs", "session", {"⌃", "⇧", "B"}, 8, false},
      {"Toggle Tools Panel", "tools", {"⌃", "⇧", "\\"}, 6, false},
      {"Global Search", "tools", {"⌃", "⇧", "F"}, 7, true},
      {"Open Code Review", "agent", {"⌃", "⇧", "="}, 9, false},
      {"Attach Last Command Output", "agent", {"⌃", "↑"}, 11, false},
      {"Agent Runs Dashboard", "agent", {"⌃", "⇧", "M"}, 10, false},
      {"Continue Last Conversation", "agent", {}, 12, false},
      {"Open Conversation", "agent", {"⌃", "⇧", "Y"}, 13, false},
      {"Export Conversation", "agent", {}, 17, false},
      {"Continue on My Phone", "agent", {}, 18, false},
      {"Connectors", "tools", {}, 19, false},
      {"Library", "tools", {}, 20, false},
      {"Signed-Out Conversations", "agent", {}, 21, false},
      {"New Agent Chat", "agent", {}, 14, true},
      {"Create a Workflow", "workflow", {}, 15, true},
      {"macOS permissions setup", "help", {}, 16, false},
  };
  const auto reg = palette_registry();
  // Guards the loop, which reads want with the registry's size as its limit.
  ASSERT_EQ(reg.size(), std::size(want));
  for (std::size_t i = 0; i < reg.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reg[i].name, want[i].name);
    EXPECT_EQ(reg[i].category, want[i].category);
    EXPECT_EQ(reg[i].keys, want[i].keys);
    EXPECT_EQ(reg[i].command, want[i].code);
    EXPECT_EQ(reg[i].suggested, want[i].suggested);
  }
}

}  // namespace
}  // namespace drav::app
