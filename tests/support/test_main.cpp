// The test programs' entry. After the tests, the process ends without tearing down the
// statics: worker threads that a test started (a library scan, a list refresh) may still be
// using them, and a teardown under them crashed a program whose tests had all passed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  // The system's own tools only (tests/CMakeLists.txt says why).
  ::setenv("PATH", DRAV_TEST_PATH, 1);
  testing::InitGoogleTest(&argc, argv);
  const int rc = RUN_ALL_TESTS();
  std::fflush(nullptr);
  std::_Exit(rc);
}
