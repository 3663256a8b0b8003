/*
 * Checks which native architecture is reported for a machine and a build, with nothing reported
 * when they agree or the machine is unknown.
 */
#include "drav/platform/arch.h"

#include <gtest/gtest.h>

namespace drav::platform {
namespace {

// The machine is compared by its mapped name: aarch64 becomes ARM64, so an ARM64 build gives
// nothing.
TEST(NativeArch, NamesAndTheEqualBuildGivesNothing) {
  struct Case {
    const char* machine;
    const char* build;
    std::optional<std::string> want;
  } cases[] = {
      {"x86_64", "x86_64", std::nullopt},
      {"x86_64", "x86", "x86_64"},
      {"aarch64", "x86_64", "ARM64"},
      {"aarch64", "ARM64", std::nullopt},
      {"armv7l", "x86_64", "ARM32"},
      {"i686", "x86_64", "x86"},
      {"ia64", "x86_64", "IA64"},
      {"riscv64", "x86_64", std::nullopt},
      {"", "x86_64", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(native_arch_for(c.machine, c.build), c.want) << c.machine;
}

TEST(NativeArch, ThisMachineRunsItsOwnBuild) {
  EXPECT_FALSE(build_arch().empty());
  EXPECT_EQ(native_arch(), std::nullopt);  // tests run natively, never emulated
  // Asking again must give the same answer.
  EXPECT_EQ(native_arch(), native_arch());
}

}  // namespace
}  // namespace drav::platform
