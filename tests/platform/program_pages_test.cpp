// Handing the executable's read-only pages back after start-up.
#include "drav/platform/program_pages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace drav::platform {
namespace {

// The kernel's count of the executable's resident pages in its mappings with `perms`, in kB.
long resident_kb(const std::string& perms) {
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  std::ifstream in("/proc/self/smaps");
  long total = 0;
  bool ours = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
      std::istringstream fields(line);
      std::string range, p, offset, dev, inode, path;
      fields >> range >> p >> offset >> dev >> inode;
      std::getline(fields >> std::ws, path);
      ours = p == perms && path == exe;
      continue;
    }
    if (ours && line.starts_with("Rss:")) total += std::stol(line.substr(4));
  }
  return total;
}

struct Shape {
  virtual ~Shape() = default;
  virtual int sides() const = 0;
};
struct Square : Shape {
  int sides() const override { return 4; }
};

// Pointers the loader fills in at start: relocated constants the release must keep.
const char* const kWords[] = {"alpha", "beta", "gamma"};
int g_written = 0;

TEST(ProgramPages, CodePagesGoBackAndRelocatedDataSurvives) {
  g_written = 41;
  const Square square;
  const Shape* volatile shape = &square;
  const long code_before = resident_kb("r-xp");
  ASSERT_GT(code_before, 256) << "the test program's code should be resident by now";

  EXPECT_GT(release_program_pages(), std::size_t(code_before) * 1024 / 2);
  const long code_after = resident_kb("r-xp");
  EXPECT_LT(code_after, code_before / 2) << "before " << code_before << " kB";

  // What runs next comes back from the file, and what the loader and the program wrote stays.
  EXPECT_EQ(shape->sides(), 4);
  EXPECT_STREQ(kWords[1], "beta");
  EXPECT_EQ(++g_written, 42);
  EXPECT_EQ(std::string(kWords[0]) + kWords[2], "alphagamma");
}

}  // namespace
}  // namespace drav::platform
