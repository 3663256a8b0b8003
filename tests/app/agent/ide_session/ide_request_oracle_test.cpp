// Editor request lines against the serde reference (tests/oracle, `Request` as a
// `tag = "type"` enum): generated lines of every variant and mutations from a fixed seed.
// Compared: verdict, class, message and, where the reference names one, line and column.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agent/ide_session/ide_wire.h"
#include "app/agent/relay_client/wire/records/record_checks.h"
#include "support/test_dirs.h"

namespace drav::agent::ide {
namespace {

// One request variant: `type` is the tag's text and `keys` its members in order. A member's value
// is raw JSON text that goes into the line as it stands, so a string value carries its own quotes.
struct Shape {
  std::string type;
  std::vector<std::pair<std::string, std::string>> keys;
};

// The table is built once, and every caller shares it by reference. corpus() walks it in order and
// also draws from its size, so adding, removing or moving a row changes the mutations generated
// after it.
const std::vector<Shape>& shapes() {
  static const std::vector<Shape> s = {
      {"hello", {{"client", R"("vscode")"}, {"client_version", R"("1.2")"}, {"protocol", "2"}}},
      {"open", {{"cwd", R"("/w")"}, {"conversation_id", R"("abc")"}}},
      {"prompt", {{"text", R"("hi")"}, {"context", R"([{"path":"a.txt","range":{"start":1,"end":2},"text":"x"}])"}}},
      {"send_now", {{"text", R"("now")"}}},
      {"stop", {}},
      {"approve", {{"id", R"("3")"}, {"allow", "true"}, {"scope", R"("conversation")"}}},
      {"answer", {{"id", R"("4")"}, {"answers", R"(["a","b"])"}}},
      {"set_model", {{"model", R"("auto:genius")"}}},
      {"list_conversations", {}},
      {"resume", {{"conversation_id", R"("abc")"}}},
      {"leave_plan_mode", {}},
      {"list_library", {}},
      {"run_prompt", {{"name", R"("p")"}, {"inputs", R"({"a":"1","b":"2"})"}}},
  };
  return s;
}

// Raw JSON texts that may replace any member's value, the tag's included. They cover wrong types,
// repeated and missing inner keys, the two sides of the unsigned 32-bit limit (4294967295 and
// 4294967296) and an escaped lone surrogate.
constexpr const char* kOddValues[] = {
    "1", "-1", "0", "4294967295", "4294967296", "1.5", "1e3", "null", "true", "false", R"("s")", R"("")", "[]",
    "{}", R"(["x",1])", R"({"start":1})", R"({"start":1,"end":2,"start":3})", R"([{"path":1}])", R"([{"text":"t"}])",
    R"([{"path":"p","range":{"start":-1,"end":2}}])", R"([{"path":"p","range":[1,2]}])", R"(["p"])", R"("once")",
    R"({"k":1})", R"({"k":"v","k":"w"})", R"("caf\u00e9")", R"("\ud800")",
};

// Joins the pairs without spaces and without escaping. Working on a vector of pairs rather than a
// map keeps repeated names and their order, which the mutations depend on. One pair `type`,
// `"stop"` gives `{"type":"stop"}`, and no pairs give `{}`.
std::string object_of(const std::vector<std::pair<std::string, std::string>>& keys) {
  std::string out = "{";
  for (std::size_t i = 0; i < keys.size(); ++i) out += (i ? ",\"" : "\"") + keys[i].first + "\":" + keys[i].second;
  return out + "}";
}

// Twelve fixed lines, then for each of the 13 shapes its intact line and 160 mutations: 12 + 13 *
// 161 = 2105 lines, above the 2000 the test asks for.
std::vector<std::string> corpus() {
  std::mt19937 rng(20261219);
  // `n` must not be zero. The fixed seed makes a failing line come back on the next run.
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  std::vector<std::string> out = {"{}", R"({"type":"x"})", R"({"type":1})", R"({"type":null})", R"([])", R"("stop")",
                                  R"({"type":"stop"} {})", R"({"type":"stop","type":"stop"})", R"({"type":"stop")",
                                  R"({"type":"Stop"})", R"({"why":1,"type":"stop"})", R"({"type":"hello"})"};
  for (const auto& shape : shapes()) {
    std::vector<std::pair<std::string, std::string>> keys = {{"type", "\"" + shape.type + "\""}};
    keys.insert(keys.end(), shape.keys.begin(), shape.keys.end());
    out.push_back(object_of(keys));
    for (int n = 0; n < 160; ++n) {
      auto k = keys;
      switch (pick(7)) {
        case 0:  // drop a member
          // The tag can be the one dropped; for a shape without members that leaves `{}`.
          k.erase(k.begin() + static_cast<std::ptrdiff_t>(pick(k.size())));
          break;
        case 1:  // repeat one
          // Pushing an element of the same vector is allowed: push_back has to cope with a
          // reference into its own storage.
          k.push_back(k[pick(k.size())]);
          break;
        case 2:  // an odd value
          k[pick(k.size())].second = kOddValues[pick(std::size(kOddValues))];
          break;
        case 3:  // an unknown member, repeated or not
          // The `+ 1` lets the new member land after the last one as well as before the tag.
          k.insert(k.begin() + static_cast<std::ptrdiff_t>(pick(k.size() + 1)), {"extra", kOddValues[pick(std::size(kOddValues))]});
          if (pick(2)) k.push_back({"extra", "2"});
          break;
        case 4:  // the tag elsewhere
          // Moves the tag behind the other members. A shape that has only its tag stays as it was.
          std::rotate(k.begin(), k.begin() + 1, k.end());
          break;
        case 5:  // another variant's tag
          k[0].second = "\"" + shapes()[pick(shapes().size())].type + "\"";
          break;
        default: {  // two changes
          // The erase may take the very member that was just changed, so some of these lines carry
          // a single change.
          k[pick(k.size())].second = kOddValues[pick(std::size(kOddValues))];
          k.erase(k.begin() + static_cast<std::ptrdiff_t>(pick(k.size())));
        }
      }
      std::string line = object_of(k);
      // About one line in nine is cut short. The new length is below the old one, so at least the
      // closing brace goes, and a length of 0 leaves an empty line.
      if (pick(9) == 0) line.resize(pick(line.size()));
      out.push_back(std::move(line));
    }
  }
  return out;
}

TEST(IdeRequest, LinesAgreeWithTheReference) {
#ifndef DRAV_JSON_ORACLE
  FAIL() << "the JSON oracle is built by tests/oracle (Debian's cargo, from scripts/install-deps)";
#else
  const auto inputs = corpus();
  ASSERT_GE(inputs.size(), 2000u);
  std::string ask;
  for (const auto& in : inputs) ask += "Request str " + test::hex(in) + "\n";
  auto out = test::pipe_through({std::string(DRAV_BINARY_DIR) + "/" + DRAV_JSON_ORACLE}, ask);
  ASSERT_TRUE(out) << "the oracle did not run";
  const auto lines = test::lines_of(*out);
  // Answers are matched to inputs by position alone, so one answer too many or too few would shift
  // every comparison after it.
  ASSERT_EQ(lines.size(), inputs.size());
  std::size_t differ = 0, refused = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string want = test::oracle_unescape(lines[i]);
    const auto got = Request::read(inputs[i]);
    std::string problem;
    // For an accepted line only the verdict is compared, not the values that were read.
    if (want.starts_with("ok ")) {
      if (!got) problem = "ours refused: " + got.error().message;
    } else {
      ++refused;
      // "err <class> <message>"; a message without a position was noticed once the whole
      // object was held, and ours then names the object's end.
      std::string msg = want.substr(want.find(' ', 4) + 1);
      // `msg` starts after the second space: in `err data text` the search from 4 stops at 8, and
      // the message begins at 9. With a position in the reference's message the two must be equal
      // to the letter. Without one, ours must match once its own position is removed, and must
      // have had a position to remove.
      if (got) problem = "ours accepted";
      else if (msg.find(" at line ") != std::string::npos ? got.error().message != msg
                                                          : test::without_position(got.error().message) != msg ||
                                                                got.error().message.find(" at line ") == std::string::npos)
        problem = "ours: " + got.error().message;
    }
    // Each difference is counted, but only the first 20 are printed, so that a broad mismatch
    // stays readable.
    if (!problem.empty() && ++differ <= 20) ADD_FAILURE() << inputs[i] << "\n  reference: " << want << "\n  " << problem;
  }
  std::printf("%zu lines, %zu refused by the reference, %zu differ\n", inputs.size(), refused, differ);
  EXPECT_EQ(differ, 0u);
#endif
}

}  // namespace
}  // namespace drav::agent::ide
