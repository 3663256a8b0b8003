/*
 * Checks percent encoding against a table of inputs, the space flag and exact outputs.
 */
#include "drav/core/url_encode.h"

#include <gtest/gtest.h>

namespace drav::core {
namespace {

TEST(PercentEncode, KeepsUnreservedAndEncodesTheRest) {
  struct Case {
    std::string_view in;
    // Changes only how a space is written: "a b" gives a%20b or a+b, while a literal + becomes
    // %2B, so the two stay distinct.
    bool plus;
    std::string_view out;
  };
  // Expected values follow RFC 3986 section 2.3 (unreserved set) and upper-case hex (2.1).
  const Case cases[] = {
      {"abcXYZ019-._~", false, "abcXYZ019-._~"},
      {"../x", false, "..%2Fx"},
      {"a b", false, "a%20b"},
      {"a b", true, "a+b"},
      {"a+b&c=d", true, "a%2Bb%26c%3Dd"},
      {std::string_view("\0\x7f", 2), false, "%00%7F"},
      {"\xc3\xa9", false, "%C3%A9"},
      {"", false, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(percent_encode(c.in, c.plus), c.out) << c.in;
}

}  // namespace
}  // namespace drav::core
