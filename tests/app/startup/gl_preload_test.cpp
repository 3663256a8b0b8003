/*
 * Tests the early loading of the OpenGL driver in two layers. The choice of driver file is a
 * function of plain inputs, checked from a table against dummy files in a temporary home. The
 * loading is checked in the test process itself, by looking for the driver among its mapped files.
 * Mappings belong to the whole process, so the tests that expect no driver need a process where
 * none was loaded before.
 */
#include "startup/gl_preload.h"

#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Whether a mapped file of this process has this name.
bool mapped(const std::string& file_name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.size() >= file_name.size() && line.ends_with("/" + file_name)) return true;
  // The match includes the slash, so only a whole file name counts: "/usr/lib/dri/swrast_dri.so"
  // matches "swrast_dri.so", "/usr/lib/xswrast_dri.so" does not.
  return false;
}

TEST(GlPreload, PicksTheDriverBesideTheVendorLibrary) {
  test::TempHome home;
  const fs::path lib = home.root() / "lib";
  const fs::path bare = home.root() / "bare";
  fs::create_directories(lib / "dri");
  fs::create_directories(bare);
  std::ofstream(lib / "libGLX_mesa.so.0") << "x";
  std::ofstream(bare / "libGLX_mesa.so.0") << "x";
  std::ofstream(lib / "dri" / "swrast_dri.so") << "x";
  struct Case {
    const char* name;
    GlPreloadInputs in;
    std::optional<fs::path> want;
  };
  // Each case after the first changes one input of the first, so each refusal has a single cause.
  const Case cases[] = {
      {"mesa beside its drivers", {true, false, lib / "libGLX_mesa.so.0", false}, lib / "dri" / "swrast_dri.so"},
      {"no display", {false, false, lib / "libGLX_mesa.so.0", false}, std::nullopt},
      {"user chose the vendor or driver", {true, true, lib / "libGLX_mesa.so.0", false}, std::nullopt},
      {"another vendor serves the screen", {true, false, lib / "libGLX_mesa.so.0", true}, std::nullopt},
      {"no vendor library", {true, false, std::nullopt, false}, std::nullopt},
      {"no driver folder", {true, false, bare / "libGLX_mesa.so.0", false}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(dri_driver_to_preload(c.in), c.want) << c.name;
}

// The system's Mesa (scripts/install-deps installs it): the driver is loaded with no window.
TEST(GlPreload, LoadsTheSystemDriverOnAWorker) {
  test::TempHome home;
  home.set_env("DISPLAY", ":0");
  for (const char* steer : {"__GLX_VENDOR_LIBRARY_NAME", "LIBGL_DRIVERS_PATH", "MESA_LOADER_DRIVER_OVERRIDE",
                            "LIBGL_ALWAYS_INDIRECT"})
    home.unset_env(steer);
  ASSERT_FALSE(mapped("swrast_dri.so")) << "the driver is loaded before the test";
  ASSERT_TRUE(start_gl_preload());
  // A true return only says that loading has begun on another thread, so the mapping is polled
  // every 10 ms until the deadline.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!mapped("swrast_dri.so") && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(mapped("swrast_dri.so"));
  EXPECT_TRUE(mapped("libGLX_mesa.so.0.0.0") || mapped("libGLX_mesa.so.0"));
}

TEST(GlPreload, LeavesAUserChosenDriverAlone) {
  test::TempHome home;
  home.set_env("DISPLAY", ":0");
  home.set_env("LIBGL_DRIVERS_PATH", "/nowhere");
  EXPECT_FALSE(start_gl_preload());
  // With the override gone too, the missing display alone must be enough to refuse.
  home.unset_env("DISPLAY");
  home.unset_env("LIBGL_DRIVERS_PATH");
  EXPECT_FALSE(start_gl_preload());
  EXPECT_FALSE(mapped("swrast_dri.so"));
}

}  // namespace
}  // namespace drav::app
