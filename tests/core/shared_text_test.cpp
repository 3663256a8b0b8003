/*
 * Tests a text type whose copies share one buffer until a holder changes its own. The first tests
 * cover sharing, separation on change, and use as an ordinary string, and a threaded one copies
 * and drops the same buffer from eight threads. The JSON part describes two records alike except
 * for their string type and runs both through the same reads and writes. There the plain record is
 * the reference, so the test shows equal behaviour rather than fixed output.
 */
#include "drav/core/shared_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "drav/core/json/record.h"
#include "drav/core/json/stream_read.h"
#include "drav/core/json/value.h"

namespace drav::core {
namespace {

TEST(SharedText, CopiesShareTheBytesAndAChangeStaysWithItsHolder) {
  const SharedText a(std::string(1 << 20, 'p'));
  SharedText b = a;
  SharedText c = b;
  EXPECT_TRUE(b.shares_with(a));
  EXPECT_EQ(b.data(), a.data());

  // Three holders share the buffer here, so the append must first give b bytes of its own; a and c
  // go on sharing the old ones.
  b += "!";
  EXPECT_EQ(a.size(), std::size_t(1) << 20);
  EXPECT_EQ(a.view().find('!'), std::string_view::npos);
  EXPECT_EQ(b.size(), (std::size_t(1) << 20) + 1);
  EXPECT_TRUE(b.ends_with("p!"));
  EXPECT_FALSE(b.shares_with(a));
  EXPECT_TRUE(c.shares_with(a));

  // Asking for edit() already separates c from a, so the replace cannot be seen through a.
  c.edit().replace(0, 1, "q");
  EXPECT_EQ(a.front(), 'p');
  EXPECT_EQ(c.front(), 'q');

  // The only holder changes its bytes in place.
  SharedText d("abc");
  const char* before = d.data();
  // With room for 64 bytes, growing from 3 to 6 needs no new allocation, so a changed pointer
  // below could only mean a needless copy.
  d.edit().reserve(64);
  // Taken after reserve, which may itself move the bytes.
  before = d.data();
  d += "def";
  EXPECT_EQ(d.data(), before);
  EXPECT_EQ(d, "abcdef");
}

TEST(SharedText, ReadsAsAString) {
  const SharedText t("needle in hay");
  const std::string s = t;
  const std::string& r = t;
  std::string_view v = t;
  EXPECT_EQ(s, "needle in hay");
  // Equal addresses show that the reference binds to the stored string and not to a temporary
  // copy.
  EXPECT_EQ(&r, &t.str());
  EXPECT_EQ(v.data(), t.data());

  struct Case {
    SharedText left;
    std::string right;
    int order;  // sign of left <=> right
  };
  const std::vector<Case> cases = {
      {SharedText(), "", 0}, {SharedText(""), "", 0}, {"a", "b", -1}, {"b", "a", 1},
      {"ab", "a", 1},        {"a", "ab", -1},         {"same", "same", 0},
  };
  // Each pair is compared in both operand orders and against several right-hand types, as these
  // can pick different overloads. For "ab" and "a" the order is 1: every equality is false,
  // less-than is false and greater-than is true.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.left.view()) + " / " + c.right);
    EXPECT_EQ(c.left == c.right, c.order == 0);
    EXPECT_EQ(c.right == c.left, c.order == 0);
    EXPECT_EQ(c.left == std::string_view(c.right), c.order == 0);
    EXPECT_EQ(c.left == c.right.c_str(), c.order == 0);
    EXPECT_EQ(c.left == SharedText(c.right), c.order == 0);
    EXPECT_EQ(c.left < c.right, c.order < 0);
    EXPECT_EQ(c.left > SharedText(c.right), c.order > 0);
  }

  EXPECT_TRUE(SharedText().empty());
  EXPECT_EQ(SharedText().size(), 0u);
  EXPECT_STREQ(SharedText().c_str(), "");
  EXPECT_EQ(t.find("in"), 7u);
  EXPECT_EQ(t.substr(10), "hay");
  EXPECT_TRUE(t.starts_with("needle"));
  EXPECT_TRUE(t.contains(' '));
  EXPECT_EQ("[" + t + "]", "[needle in hay]");
  EXPECT_EQ(t + std::string("!"), "needle in hay!");
  EXPECT_EQ(std::hash<SharedText>{}(t), std::hash<std::string_view>{}("needle in hay"));
  // The second element is built from its own string, so one entry in the set shows that hashing
  // and equality go by content, not by shared buffer.
  std::unordered_set<SharedText> set{t, SharedText(std::string("needle in hay"))};
  EXPECT_EQ(set.size(), 1u);

  SharedText cleared = t;
  cleared.clear();
  EXPECT_TRUE(cleared.empty());
  EXPECT_EQ(t, "needle in hay");
}

// Copies made and dropped on many threads at once, each thread changing its own copy.
TEST(SharedText, CopiesOnManyThreads) {
  const SharedText base(std::string(4096, 'b'));
  std::vector<std::thread> threads;
  // One slot per thread, so the counts need no lock; they are read only after the joins.
  std::vector<int> wrong(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20000; ++i) {
        SharedText mine = base;
        // Each round adds four holders of the base's buffer and drops them again, which keeps the
        // threads contending over its ownership.
        std::vector<SharedText> more(3, mine);
        if (i % 100 == 0) {
          mine += char('0' + t);
          if (mine.size() != 4097 || mine.back() != char('0' + t)) ++wrong[t];
        }
        // Checked after the append to mine, which must not reach the copies taken from it.
        if (more.back().size() != 4096) ++wrong[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(wrong[t], 0) << t;
  EXPECT_EQ(base, std::string(4096, 'b'));
}

// Records holding the shared form are read and written exactly as with plain strings.
struct Plain {
  std::string text;
  std::optional<std::string> note;
  std::vector<std::string> parts;
  bool operator==(const Plain&) const = default;
};
// Fields, names and options mirror Plain, so a difference in the JSON can come only from the
// string type.
struct Shared {
  SharedText text;
  std::optional<SharedText> note;
  std::vector<SharedText> parts;
  bool operator==(const Shared&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<Plain>) {
  static const json::TypeDesc d = json::record<Plain>("Rec")
                                      .field<&Plain::text>("text")
                                      .field<&Plain::note>("note", json::skip_if_none)
                                      .field<&Plain::parts>("parts", json::defaulted, json::skip_if_empty)
                                      .done();
  return d;
}
// The Tag argument selects the overload for the record type, and the local static is built once,
// on the first call.
const json::TypeDesc& json_desc(json::Tag<Shared>) {
  static const json::TypeDesc d = json::record<Shared>("Rec")
                                      .field<&Shared::text>("text")
                                      .field<&Shared::note>("note", json::skip_if_none)
                                      .field<&Shared::parts>("parts", json::defaulted, json::skip_if_empty)
                                      .done();
  return d;
}

TEST(SharedTextJson, ReadAndWrittenAsPlainStrings) {
  const std::vector<std::string> texts = {
      R"({"text":"a\"b\\c\u00e9\n","note":"n","parts":["x","","\ud83d\ude00"]})",
      R"({"text":""})",
      R"(["t",null,["p"]])",
      R"({"text":"t","note":null,"unknown":[1,{"a":2}]})",
      R"({"text":1})",
      R"({"text":"t","parts":[1]})",
      R"({"note":"n"})",
      R"({"text":"t","text":"u"})",
      R"({"text":"t")",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    auto plain = json::from_json<Plain>(text);
    auto shared = json::from_json<Shared>(text);
    // Only agreement is required, not which texts are accepted: a text that both records refuse
    // passes, provided the error texts match too.
    ASSERT_EQ(plain.has_value(), shared.has_value());
    auto plain_stream = json::from_json_stream<Plain>(text, true);
    auto shared_stream = json::from_json_stream<Shared>(text, true);
    ASSERT_EQ(plain_stream.has_value(), shared_stream.has_value());
    if (!plain_stream) {
      EXPECT_EQ(plain_stream.error().text(), shared_stream.error().text());
    }
    if (!plain) {
      EXPECT_EQ(plain.error().text(), shared.error().text());
      // A refused text leaves no record to compare, so the rest of the round is skipped.
      continue;
    }
    EXPECT_EQ(shared->text, plain->text);
    EXPECT_EQ(json::to_json(*shared), json::to_json(*plain));
    EXPECT_EQ(json::to_json_pretty(*shared), json::to_json_pretty(*plain));
    EXPECT_EQ(*shared_stream, *shared);

    // The same comparison through the in-memory Value, then back to a record, so this route is
    // held to the same result as the text one.
    json::Value pv, sv;
    json::to_json(*plain, pv);
    json::to_json(*shared, sv);
    EXPECT_EQ(sv, pv);
    auto back = json::from_json_value<Shared>(sv);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, *shared);
  }
}

}  // namespace
}  // namespace drav::core
