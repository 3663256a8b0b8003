// Transcript items against the serde reference program (tests/oracle): seed items of every
// variant plus mutations from a fixed seed, on the text road (the oracle's from_str) and the
// byte road (its from_slice). Compared: verdict, class, the data error's message, a syntax
// error's line and column, and the text an item writes back.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agent/convo/chat_item.h"
#include "app/agent/relay_client/wire/records/record_checks.h"
#include "drav/core/json/record.h"
#include "drav/core/utf8.h"
#include "support/test_dirs.h"

namespace drav::agent {
namespace {

struct Verdict {
  bool ok = false;
  std::string klass;  // syntax (eof included) or data
  std::string text;   // written item, data message, or syntax message with its position
  bool operator==(const Verdict&) const = default;
  std::string show() const { return ok ? "ok " + text : "err " + klass + " " + text; }
};

Verdict from_oracle(const std::string& raw) {
  const std::string line = test::oracle_unescape(raw);
  if (line.rfind("ok ", 0) == 0) return {true, "", line.substr(3)};
  if (line.rfind("err ", 0) != 0) return {false, "oracle", line};
  const std::string rest = line.substr(4);
  const auto sp = rest.find(' ');
  std::string klass = rest.substr(0, sp);
  std::string msg = sp == std::string::npos ? "" : rest.substr(sp + 1);
  if (klass == "eof") klass = "syntax";
  if (klass == "data") msg = test::without_position(msg);
  return {false, klass, msg};
}

Verdict ours(const json::ReadResult<ChatItem>& r) {
  if (r) {
    std::string out;
    write_chat_items(*r, out);
    return {true, "", out};
  }
  const auto& e = r.error();
  if (e.category == json::Category::Data) return {false, "data", e.message};
  return {false, "syntax", e.text()};
}

// One variant's keys in table order with a valid value each.
struct Shape {
  std::string variant;
  std::vector<std::pair<std::string, std::string>> keys;
};

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> s = {
      {"Images", {{"thumbs", R"([["image/png","AA=="],["image/gif","R0"]])"}}},
      {"Assistant",
       {{"text", R"("hello")"}, {"thinking", R"("hm")"}, {"done", "true"},
        {"usage", R"({"tool_calls":1,"model":"o3","context_used_pct":0.5,"files_changed":2,"commands_executed":3,"time_to_first_token_ms":4,"total_ms":5})"},
        {"feedback", "false"}, {"think_secs", "1.5"}}},
      {"Tasks", {{"items", R"([[0,"a"],[2,"b"]])"}}},
      {"Tool", {{"title", R"("t")"}, {"detail", R"("d")"}, {"status", R"("Failed")"}, {"output", R"("o")"}, {"card", R"("c")"}}},
      {"Shell", {{"command", R"("ls")"}, {"output", R"("x\ny")"}, {"exit", "-1"}}},
      {"Question", {{"question", R"("q?")"}, {"options", R"(["a","b"])"}, {"answer", R"("a")"}, {"abandoned", "null"}}},
      {"Approval",
       {{"command", R"("rm x")"}, {"kind", R"("danger")"}, {"decided", "true"}, {"abandoned", R"("late")"},
        {"host", R"("mcp.example.com")"}}},
      {"Diff", {{"path", R"("p")"}, {"adds", "3"}, {"dels", "4294967295"}, {"lines", R"([[1,"+a"],[-128,"-b"]])"}}},
      {"Pdf", {{"path", R"("/p.pdf")"}, {"backend", R"("typst")"}, {"markdown", R"("# T")"}, {"title", R"("T")"}}},
      {"Audio", {{"path", R"("/a.mp3")"}, {"voice", R"("v")"}, {"model", R"("m")"}, {"chars", "18446744073709551615"},
                 {"bytes", "9"}, {"seconds_est", "2.25"}}},
      {"WorkerNote", {{"name", R"("w")"}, {"kind", R"("resumed")"}, {"detail", R"("d")"}}},
      {"Summary", {{"text", R"("s")"}}},
  };
  return s;
}

// The codec writes a whole float with ".0" ("floating point `1.0`"); Debian's serde leaves it
// out. Rewrites the reference's answer into the one we must give.
void whole_floats_with_point(Verdict& want) {
  for (auto at = want.text.find("floating point `"); at != std::string::npos;
       at = want.text.find("floating point `", at + 1)) {
    const auto end = want.text.find('`', at + 16);
    if (end == std::string::npos) break;
    const std::string num = want.text.substr(at + 16, end - at - 16);
    if (num.find_first_of(".eE") == std::string::npos && num != "inf" && num != "-inf" && num != "NaN")
      want.text.insert(end, ".0");
  }
}

const char* const kOddValues[] = {"null", "1.0", "-1", "4294967296", R"("s")", "[]", "{}", "true", "256", R"({"Ok":null})"};

std::string rename_case(std::string k) {
  for (auto& c : k)
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 32);
      break;
    }
  return k;
}

// Mutations of one shape, from the seed.
std::vector<std::string> mutations(const Shape& shape, std::mt19937& rng, int count) {
  std::vector<std::string> out;
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const std::size_t n = shape.keys.size();
  for (int m = 0; m < count; ++m) {
    const int kind = static_cast<int>(pick(9));
    std::string body;
    if (kind <= 5) {
      // Object form with one change to a member.
      const std::size_t at = pick(n);
      std::vector<std::pair<std::string, std::string>> keys = shape.keys;
      if (pick(3) == 0) std::shuffle(keys.begin(), keys.end(), rng);
      std::size_t where = 0;
      for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i].first == shape.keys[at].first) where = i;
      switch (kind) {
        case 0: keys.erase(keys.begin() + static_cast<long>(where)); break;
        case 1: keys.insert(keys.begin() + static_cast<long>(pick(keys.size() + 1)), keys[where]); break;
        case 2: keys[where].first = rename_case(keys[where].first); break;
        case 3: keys[where].second = kOddValues[pick(std::size(kOddValues))]; break;
        case 4: keys.insert(keys.begin() + static_cast<long>(pick(keys.size() + 1)),
                            {"extra", pick(2) ? R"([[{"x":[1,2,{}]}]])" : "null"});
                break;
        default: {
          // Invalid UTF-8 inside a string value of the table.
          auto& v = keys[where].second;
          const auto q = v.find('"');
          if (q != std::string::npos) v.insert(q + 1, pick(2) ? "\xff" : "\xc3");
          break;
        }
      }
      body = "{";
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i) body += ",";
        body += "\"" + keys[i].first + "\":" + keys[i].second;
      }
      body += "}";
    } else if (kind <= 7) {
      // Array form, shortened or lengthened, sometimes with a null in place.
      std::size_t len = pick(n + 2);
      body = "[";
      for (std::size_t i = 0; i < len; ++i) {
        if (i) body += ",";
        body += i < n ? (pick(6) == 0 ? std::string("null") : shape.keys[i].second) : std::string("0");
      }
      body += "]";
    } else {
      body = kOddValues[pick(std::size(kOddValues))];
    }
    std::string item = "{\"" + shape.variant + "\":" + body + "}";
    if (pick(7) == 0) item.resize(pick(item.size()));  // a byte cut
    out.push_back(std::move(item));
  }
  return out;
}

TEST(ConvoOracle, TranscriptItemsAgreeWithTheReference) {
#ifndef DRAV_JSON_ORACLE
  FAIL() << "the JSON oracle is built by tests/oracle (Debian's cargo, from scripts/install-deps)";
#else
  std::mt19937 rng(20260517);
  std::vector<std::string> inputs = {R"({"User":"hi"})", R"({"Notice":"n"})", R"("Tool")", R"({"Chat":1})",
                                     R"({"Tool":{"title":"t","detail":"d","status":"Ok"}} x)"};
  std::size_t per_shape = 0;
  for (const auto& shape : shapes()) {
    std::string whole = "{";
    for (std::size_t i = 0; i < shape.keys.size(); ++i)
      whole += (i ? ",\"" : "\"") + shape.keys[i].first + "\":" + shape.keys[i].second;
    inputs.push_back("{\"" + shape.variant + "\":" + whole + "}}");
    auto more = mutations(shape, rng, 2000);
    per_shape = more.size();
    inputs.insert(inputs.end(), more.begin(), more.end());
  }
  std::string ask;
  struct Asked {
    std::string input;
    bool text;  // the text road (only for valid UTF-8)
  };
  std::vector<Asked> asked;
  // The text road only takes text that is already UTF-8 (serde's from_str); the byte road
  // takes anything (from_slice).
  for (const auto& in : inputs) {
    if (core::is_valid_utf8(in)) {
      ask += "ConvoItem str " + test::hex(in) + "\n";
      asked.push_back({in, true});
    }
    ask += "ConvoItem text " + test::hex(in) + "\n";
    asked.push_back({in, false});
  }
  auto out = test::pipe_through({std::string(DRAV_BINARY_DIR) + "/" + DRAV_JSON_ORACLE}, ask);
  ASSERT_TRUE(out) << "the oracle did not run";
  const std::vector<std::string> lines = test::lines_of(*out);
  ASSERT_EQ(lines.size(), asked.size());
  std::size_t agree = 0, differ = 0, failed = 0;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    Verdict want = from_oracle(lines[i]);
    whole_floats_with_point(want);
    const Verdict got = ours(asked[i].text ? read_chat_item(asked[i].input) : read_chat_item_bytes(asked[i].input));
    failed += !want.ok;
    if (want == got) {
      ++agree;
      continue;
    }
    if (++differ <= 20)
      ADD_FAILURE() << (asked[i].text ? "text " : "bytes ") << asked[i].input << "\n  oracle: " << want.show()
                    << "\n  ours:   " << got.show();
  }
  std::printf("%zu agree, %zu differ (%zu mutations per variant, %zu refused by the reference)\n", agree, differ,
              per_shape, failed);
  EXPECT_EQ(differ, 0u);
  EXPECT_GT(failed, asked.size() / 4);  // the mutations reach the failure paths
#endif
}

}  // namespace
}  // namespace drav::agent
