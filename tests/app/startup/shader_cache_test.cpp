#include "startup/shader_cache.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;

// The driver's own rules for its cache folder (Mesa's disk cache): the cache folder variable,
// its older name, the XDG cache folder, then the account's ~/.cache; off by its switch.
TEST(ShaderCache, FindsTheFolderTheDriverWrites) {
  struct Case {
    const char* name;
    ShaderCacheEnv env;
    std::optional<fs::path> want;
  };
  const Case cases[] = {
      {"account home", {{}, {}, {}, {}, {}, "/home/ada"}, fs::path("/home/ada/.cache/mesa_shader_cache")},
      {"xdg", {{}, {}, {}, {}, "/x/cache", "/home/ada"}, fs::path("/x/cache/mesa_shader_cache")},
      {"dir", {{}, {}, "/d", "/old", "/x/cache", "/home/ada"}, fs::path("/d/mesa_shader_cache")},
      {"old dir", {{}, {}, {}, "/old", "/x/cache", "/home/ada"}, fs::path("/old/mesa_shader_cache")},
      {"off", {"true", {}, {}, {}, "/x", "/h"}, std::nullopt},
      {"off by 1", {"1", {}, {}, {}, "/x", "/h"}, std::nullopt},
      {"off by its old name", {{}, "yes", {}, {}, "/x", "/h"}, std::nullopt},
      {"on by the new name over the old", {"false", "true", {}, {}, "/x", "/h"}, fs::path("/x/mesa_shader_cache")},
      {"an unknown word is no switch", {"maybe", {}, {}, {}, "/x", "/h"}, fs::path("/x/mesa_shader_cache")},
      {"no home", {{}, {}, {}, {}, {}, ""}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(shader_cache_folder(c.env), c.want) << c.name;
}

TEST(ShaderCache, JudgesTheNearestFolderThatExists) {
  test::TempDir dir;
  // Not made yet: the driver would make it in the temporary folder, which takes writes.
  EXPECT_EQ(cache_folder_refusal(dir / "a" / "b" / "mesa_shader_cache", 0), CacheRefusal::None);
  // No file system has this much free.
  EXPECT_EQ(cache_folder_refusal(dir / "a" / "mesa_shader_cache", UINT64_MAX), CacheRefusal::NoSpace);
  // A file where a folder must go: the driver could make nothing there.
  std::ofstream(dir / "file") << "x";
  EXPECT_EQ(cache_folder_refusal(dir / "file" / "mesa_shader_cache", 0), CacheRefusal::NotWritable);
}

}  // namespace
}  // namespace drav::app
