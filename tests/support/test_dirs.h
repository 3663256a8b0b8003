#pragma once
// Where the sources and the build are. Spelled as calls rather than string literals so that a
// test's object does not depend on the folder the tree was cloned into, and the compiler cache
// serves a second clone.
namespace drav::test {
const char* source_dir();
const char* binary_dir();
// The Python the fakes, fixtures and comparators run under: Debian's, whose packages
// (websockets, Pillow) scripts/install-deps installs; the first python3 on PATH may lack them.
inline constexpr const char* kPython3 = "/usr/bin/python3";
}  // namespace drav::test

#define DRAV_SOURCE_DIR (::drav::test::source_dir())
#define DRAV_BINARY_DIR (::drav::test::binary_dir())
