/*
 * Checks which folder the program moves to at start, where an empty result means that it stays
 * where it is. decide_start_folder() gets the arguments, current folder, program folder, home and
 * system root as plain inputs, so no test has to change its own working folder. The fixture still
 * makes real folders, because an argument counts only if its folder exists.
 */
#include "startup/startup_cwd.h"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace drav::app {
namespace {

namespace fs = std::filesystem;

TEST(StartFolder, VerbatimPrefix) {
  struct Case {
    std::string_view in, out;
  };
  // The prefix goes only where the short path means the same to Windows. Reserved device names
  // keep it, in either letter case and even with an extension, as do parts that end in a dot or
  // space. CONSOLE, COM0 and LPT0 are not reserved, and "1:" is no drive, so that path stays as it
  // is.
  const Case cases[] = {
      {"\\\\?\\C:\\Users\\me", "C:\\Users\\me"},
      {"\\\\?\\UNC\\server\\share\\x", "\\\\server\\share\\x"},
      {"\\\\?\\C:\\dir\\CON.txt", "\\\\?\\C:\\dir\\CON.txt"},
      {"\\\\?\\C:\\dir\\name.", "\\\\?\\C:\\dir\\name."},
      {"\\\\?\\C:\\dir\\name \\x", "\\\\?\\C:\\dir\\name \\x"},
      {"\\\\?\\C:\\CONSOLE\\x", "C:\\CONSOLE\\x"},
      {"\\\\?\\C:\\com1\\x", "\\\\?\\C:\\com1\\x"},
      {"\\\\?\\C:\\COM0\\LPT0", "C:\\COM0\\LPT0"},
      {"\\\\?\\C:\\conout$", "\\\\?\\C:\\conout$"},
      {"/home/me", "/home/me"},
      {"\\\\?\\1:\\x", "\\\\?\\1:\\x"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_verbatim_prefix(c.in), c.out) << c.in;
}

TEST(StartFolder, FolderArgument) {
  using V = std::vector<std::string>;
  EXPECT_EQ(folder_argument(V{"-p", "/x"}), "/x");
  EXPECT_EQ(folder_argument(V{"--path", "/x"}), "/x");
  EXPECT_EQ(folder_argument(V{"-p"}), std::nullopt);
  EXPECT_EQ(folder_argument(V{"--path", ""}), std::nullopt);
  // The joined form is neither split into option and value nor taken as a folder name.
  EXPECT_EQ(folder_argument(V{"--path=/x"}), std::nullopt);
  EXPECT_EQ(folder_argument(V{"-x", "/x"}), std::nullopt);
  EXPECT_EQ(folder_argument(V{"/x", "/y"}), "/x");
  EXPECT_EQ(folder_argument(V{}), std::nullopt);
}

class StartFolderDecide : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "drav-start-XXXXXX").string();
    // The temporary folder may be reached through a link, so resolve it once to make expected and
    // returned paths compare equal.
    root_ = fs::canonical(::mkdtemp(tmpl.data()));
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "work");
  }
  void TearDown() override { fs::remove_all(root_); }
  StartFolderInputs inputs(std::vector<std::string> args, fs::path current) {
    StartFolderInputs in;
    in.args = std::move(args);
    in.current = current;
    in.program_folder = root_ / "bin";
    in.home = root_ / "home";
    return in;
  }
  fs::path root_;
};

TEST_F(StartFolderDecide, ExistingFolderArgumentWins) {
  auto in = inputs({(root_ / "work" / ".." / "work").string()}, root_ / "bin");
  EXPECT_EQ(decide_start_folder(in), root_ / "work");
}

TEST_F(StartFolderDecide, OrdinaryFolderIsKept) {
  EXPECT_EQ(decide_start_folder(inputs({}, root_ / "work")), std::nullopt);
}

TEST_F(StartFolderDecide, ProgramFolderMovesHome) {
  EXPECT_EQ(decide_start_folder(inputs({}, root_ / "bin")), root_ / "home");
  // Appending an empty part adds a trailing slash, which must not hide the match with the program
  // folder.
  EXPECT_EQ(decide_start_folder(inputs({}, root_ / "bin" / "")), root_ / "home");
  // Paths here are case-sensitive: another spelling is another folder.
  auto upper = root_ / "BIN";
  EXPECT_EQ(decide_start_folder(inputs({}, upper)), std::nullopt);
}

TEST_F(StartFolderDecide, MissingArgumentFallsBackToTheUsualRule) {
  EXPECT_EQ(decide_start_folder(inputs({(root_ / "nope").string()}, root_ / "bin")), root_ / "home");
  EXPECT_EQ(decide_start_folder(inputs({"-x"}, root_ / "work")), std::nullopt);
}

TEST_F(StartFolderDecide, SystemRootPrefix) {
  auto in = inputs({}, root_ / "work.old");
  // The system root is compared as a text prefix regardless of case: "work.old" starts with
  // "WORK", so the start moves home.
  in.system_root = (root_ / "WORK").string();
  EXPECT_EQ(decide_start_folder(in), root_ / "home");
  // An empty string is a prefix of every path, so it has to count as no system root.
  in.system_root = "";
  EXPECT_EQ(decide_start_folder(in), std::nullopt);
}

TEST_F(StartFolderDecide, UnreadableCurrentFolderGoesHome) {
  auto in = inputs({}, {});
  in.current.reset();
  EXPECT_EQ(decide_start_folder(in), root_ / "home");
  // With neither a readable current folder nor a home there is no target, so the result is empty.
  in.home.reset();
  EXPECT_EQ(decide_start_folder(in), std::nullopt);
}

}  // namespace
}  // namespace drav::app
