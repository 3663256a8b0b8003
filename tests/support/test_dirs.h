#pragma once
// Where the sources and the build are. Spelled as calls rather than string literals so that a
// test's object does not depend on the folder the tree was cloned into, and the compiler cache
// serves a second clone.
namespace drav::test {
const char* source_dir();
const char* binary_dir();
}  // namespace drav::test

#define DRAV_SOURCE_DIR (::drav::test::source_dir())
#define DRAV_BINARY_DIR (::drav::test::binary_dir())
