/*
 * Checks that the fixed word sets read, write and refuse alike, whether from JSON text or from a
 * parsed value. One template does the work for every set: it takes the words in enumerator order
 * and ties each word to its position, its written form and the refusal text. The two tag sets are
 * kept as constants because the tests of the "ev" reader use them again. That reader is tested
 * apart, since it takes a whole event object and words its errors differently. Lists and optional
 * words come last.
 */
#include "agent/relay_client/wire/records/word_sets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/agent/relay_client/wire/records/record_checks.h"
#include "drav/core/json/value.h"

namespace {

using namespace drav;
using namespace drav::relay;

// Builds the ending of a refusal, whose form depends on the number of words: `a` for one, `a` or
// `b` for two, and "one of `a`, `b`, `c`" from three on. The list must not be empty, as an empty
// one would yield a bare "one of ".
std::string expected_list(const std::vector<std::string>& words) {
  auto q = [](const std::string& w) { return "`" + w + "`"; };
  if (words.size() == 1) return q(words[0]);
  if (words.size() == 2) return q(words[0]) + " or " + q(words[1]);
  std::string s = "one of ";
  for (std::size_t i = 0; i < words.size(); ++i) s += (i ? ", " : "") + q(words[i]);
  return s;
}

// Every word reads to its position and writes back; a few near misses are refused with the
// set's whole list in declaration order.
template <class E>
void check_set(const std::vector<std::string>& words) {
  // The first word names the set in failure output, so the list needs at least one word. A failed
  // ASSERT below leaves this function only; the calling test goes on to its next set.
  SCOPED_TRACE(words[0]);
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string quoted = "\"" + words[i] + "\"";
    auto t = json::from_json<E>(quoted);
    ASSERT_TRUE(t.has_value()) << quoted;
    // Ties the word to its enumerator: with "ok", "failed", "denied", the word "denied" must read
    // as the enumerator of value 2. Reordering either side breaks this.
    EXPECT_EQ(static_cast<std::size_t>(*t), i);
    EXPECT_EQ(json::to_json(*t), quoted);
    // The same word through a parsed value, which is a separate reading path and must give the
    // same enumerator.
    auto v = json::from_json_value<E>(*json::parse_value(quoted));
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, *t);
  }
  const std::string& w = words.back();
  std::string capital = w;
  // Works for a lowercase ASCII first letter, which the last word of each set has: 'd' minus 'a'
  // plus 'A' is 'D'.
  capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
  // For "denied" the misses are "Denied", " denied", "denie" and "denied ", so matching neither
  // folds case, trims spaces nor accepts a prefix. The last word of a set must not become another
  // of its words when its final letter is cut off.
  for (const std::string& miss : {capital, " " + w, w.substr(0, w.size() - 1), w + " "}) {
    std::string want = "unknown variant `" + miss + "`, expected " + expected_list(words);
    EXPECT_EQ(drav::test::text_error<E>("\"" + miss + "\""), want);
    auto v = json::from_json_value<E>(*json::parse_value("\"" + miss + "\""));
    ASSERT_FALSE(v.has_value());
    EXPECT_EQ(v.error().text(), want);
  }
  // Positions are never taken for words.
  EXPECT_EQ(drav::test::text_error<E>("0"), "invalid type: integer `0`, expected string or map");
  EXPECT_EQ(drav::test::text_error<E>("null"), "invalid type: null, expected string or map");
}

// Each list is the complete set in enumerator order. A word missing from a list is noticed too,
// because the refusals name the whole set.
TEST(WordSets, FieldSets) {
  check_set<ToolOutcome>({"ok", "failed", "denied"});
  check_set<MsgSource>({"user", "harness_projection"});
  check_set<Modality>({"text", "image", "document"});
  check_set<StreamPart>({"text", "reasoning"});
  check_set<BillingSubject>({"metered", "byok", "admin", "auth_off"});
  check_set<ApprovalKind>({"command", "background_command", "edit", "mcp_call", "spawn"});
  check_set<WorkerHarness>({"drav_agent", "claude_cli", "codex_cli", "shell"});
  check_set<ApproveScope>({"once", "conversation"});
  check_set<DowngradeKind>({"unverified", "fabricated", "promised", "unconfirmed", "words_only", "unviewed"});
  check_set<OverBudgetKind>({"silence", "thinking"});
  check_set<AttemptScope>({"step", "turn"});
  check_set<ApprovalDecision>({"allowed_once", "rejected", "cancelled", "unavailable"});
}

const std::vector<std::string> kStatusWords = {
    "router", "meta", "billing", "memory_recalled", "memory_saved", "plan_mode", "calibration",
    "notice", "refusal", "steered", "compacted", "tools_size", "leak_refused"};

// Positions count here as well: `turn_start` is 0 and `tool_progress` is 33.
const std::vector<std::string> kEvWords = {
    "turn_start", "step_start", "user_message", "system_message", "assistant_message",
    "tool_result", "fs_observed", "turn_end", "wall_note_written", "notice",
    "completion_downgraded", "completion_cap_exhausted", "empty_answer", "leg_note",
    "thinking_over_budget", "request_attempt", "turn_cost", "compaction_start", "prune",
    "compaction_summary", "compaction_end", "spill", "settled", "todo", "goal", "ask_ended",
    "memory_obligation", "memory_outcome", "job_settled", "approval_asked", "approval_decided",
    "subagent_dispatch", "subagent_state", "tool_progress"};

TEST(WordSets, TagWords) {
  // The sizes are pinned so that a word dropped from a constant is reported as a wrong count
  // before the longer comparisons run.
  ASSERT_EQ(kStatusWords.size(), 13u);
  ASSERT_EQ(kEvWords.size(), 34u);
  check_set<StatusWord>(kStatusWords);
  check_set<EvWord>(kEvWords);
  EXPECT_EQ(*json::from_json<StatusWord>(R"("plan_mode")"), StatusWord::PlanMode);
  EXPECT_EQ(drav::test::text_error<StatusWord>(R"("planmode")"),
            "unknown variant `planmode`, expected " + expected_list(kStatusWords));
}

// The reader picks the `ev` key out of an event wherever it stands and leaves the other fields
// unchecked: `settled` passes here with an incomplete payload.
TEST(WordSets, EvReaderTakesOnlyStrings) {
  // An empty `want` marks a case that must fail with exactly `error`; otherwise `error` is unused.
  // The 33 in one case is the position of `tool_progress`, and it is still refused because a
  // number is not a word.
  struct Case {
    const char* event;
    std::optional<EvWord> want;
    std::string error;
  } cases[] = {
      {R"({"ev":"tool_progress","id":"x","pct":5})", EvWord::ToolProgress, ""},
      {R"({"seq":1,"ev":"turn_start"})", EvWord::TurnStart, ""},
      {R"({"ev":"settled","event":{"settled":"decision"}})", EvWord::Settled, ""},
      {R"({"ev":33})", std::nullopt, "invalid type: integer `33`, expected variant identifier"},
      {R"({"ev":null})", std::nullopt, "invalid type: null, expected variant identifier"},
      {R"({"ev":["todo"]})", std::nullopt, "invalid type: sequence, expected variant identifier"},
      {R"({"ev":"Todo"})", std::nullopt, "unknown variant `Todo`, expected " + expected_list(kEvWords)},
      {R"({"event":"todo"})", std::nullopt, "missing field `ev`"},
      {R"("todo")", std::nullopt, "invalid type: string \"todo\", expected internally tagged enum SessionEvent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    auto r = read_ev(*json::parse_value(c.event));
    if (c.want) {
      ASSERT_TRUE(r.has_value()) << r.error().text();
      EXPECT_EQ(*r, *c.want);
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error().text(), c.error);
    }
  }
  // Every word goes through the object reader too, so its result must agree with the plain word
  // set.
  for (std::size_t i = 0; i < kEvWords.size(); ++i) {
    auto r = read_ev(*json::parse_value(R"({"ev":")" + kEvWords[i] + "\"}"));
    ASSERT_TRUE(r.has_value()) << kEvWords[i];
    EXPECT_EQ(static_cast<std::size_t>(*r), i);
  }
}

TEST(WordSets, ListsAndOptionalKinds) {
  auto two = json::from_json<std::vector<Modality>>(R"(["text","document"])");
  ASSERT_TRUE(two.has_value());
  EXPECT_EQ(*two, (std::vector<Modality>{Modality::Text, Modality::Document}));
  EXPECT_EQ(drav::test::text_error<std::vector<Modality>>(R"(["text","video"])"),
            "unknown variant `video`, expected one of `text`, `image`, `document`");
  // An optional kind: null is none, an unknown word still fails.
  auto none = json::from_json<std::optional<DowngradeKind>>("null");
  // Two layers: the outer one says that reading succeeded, the inner one that no kind was given.
  // Null must succeed with the inner one empty.
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  auto five = json::from_json<std::optional<DowngradeKind>>(R"("words_only")");
  ASSERT_TRUE(five.has_value());
  // The first star opens the read result and the second the optional inside it.
  EXPECT_EQ(**five, DowngradeKind::WordsOnly);
  EXPECT_FALSE(json::from_json<std::optional<DowngradeKind>>(R"("other")").has_value());
}

}  // namespace
