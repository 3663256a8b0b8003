/*
 * Checks the project file listing on real folders, once through git and otherwise by walking the
 * tree. Each test builds its own temporary folder and compares the complete sorted list, so an
 * extra entry fails as surely as a missing one.
 */
#include "agent/context/project_files.h"

#include <fstream>

#include <gtest/gtest.h>

#include "drav/platform/child_commands.h"
#include "support/temp_home.h"

namespace {

using namespace drav;
using namespace drav::relay;
namespace fs = std::filesystem;
using Files = std::vector<std::string>;

void write(const fs::path& p, const std::string& text = "x") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

TEST(ProjectFileList, RepositoryTrackedAndUntrackedOnceInByteOrder) {
  test::TempDir dir;
  write(dir / ".gitignore", "*.log\n");
  write(dir / "b.txt");
  write(dir / "A.txt");
  write(dir / "src" / "m.cpp");
  write(dir / "untracked.txt");
  write(dir / "skip.log");
  // Leaves one untracked file and one ignored file out of the index. The identity is given on the
  // command line, so the commit does not need one configured on the machine.
  auto init = platform::shell_command_in_dir(
                  "git init -q . && git add .gitignore b.txt A.txt src && git -c user.email=t@t -c user.name=t "
                  "commit -qm i",
                  dir.path())
                  .output();
  ASSERT_TRUE(init && init->status.success());
  EXPECT_EQ(list_project_files(dir.path()), (Files{".gitignore", "A.txt", "b.txt", "src/m.cpp", "untracked.txt"}));
  EXPECT_EQ(git_output_lines(dir.path(), {"ls-files", "src"}), Files{"src/m.cpp"});
  EXPECT_EQ(git_output_lines(dir.path(), {"no-such-command"}), std::nullopt);
}

TEST(ProjectFileList, WalkOutsideARepository) {
  test::TempDir dir;
  // Names are matched with case: `dist` and `Library` are left out while `Dist` and `library`
  // stay. The link to `src` is listed as one entry and not entered, so `a.c` appears once.
  for (const char* p : {".env", ".github/w.yml", "node_modules/m/i.js", "__pycache__/c.pyc", "dist", "Dist",
                        "library/l.txt", "Library/x", "src/a.c", "deep/er/f.txt"})
    write(dir / p);
  fs::create_symlink(dir / "src", dir / "srclink");
  EXPECT_EQ(list_project_files(dir.path()),
            (Files{"Dist", "deep/er/f.txt", "library/l.txt", "src/a.c", "srclink"}));
  fs::create_directories(dir / "empty");
  EXPECT_TRUE(list_project_files(dir / "empty").empty());
  EXPECT_TRUE(list_project_files(dir / "missing").empty());
}

TEST(ProjectFileList, WalkStopsAtFourThousand) {
  test::TempDir dir;
  for (int i = 0; i < 4100; ++i) write(dir / ("f" + std::to_string(i)));
  // The 4100 files at the top already pass the limit, so this deeper one must not take a place in
  // the list.
  write(dir / "sub" / "late.txt");
  const Files got = list_project_files(dir.path());
  EXPECT_EQ(got.size(), 4000u);
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
  EXPECT_EQ(std::find(got.begin(), got.end(), "sub/late.txt"), got.end());
}

}  // namespace
