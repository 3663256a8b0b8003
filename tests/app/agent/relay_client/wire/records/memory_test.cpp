/*
 * Fixes the JSON forms of the memory records: obligations, their outcomes and the stored items.
 * The tables compare written text or exact error messages, as objects and as arrays. Items are the
 * lenient type, with a default for each field, and the list reader skips items it cannot read
 * instead of failing as a whole. The remaining tests cover export through a json::Value, which
 * sorts the keys, and reading an outcome from inside a journal line.
 */
#include "agent/relay_client/wire/records/memory.h"

#include <gtest/gtest.h>

#include "app/agent/relay_client/wire/records/record_checks.h"
#include "drav/core/json/value.h"

namespace {

using namespace drav;
using namespace drav::relay;
using drav::test::check_rows;
using drav::test::reads_as;

// Both fields are required in either form, and the array form takes them in the order written:
// `what`, then `at`. `at` is a u64, so its maximum 18446744073709551615 is accepted and -1 is
// refused.
TEST(MemoryRecords, Obligation) {
  check_rows<MemoryObligation>({
      {R"({"at":7,"what":"tabs"})", reads_as(R"({"what":"tabs","at":7})")},
      {R"({"what":"x"})", "missing field `at`"},
      {R"({"at":1})", "missing field `what`"},
      {R"({"what":"x","at":-1})", "invalid value: integer `-1`, expected u64"},
      {R"({"what":"x","at":18446744073709551615})", reads_as(R"({"what":"x","at":18446744073709551615})")},
      {R"(["x",1])", reads_as(R"({"what":"x","at":1})")},
      {R"(["x"])", "invalid length 1, expected struct MemoryObligation with 2 elements"},
      {"[]", "invalid length 0, expected struct MemoryObligation with 2 elements"},
      {R"("x")", "invalid type: string \"x\", expected struct MemoryObligation"},
  });
}

// A `reason` belongs only to `impossible`, where it is required; on `stored` it is dropped. In the
// array form it sits between `what` and `at`, and the reported length leaves out the tag:
// ["impossible","x","r"] counts as 2 of 3.
TEST(MemoryRecords, Outcome) {
  check_rows<MemoryOutcome>({
      {R"({"at":1,"what":"x","outcome":"stored"})", reads_as(R"({"outcome":"stored","what":"x","at":1})")},
      {R"({"outcome":"impossible","what":"x","reason":"no project","at":2})",
       reads_as(R"({"outcome":"impossible","what":"x","reason":"no project","at":2})")},
      {R"({"outcome":"impossible","what":"x","at":1})", "missing field `reason`"},
      {R"({"outcome":"stored","what":"x","reason":"r","at":1})", reads_as(R"({"outcome":"stored","what":"x","at":1})")},
      {R"({"outcome":"Stored","what":"x","at":1})", "unknown variant `Stored`, expected `stored` or `impossible`"},
      {R"({"what":"x","at":1})", "missing field `outcome`"},
      {R"({"outcome":"stored","what":"x","at":-1})", "invalid value: integer `-1`, expected u64"},
      {R"(["stored","x",1])", reads_as(R"({"outcome":"stored","what":"x","at":1})")},
      {R"(["stored","x"])", "invalid length 1, expected struct variant MemoryOutcome::Stored with 2 elements"},
      {R"(["impossible","x","r"])",
       "invalid length 2, expected struct variant MemoryOutcome::Impossible with 3 elements"},
      {R"([1,"x","r",1])", "invalid type: integer `1`, expected variant identifier"},
      {"[]", "missing field `outcome`"},
      {"null", "invalid type: null, expected internally tagged enum MemoryOutcome"},
  });
}

// A missing field takes its default, but one that is present must have the right type, so a null
// `pinned` is an error and not false. A short array fills the remaining fields with defaults,
// unlike the obligation above, which needs its full length.
TEST(MemoryRecords, ItemDefaultsAndTypes) {
  const char* empty = R"({"id":"","project_id":"","note":"","author":"","created_at":0,"pinned":false,"mem_type":""})";
  // `created_at` is an i64. 9223372036854775808 still parses as an integer and is refused for its
  // range, while -9223372036854775809 fits no 64-bit integer, is parsed as floating point and so
  // fails on its type, with the rounded number in the message.
  check_rows<MemoryItem>({
      {"{}", reads_as(empty)},
      {R"({"mem_type":"preference","pinned":true,"created_at":1700000000,"author":"ana","note":"use pnpm","project_id":"p1","id":"m1"})",
       reads_as(R"({"id":"m1","project_id":"p1","note":"use pnpm","author":"ana","created_at":1700000000,"pinned":true,"mem_type":"preference"})")},
      {R"({"created_at":-5})",
       reads_as(R"({"id":"","project_id":"","note":"","author":"","created_at":-5,"pinned":false,"mem_type":""})")},
      {R"({"created_at":-9223372036854775808})",
       reads_as(R"({"id":"","project_id":"","note":"","author":"","created_at":-9223372036854775808,"pinned":false,"mem_type":""})")},
      {R"({"created_at":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"created_at":-9223372036854775809})", "invalid type: floating point `-9223372036854776000.0`, expected i64"},
      {R"({"pinned":null})", "invalid type: null, expected a boolean"},
      {R"({"pinned":"yes"})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"note":5})", "invalid type: integer `5`, expected a string"},
      {R"({"created_at":1.5})", "invalid type: floating point `1.5`, expected i64"},
      {R"(["i","p","n","a",1,true,"t"])",
       reads_as(R"({"id":"i","project_id":"p","note":"n","author":"a","created_at":1,"pinned":true,"mem_type":"t"})")},
      {R"(["i"])", reads_as(R"({"id":"i","project_id":"","note":"","author":"","created_at":0,"pinned":false,"mem_type":""})")},
      {"5", "invalid type: integer `5`, expected struct MemoryItem"},
  });
}

TEST(MemoryRecords, ItemArrayFormTakesAtMostSeven) {
  // Notes are only read from parsed values, where an eighth element is a length error.
  auto v = json::parse_value(R"(["i","p","n","a",1,false,"t","x"])");
  ASSERT_TRUE(v.has_value());
  auto r = json::from_json_value<MemoryItem>(*v);
  ASSERT_FALSE(r.has_value());
  // The count is that of the whole array, since an item has no tag to leave out.
  EXPECT_EQ(r.error().text(), "invalid length 8, expected fewer elements in array");
}

// Of the six entries, `b` fails on `pinned`, 7 is not an item and `d` fails on a fractional
// `created_at`. The three others keep their relative order, so `c` moves up to index 1.
TEST(MemoryRecords, ItemListKeepsTheGoodItemsInOrder) {
  auto answer = json::parse_value(
      R"({"items":[{"id":"a","note":"first"},{"id":"b","pinned":"yes"},{"id":"c","note":"third"},7,)"
      R"({"id":"d","created_at":1.5},{"id":"e","id":"e2"}]})");
  ASSERT_TRUE(answer.has_value());
  auto items = read_memory_items((*answer)["items"]);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].id, "a");
  EXPECT_EQ(items[0].note, "first");
  EXPECT_EQ(items[1].id, "c");
  // A key repeated in the answer's text reaches the note once, with its last value.
  EXPECT_EQ(items[2].id, "e2");
  // Given an object where a list belongs, the reader returns an empty list and reports no error.
  EXPECT_TRUE(read_memory_items(*json::parse_value("{}")).empty());
}

TEST(MemoryRecords, ExportWritesSortedKeysThroughTheValue) {
  // The values follow the declaration order: id, project id, note, author, creation time, pinned
  // and type. The quotes in the note and the negative time are there to test escaping and sign on
  // the way out and back.
  MemoryItem item{"m1", "p1", "note \"quoted\"", "ana", -3, true, "fact"};
  json::Value v;
  json::to_json(item, v);
  EXPECT_EQ(json::write_value_text(v),
            R"({"author":"ana","created_at":-3,"id":"m1","mem_type":"fact","note":"note \"quoted\"","pinned":true,"project_id":"p1"})");
  auto back = json::from_json_value<MemoryItem>(v);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, item);
  // The first two texts are written directly and keep declaration order with the tag first. The
  // third went through the json::Value, so its keys are in alphabetical order.
  drav::test::expect_python_key_orders({
      {json::to_json(MemoryOutcome(memory_outcome::Impossible{"w", "r", 1})), "outcome,what,reason,at"},
      {json::to_json(MemoryObligation{"w", 2}), "what,at"},
      {json::write_value_text(v), "author,created_at,id,mem_type,note,pinned,project_id"},
  });
}

}  // namespace

namespace {

using namespace drav;
using namespace drav::relay;

// The journal line carries the outcome one level down, under a key of the same name.
TEST(MemoryRecords, OutcomeReadInPlaceFromAJournalLine) {
  struct Case {
    const char* line;
    // An empty string means that the read must succeed and give the stored outcome; otherwise this
    // is the exact message expected.
    const char* error;
  } cases[] = {
      {R"({"ev":"memory_outcome","outcome":{"outcome":"stored","what":"x","at":1},"seq":4})", ""},
      {R"({"ev":"memory_outcome","outcome":{"what":"x","at":1}})", "missing field `outcome`"},
      {R"({"ev":"memory_outcome","outcome":"stored"})",
       "invalid type: string \"stored\", expected internally tagged enum MemoryOutcome"},
  };
  for (const auto& c : cases) {
    json::Document doc;
    auto root = doc.parse(c.line);
    ASSERT_TRUE(root.has_value());
    const json::Node* part = (*root)->find("outcome");
    ASSERT_NE(part, nullptr);
    // Reads from the node already parsed out of the line, not from text of its own. In the second
    // case the line has an `outcome` key but the inner object does not, and the read must fail:
    // the outer key may not stand in for the missing tag.
    auto r = json::from_json<MemoryOutcome>(*part);
    if (*c.error == 0) {
      ASSERT_TRUE(r.has_value()) << r.error().text();
      EXPECT_EQ(*r, MemoryOutcome(memory_outcome::Stored{"x", 1}));
    } else {
      ASSERT_FALSE(r.has_value()) << c.line;
      EXPECT_EQ(r.error().text(), c.error);  // held parts carry no position
    }
  }
}

}  // namespace
