/*
 * Gives out two root paths taken from preprocessor macros.
 */
#include "support/test_dirs.h"

namespace drav::test {

const char* source_dir() { return DRAV_TEST_SOURCE_ROOT; }
const char* binary_dir() { return DRAV_TEST_BINARY_ROOT; }

}  // namespace drav::test
