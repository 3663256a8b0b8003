// The file count of a drag's uri list.
#include "drav/platform/x11_selection.h"

#include <gtest/gtest.h>

namespace drav::platform {
namespace {

TEST(XdndHover, UriListEntries) {
  struct Case {
    const char* list;
    std::size_t want;
  } cases[] = {
      {"file:///a\r\nfile:///b%20c\r\nfile:///d\r\n", 3},
      {"file:///a\nfile:///b", 2},  // no final line end, bare line feeds
      {"# a comment\r\nfile:///a\r\n\r\n", 1},
      {"", 0},
      {"\r\n \r\n", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(count_uri_list(c.list), c.want) << c.list;
}

}  // namespace
}  // namespace drav::platform
