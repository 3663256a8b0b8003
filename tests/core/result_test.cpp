/*
 * Checks how errno values map to error kinds and names, that an Error keeps its context, and, at
 * compile time, which unexpected types a Result or Status takes. The static_asserts stop the build
 * rather than fail a test.
 */
#include <cerrno>
#include <expected>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "drav/core/result.h"

namespace drav {
namespace {

TEST(CoreResult, ErrnoKindsHaveTheirNames) {
  struct Case { int err; std::string_view name; };
  // 12345 matches none of the kinds listed before it, so it exercises the fallback to
  // Uncategorized.
  for (auto c : {Case{ENOENT, "NotFound"}, Case{EACCES, "PermissionDenied"},
                 Case{EXDEV, "CrossesDevices"}, Case{ENOSPC, "StorageFull"},
                 Case{12345, "Uncategorized"}}) {
    EXPECT_EQ(io_kind_name(io_kind_from_errno(c.err)), c.name) << c.err;
  }
  EXPECT_EQ(io_kind_name(IoKind::Uncategorized), "Uncategorized");
}

TEST(CoreResult, ErrorFromErrnoKeepsContext) {
  auto e = Error::from_errno(ENOENT, "open a.txt");
  EXPECT_EQ(e.kind, IoKind::NotFound);
  EXPECT_EQ(e.os_code, ENOENT);
  EXPECT_TRUE(e.message.starts_with("open a.txt: "));
}

}  // namespace
}  // namespace drav

// A bare text is no failure: only an Error (from fail() or another result) makes one.
static_assert(!std::is_constructible_v<drav::Result<int>, std::unexpected<std::string>>);
static_assert(!std::is_constructible_v<drav::Status, std::unexpected<const char*>>);
// Construction and assignment go through separate overloads in std::expected, so each is pinned on
// its own.
static_assert(!std::is_assignable_v<drav::Result<int>&, std::unexpected<std::string>>);
static_assert(std::is_constructible_v<drav::Result<int>, std::unexpected<drav::Error>>);
static_assert(std::is_assignable_v<drav::Result<int>&, std::unexpected<drav::Error>>);
