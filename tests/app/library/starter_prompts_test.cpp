// The built-in prompt list, the one-time seeding into a Drive folder and the featured order.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "library/starter_prompts.h"
#include "support/temp_home.h"

namespace drav::library {
namespace {
namespace fs = std::filesystem;

// The built-in prompts are checked against a fixed table, then seeded into temporary Drive folders
// whose files are read back. The table serves both steps: its names and order must match the
// built-in list, and its titles are the file names seeding uses. A marker file at the root of the
// Drive folder decides whether seeding does anything, so the tests remove it or look for it
// between runs. Failed writes are produced by swapping the file operations for the whole process
// and putting the defaults back afterwards. The last test sorts items in memory and touches no
// files.
struct Expected {
  const char* name;
  const char* title;
  const char* description;
  std::vector<std::string> inputs;
};

// Kept in order of name, because the test compares by position. A title is also a file name: "Fix
// this error" is seeded as "Fix this error.prompt.json", so changing a title here changes the path
// the seeding tests expect.
const std::vector<Expected> kList = {
    {"add-a-feature", "Build a feature", "Describe a feature and Drav plans and builds it.", {"feature"}},
    {"add-payments", "Add Stripe payments", "Add a working Stripe Checkout in test mode.", {"what_to_sell"}},
    {"deploy-it", "Deploy my app", "Put your app online and check it works.", {"platform"}},
    {"explain-this-repo", "Explain this project", "Get a map of this codebase in 2 minutes.", {}},
    {"fix-my-tests", "Fix my failing tests", "Run the tests and fix what's failing.", {}},
    {"fix-this-error", "Fix this error", "Paste an error and Drav finds the cause.", {"error"}},
    {"make-a-readme", "Write a README", "Create a README from what the code really does.", {}},
    {"review-my-changes", "Review my changes", "Review your uncommitted changes or branch before you merge.", {}},
    {"security-scan", "Security check", "Find leaked keys and common security problems.", {}},
    {"write-tests-for", "Write tests", "Add tests for a file or function.", {"target"}},
};

TEST(StarterPrompts, TheTenBuiltInPrompts) {
  const auto list = builtin_prompts();
  // Must stop the test on a mismatch, since the loop indexes the table with the list's positions.
  ASSERT_EQ(list.size(), kList.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Expected& want = kList[i];
    const std::string_view text = list[i].text;
    EXPECT_EQ(list[i].name, want.name);
    const ParsedPrompt p = parse_prompt_markdown(text);
    EXPECT_EQ(p.name, want.name);
    EXPECT_EQ(p.title, want.title);
    EXPECT_EQ(p.description, want.description);
    std::vector<std::string> inputs;
    for (const PromptInput& in : p.inputs) {
      inputs.push_back(in.name);
      // No built-in input has a default, so each one has to be supplied by the user.
      EXPECT_TRUE(in.required && !in.default_value) << want.name;
    }
    EXPECT_EQ(inputs, want.inputs) << want.name;
    // CRLF throughout, one CRLF after the body, front matter first.
    EXPECT_TRUE(text.starts_with("---\r\n")) << want.name;
    EXPECT_TRUE(text.ends_with("\r\n") && !text.ends_with("\r\n\r\n")) << want.name;
    // Visits every line feed and looks at the byte before it. With "---\r\n" in front, the first
    // is at index 4, so the look back stays inside the text.
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
      EXPECT_EQ(text[at - 1], '\r') << want.name << " at " << at;
    // The parsed body lacks the final line ending. Adding those 2 bytes back must give the exact
    // tail of the file, which shows that parsing changed nothing else in it.
    EXPECT_EQ(p.body + "\r\n", text.substr(text.size() - p.body.size() - 2)) << want.name;
  }
}

TEST(StarterPrompts, SeedingWritesTenObjectsAndTheMarker) {
  test::TempDir drive;
  seed_starter_prompts(drive.path());
  const fs::path folder = drive.path() / "Personal" / "Starter prompts";
  std::size_t count = 0;
  for (const auto& e : fs::directory_iterator(folder)) {
    EXPECT_TRUE(e.path().string().ends_with(".prompt.json")) << e.path();
    ++count;
  }
  // Ten files here and ten different titles found below mean the folder holds nothing else.
  EXPECT_EQ(count, 10u);
  for (const Expected& want : kList) EXPECT_TRUE(fs::exists(folder / (std::string(want.title) + ".prompt.json")));
  // The marker must exist and be empty; the fallback "x" keeps a failed read from passing as an
  // empty file.
  EXPECT_EQ(core::read_whole_file(drive.path() / ".starter-prompts-1").value_or("x"), "");

  const auto fix = PromptObj::deserialize(*core::read_whole_file(folder / "Fix this error.prompt.json"));
  ASSERT_TRUE(fix);
  EXPECT_EQ(fix->name, "fix-this-error");
  EXPECT_EQ(fix->title, "Fix this error");
  EXPECT_EQ(fix->description, "Paste an error and Drav finds the cause.");
  EXPECT_EQ(fix->inputs, std::vector<std::string>{"error"});
  // The CRLF line endings and the unfilled placeholder must survive the trip through JSON.
  EXPECT_TRUE(fix->body.starts_with("I get this error:\r\n\r\n{{error}}\r\n\r\n")) << fix->body;
  // Searched as raw text, because a parsed object with no inputs would not show whether the key
  // was left out or written as an empty list.
  const std::string explain = *core::read_whole_file(folder / "Explain this project.prompt.json");
  EXPECT_EQ(explain.find("\"inputs\""), std::string::npos);
  EXPECT_NE(explain.find("\"name\": \"explain-this-repo\""), std::string::npos);
}

TEST(StarterPrompts, EditedKeptDeletedBackMarkerStops) {
  test::TempDir drive;
  seed_starter_prompts(drive.path());
  const fs::path folder = drive.path() / "Personal" / "Starter prompts";
  // The new content is not even a prompt object, so keeping it shows that seeding leaves an
  // existing file alone whatever it holds.
  std::ofstream(folder / "Write tests.prompt.json", std::ios::binary | std::ios::trunc) << "edited";
  fs::remove(folder / "Deploy my app.prompt.json");
  // With the marker present nothing is touched.
  seed_starter_prompts(drive.path());
  EXPECT_FALSE(fs::exists(folder / "Deploy my app.prompt.json"));
  // Without the marker seeding runs again, now over a folder with one edited and one missing
  // prompt: the first is kept, the second written back.
  fs::remove(drive.path() / ".starter-prompts-1");
  seed_starter_prompts(drive.path());
  EXPECT_EQ(*core::read_whole_file(folder / "Write tests.prompt.json"), "edited");
  EXPECT_TRUE(fs::exists(folder / "Deploy my app.prompt.json"));
  EXPECT_TRUE(fs::exists(drive.path() / ".starter-prompts-1"));
}

TEST(StarterPrompts, FolderThatCannotBeMadeLeavesNoMarker) {
  test::TempDir drive;
  // A plain file named "Personal" makes it impossible to create the folder below it.
  std::ofstream(drive.path() / "Personal") << "a file where the folder goes";
  seed_starter_prompts(drive.path());
  EXPECT_FALSE(fs::exists(drive.path() / ".starter-prompts-1"));
}

// A full disk at the first start writes no prompt, and then no marker either, so the start after
// space came back seeds them; one prompt that will not write is left out and the marker follows.
TEST(StarterPrompts, TheMarkerWaitsForPromptsThatCouldNotBeWritten) {
  using Ops = core::AtomicFileOps;
  const Ops& d = core::default_atomic_file_ops();
  // Only the write is replaced, so opening still works and each prompt fails when its bytes are
  // written. The initializer goes by position: open, write, fsync, rename.
  const Ops full{d.open, [](int, const void*, std::size_t) -> ssize_t { errno = ENOSPC; return -1; }, d.fsync,
                 d.rename};
  const Ops one_refused{[](const char* path, int flags, mode_t mode) {
                          // Looks for the title anywhere in the path, so a temporary file whose
                          // name contains it is refused too.
                          if (std::string_view(path).find("Deploy my app") != std::string_view::npos) {
                            errno = EACCES;
                            return -1;
                          }
                          // The lambda captures nothing, so it asks for the default operations
                          // again instead of using the reference above.
                          return core::default_atomic_file_ops().open(path, flags, mode);
                        },
                        d.write, d.fsync, d.rename};
  const auto prompts_in = [](const fs::path& folder) {
    std::size_t n = 0;
    std::error_code ec;
    // With the error code, a folder that does not exist counts as 0 prompts instead of throwing.
    for (const auto& e : fs::directory_iterator(folder, ec))
      if (e.path().string().ends_with(".prompt.json")) ++n;
    return n;
  };
  test::TempDir drive;
  const fs::path folder = drive.path() / "Personal" / "Starter prompts";
  // The replacement holds for every atomic write in the process until it is reset with null, and
  // it is passed by address, so it must outlive that time. No assertion that could leave the test
  // stands between setting and resetting.
  core::set_atomic_file_ops_for_tests(&full);
  seed_starter_prompts(drive.path());
  core::set_atomic_file_ops_for_tests(nullptr);
  EXPECT_EQ(prompts_in(folder), 0u);
  EXPECT_FALSE(fs::exists(drive.path() / ".starter-prompts-1"));
  // The same folder again with working writes: the failed run must not have left anything that
  // stops this one.
  seed_starter_prompts(drive.path());
  EXPECT_EQ(prompts_in(folder), 10u);
  EXPECT_TRUE(fs::exists(drive.path() / ".starter-prompts-1"));

  test::TempDir other;
  core::set_atomic_file_ops_for_tests(&one_refused);
  seed_starter_prompts(other.path());
  core::set_atomic_file_ops_for_tests(nullptr);
  const fs::path other_folder = other.path() / "Personal" / "Starter prompts";
  // Nine of ten were written, which is enough for the marker. Later starts then skip seeding, so
  // the refused prompt is not tried again while the marker stays.
  EXPECT_EQ(prompts_in(other_folder), 9u);
  EXPECT_FALSE(fs::exists(other_folder / "Deploy my app.prompt.json"));
  EXPECT_TRUE(fs::exists(other.path() / ".starter-prompts-1"));
}

TEST(StarterPrompts, FeaturedOrder) {
  std::vector<LibraryItem> items;
  // "zeta" is no built-in name, and "Explain-This-Repo" differs from one only in case.
  for (const char* n : {"add-payments", "add-a-feature", "zeta", "Explain-This-Repo", "fix-this-error",
                        "explain-this-repo"}) {
    LibraryItem it;
    it.name = n;
    items.push_back(it);
  }
  sort_starter_prompts(items);
  std::vector<std::string> names;
  for (const auto& it : items) names.push_back(it.name);
  // "explain-this-repo", "fix-this-error" and "add-a-feature" move ahead of "add-payments", which
  // was given first. "zeta" stays before "Explain-This-Repo" as given, where sorting by name would
  // swap them; the capitalized spelling does not count as the featured prompt.
  EXPECT_EQ(names, (std::vector<std::string>{"explain-this-repo", "fix-this-error", "add-a-feature", "add-payments",
                                             "zeta", "Explain-This-Repo"}));
}

}  // namespace
}  // namespace drav::library
