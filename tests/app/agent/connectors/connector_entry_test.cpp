#include <gtest/gtest.h>

#include "agent/connectors/connector_entry.h"
#include "drav/core/json/value.h"

namespace drav::connectors {
namespace {

// The entry as both readers see it: alone, and inside a registry text (its one-pass path).
std::optional<ConnectorEntry> entry(const std::string& text) {
  auto v = json::parse_value(text);
  EXPECT_TRUE(v) << text;
  auto alone = v ? read_connector_entry(*v) : std::nullopt;
  const auto listed = parse_connector_registry(R"({"connectors":[)" + text + "]}");
  EXPECT_EQ(listed.size(), alone ? 1u : 0u) << text;
  if (alone && listed.size() == 1) {
    EXPECT_EQ(listed[0], *alone) << text;
  }
  return alone;
}

std::string with_id(const std::string& id_json) {
  return R"({"id":)" + id_json + R"(,"name":"N","endpoint":"https://e"})";
}

TEST(ConnectorEntry, IdRule) {
  const std::string thirty_two(32, 'a'), thirty_three(33, 'a');
  const struct {
    std::string id_json;
    std::optional<std::string> want;
  } cases[] = {
      {R"("  git-hub  ")", "git-hub"},
      {"\"\\u00a0git-hub\\u2003\"", "git-hub"},  // Unicode blanks are trimmed too
      {R"("GitHub")", std::nullopt},
      {R"("a")", std::nullopt},
      {"\"" + thirty_three + "\"", std::nullopt},
      {R"("git_hub")", std::nullopt},
      {R"("git.hub")", std::nullopt},
      {R"("ab")", "ab"},
      {"\"" + thirty_two + "\"", thirty_two},
      {R"("0-9")", "0-9"},
      {"7", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& c : cases) {
    auto e = entry(with_id(c.id_json));
    EXPECT_EQ(e ? std::optional<std::string>(e->id) : std::nullopt, c.want) << c.id_json;
  }
}

TEST(ConnectorEntry, NameAndEndpointAreRequired) {
  EXPECT_FALSE(entry(R"({"id":"ab","name":"N"})"));
  EXPECT_FALSE(entry(R"({"id":"ab","name":"   ","endpoint":"https://e"})"));
  EXPECT_FALSE(entry(R"({"id":"ab","name":"N","endpoint":5})"));
  EXPECT_FALSE(entry(R"(["ab","N","https://e"])"));  // not an object: no id
  EXPECT_FALSE(entry(R"("ab")"));
  auto kept = entry(R"({"id":"ab","name":"  Name ","endpoint":" https://e ","extra":{"x":1}})");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->name, "Name");
  EXPECT_EQ(kept->endpoint, "https://e");
}

TEST(ConnectorEntry, NumbersAsWritten) {
  const struct {
    std::string json;
    std::uint32_t want;
  } versions[] = {{"3", 3},   {"-1", 0},    {"2.5", 0},          {"\"3\"", 0}, {"3.0", 0},
                  {"3e0", 0}, {"4294967299", 3}, {"18446744073709551615", 4294967295u},
                  {"18446744073709551616", 0}, {"true", 0}};
  for (const auto& c : versions) {
    auto e = entry(R"({"id":"ab","name":"N","endpoint":"e","disclosure_version":)" + c.json + "}");
    ASSERT_TRUE(e) << c.json;
    EXPECT_EQ(e->disclosure_version, c.want) << c.json;
  }
  EXPECT_EQ(entry(R"({"id":"ab","name":"N","endpoint":"e"})")->disclosure_version, 0u);
  const struct {
    std::string json;
    std::int64_t want;
  } sorts[] = {{"-5", -5},
               {"1.5", 0},
               {"9223372036854775807", 9223372036854775807LL},
               {"9223372036854775808", 0},
               {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
               {"-9223372036854775809", 0},
               {"\"4\"", 0}};
  for (const auto& c : sorts) {
    auto e = entry(R"({"id":"ab","name":"N","endpoint":"e","sort":)" + c.json + "}");
    ASSERT_TRUE(e) << c.json;
    EXPECT_EQ(e->sort, c.want) << c.json;
  }
}

TEST(ConnectorEntry, OAuthAndOtherFields) {
  auto e = entry(R"({"id":"ab","name":"N","endpoint":"e","auth":" oauth ","featured":true,"status":" published ",
    "tagline":7,"oauth":{"client_id":" cid ","scopes":["read",7," write "],"authorize_url":"  ","token_url":" https://t "}})");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->auth, "oauth");
  EXPECT_TRUE(e->featured);
  EXPECT_EQ(e->status, "published");
  EXPECT_EQ(e->tagline, "");
  EXPECT_EQ(e->oauth.client_id, "cid");
  EXPECT_EQ(e->oauth.scopes, (std::vector<std::string>{"read", " write "}));
  EXPECT_EQ(e->oauth.authorize_url, std::nullopt);
  EXPECT_EQ(e->oauth.token_url, std::optional<std::string>("https://t"));
  auto flat = entry(R"({"id":"ab","name":"N","endpoint":"e","featured":"yes","oauth":["x"]})");
  ASSERT_TRUE(flat);
  EXPECT_FALSE(flat->featured);
  EXPECT_EQ(flat->oauth, ConnectorOAuth{});
}

TEST(ConnectorEntry, RegistryKeepsGoodNeighbours) {
  const auto list = parse_connector_registry(R"({"x":1,"connectors":[
    {"id":"one","name":"One","endpoint":"e"},
    {"id":"two","name":"Two"},
    {"id":"three","name":"  ","endpoint":"e"},
    5,
    {"id":"four","name":"Four","endpoint":"e","status":"beta"}]})");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, "one");
  EXPECT_EQ(list[1].id, "four");
  EXPECT_EQ(list[1].status, "beta");
  for (const char* text : {"[]", "{}", R"({"connectors":{}})", "not json", ""}) {
    EXPECT_TRUE(parse_connector_registry(text).empty()) << text;
    EXPECT_FALSE(read_registry_text(text).is_list) << text;
  }
  EXPECT_TRUE(read_registry_text(R"({"connectors":[]})").is_list);
  // Bytes that are not UTF-8, even under a member the entry does not name, make the text
  // unreadable to the document reader; the registry is refused as a whole.
  const std::string bad = "{\"connectors\":[{\"id\":\"one\",\"name\":\"One\",\"endpoint\":\"e\",\"x\":\"a\xC9\"}]}";
  EXPECT_FALSE(json::parse_value(bad).has_value());
  EXPECT_FALSE(read_registry_text(bad).is_list);
  EXPECT_TRUE(parse_connector_registry(bad).empty());
}

// What the document reader refuses under a member no entry names refuses the whole registry
// too, whichever reader takes it; what it accepts there leaves the entry in place.
TEST(ConnectorEntry, RegistryTakesTheDocumentsVerdictOnMembersItPassesOver) {
  const std::string deep = std::string(127, '[') + std::string(127, ']');
  const std::string shallow = std::string(100, '[') + std::string(100, ']');
  struct Case {
    std::string member;
    bool readable;
  };
  const Case cases[] = {
      {R"(-6.6666666e66665)", false},  // beyond a double
      {R"(1e400)", false},
      {R"(1e-400)", true},  // rounds to zero
      {R"("\ud800")", false},  // lone surrogate
      {R"("\udc00x")", false},
      {R"("\ud83d\ude00")", true},
      {R"({"a":[1e309]})", false},
      {deep, false},  // past the document's limit, counting the levels above it
      {shallow, true},
      {R"([1,{"b":"\u00e9"}])", true},
  };
  for (const Case& c : cases) {
    const std::string text = R"({"connectors":[{"id":"one","name":"One","endpoint":"e","x":)" + c.member + "}]}";
    ASSERT_EQ(json::parse_value(text).has_value(), c.readable) << c.member.substr(0, 40);
    const RegistryText read = read_registry_text(text);
    EXPECT_EQ(read.is_list, c.readable) << c.member.substr(0, 40);
    EXPECT_EQ(read.entries.size(), c.readable ? 1u : 0u) << c.member.substr(0, 40);
  }
}

}  // namespace
}  // namespace drav::connectors
