#include "drav/core/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

using drav::core::Match;
using drav::core::Regex;
using drav::core::RegexOptions;

namespace {

using Spans = std::vector<std::pair<std::size_t, std::size_t>>;

Spans spans(const Regex& re, std::string_view s) {
  Spans out;
  for (const Match& m : re.find_all(s)) out.emplace_back(m.start(), m.end());
  return out;
}

struct FindCase {
  const char* name;
  const char* pattern;
  RegexOptions options;
  std::string subject;
  Spans expected;
};

RegexOptions opts(bool i, bool m, bool s) {
  RegexOptions o;
  o.caseless = i;
  o.multiline = m;
  o.dotall = s;
  return o;
}

}  // namespace

TEST(CoreRegex, FindAllTable) {
  const std::vector<FindCase> cases = {
      // \b and \w are Unicode: "é" is a word character, so "café" is one word.
      {"unicode_word_boundary", R"(\bcaf\w\b)", {}, "un café noir", {{3, 8}}},
      // \s takes the no-break space U+00A0.
      {"unicode_space", R"(a\sb)", {}, "a\xC2\xA0" "b", {{0, 4}}},
      // (?m)$ only before a line feed: the carriage return stays inside the match.
      {"dollar_before_lf_only", R"(^v=(.*)$)", opts(false, true, false), "v=1\r\nv=2\n",
       {{0, 4}, {5, 8}}},
      // Without (?m), $ is the very end, not before a final line feed.
      {"dollar_end_only", R"(x$)", {}, "x\n", {}},
      {"dot_stops_at_lf", R"(a.b)", {}, "a\nb a-b", {{4, 7}}},
      {"dotall", R"(a.b)", opts(false, false, true), "a\nb", {{0, 3}}},
      {"caseless", R"(bearer)", opts(true, false, false), "Bearer BEARER", {{0, 6}, {7, 13}}},
      // Empty matches step one whole character on, never into a UTF-8 sequence.
      {"empty_matches", R"(a*)", {}, "baaac", {{0, 0}, {1, 4}, {4, 4}, {5, 5}}},
      {"empty_matches_multibyte", R"(x*)", {}, "\xC3\xA9", {{0, 0}, {2, 2}}},
      {"lazy", R"(<.+?>)", {}, "<a><b>", {{0, 3}, {3, 6}}},
  };
  for (const auto& c : cases) {
    auto re = Regex::compile(c.pattern, c.options);
    ASSERT_TRUE(re) << c.name << ": " << re.error().message;
    EXPECT_EQ(spans(*re, c.subject), c.expected) << c.name;
  }
}

TEST(CoreRegex, InvalidUtf8NeverMatchesOrFails) {
  const std::string subject = "ok\xFF\xFEtoken\xC3(end\x80";
  auto word = Regex::must(R"(\w+)");
  std::vector<std::string> words;
  for (const auto& m : word.find_all(subject)) words.emplace_back(m.str());
  EXPECT_EQ(words, (std::vector<std::string>{"ok", "token", "end"}));
  // "." never takes an invalid byte.
  EXPECT_FALSE(Regex::must("^ok.").is_match(subject));
  EXPECT_EQ(Regex::must(".").count("\xFF\xFF"), 0u);
  // A replacement keeps the invalid bytes where they were.
  EXPECT_EQ(word.replace_all(subject, "W"), "W\xFF\xFEW\xC3(W\x80");
}

TEST(CoreRegex, GroupsNamedAndUnset) {
  auto re = Regex::must(R"((?P<head>[a-z]+)(?:=(?P<value>\d+))?(x)?)");
  EXPECT_EQ(re.group_count(), 3u);
  EXPECT_EQ(re.group_index("value"), 2);
  EXPECT_EQ(re.group_index("nope"), -1);
  auto m = re.find("  key=42");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->str(), "key=42");
  EXPECT_EQ(m->group("head"), "key");
  EXPECT_EQ(m->group("value"), "42");
  EXPECT_FALSE(m->group_opt(3).has_value());
  EXPECT_EQ(m->group_start(3), Match::npos);
  auto bare = re.find("key");
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->has_group(2));
  EXPECT_EQ(bare->group("value"), "");
}

TEST(CoreRegex, ReplaceAllCountsAndDeclines) {
  auto digits = Regex::must(R"(\d+)");
  std::size_t n = 99;
  EXPECT_EQ(digits.replace_all("a1b22c333", "#", &n), "a#b#c#");
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(digits.replace_all("none", "#", &n), "none");
  EXPECT_EQ(n, 0u);
  // The callback keeps short runs as they were; only the kept ones are not counted.
  std::string out = digits.replace_all(
      "1 22 333 4444",
      [](const Match& m, std::string& o) {
        if (m.str().size() < 3) return false;
        o += "<" + std::string(m.str()) + ">";
        return true;
      },
      &n);
  EXPECT_EQ(out, "1 22 <333> <4444>");
  EXPECT_EQ(n, 2u);
  // "$1" is not special in a literal replacement.
  EXPECT_EQ(Regex::must("(a)").replace_all("aa", "$1"), "$1$1");
}

TEST(CoreRegex, CompileErrorIsAValue) {
  auto bad = Regex::compile("(unclosed");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().message.find("offset"), std::string::npos);
  EXPECT_EQ(bad.error().kind, drav::IoKind::InvalidInput);
}

TEST(CoreRegex, MatchLimitGivesNoMatchInsteadOfHanging) {
  RegexOptions o;
  o.match_limit = 10'000;
  auto re = Regex::must(R"((a+)+$)", o);
  const std::string subject = std::string(40, 'a') + "b";
  EXPECT_FALSE(re.is_match(subject));
  EXPECT_TRUE(re.is_match(std::string(10, 'a')));
}

TEST(CoreRegex, EscapeAndLiteral) {
  const std::string text = "a.b*c(d)[e]{f}|g?h+i^j$k\\l m/n-o#p";
  auto re = Regex::must("^" + Regex::escape(text) + "$");
  EXPECT_TRUE(re.is_match(text));
  EXPECT_FALSE(re.is_match("aXb*c(d)[e]{f}|g?h+i^j$k\\l m/n-o#p"));
  RegexOptions lit;
  lit.literal = true;
  EXPECT_EQ(Regex::must("a.b", lit).count("a.b axb a.b"), 2u);
}

TEST(CoreRegex, MatchAtIsAnchored) {
  auto re = Regex::must("[0-9]+");
  EXPECT_FALSE(re.match_at("ab12", 0));
  auto m = re.match_at("ab12", 2);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->str(), "12");
}

TEST(CoreRegex, SharedAcrossThreads) {
  // One compiled pattern used by many threads at once (per-thread scratch), with
  // a nested use of another pattern inside the callback on the same thread.
  auto re = Regex::must(R"((?s)-----BEGIN.*?-----END[^\n]*-----|[A-Za-z0-9]{8,})");
  auto inner = Regex::must(R"(\d)");
  std::string subject;
  for (int i = 0; i < 2000; ++i) {
    subject += "word abcdefgh" + std::to_string(i) +
               " -----BEGIN KEY-----\nxx\n-----END KEY----- tail\n";
  }
  auto expect = re.find_all(subject).size();
  ASSERT_EQ(expect, 4000u);
  std::vector<std::thread> threads;
  std::vector<std::size_t> got(8), digits(8);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int rep = 0; rep < 5; ++rep) {
        std::size_t d = 0;
        got[t] = re.for_each(subject, [&](const Match& m) {
          d += inner.count(m.str());
          return true;
        });
        digits[t] = d;
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) {
    EXPECT_EQ(got[t], expect);
    EXPECT_EQ(digits[t], digits[0]);
  }
  EXPECT_GT(digits[0], 0u);
}
