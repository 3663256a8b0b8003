// The fifteen built-in skills, skill summaries, a skill's file listing and the description rule.
#include <gtest/gtest.h>

#include <fstream>

#include "library/builtin_skills.h"
#include "library/frontmatter.h"
#include "support/temp_home.h"

namespace drav::library {
namespace {
namespace fs = std::filesystem;

// The expected names and descriptions, in the order builtin_skill_files() returns them, since the
// test pairs the two lists by index. The first ten are also the template's skills and carry a
// licence and metadata; a new entry placed among them would shift that boundary and the index used
// for "verify".
const std::vector<std::pair<std::string, std::string>> kSkills = {
    {"add-stripe-checkout",
     "Adds Stripe Checkout payments to a web app: a server endpoint that creates a Checkout Session, a pay button, "
     "success and cancel pages, and a verified webhook. Use when the user wants to accept payments, add a checkout, "
     "subscriptions or a pay button with Stripe."},
    {"code-review",
     "Reviews code changes (a diff, branch or pull request) for bugs, security issues and clarity, and gives specific, "
     "prioritized feedback. Use when the user asks for a review, asks to check a PR or diff, or asks if code is ready "
     "to merge."},
    {"debug-error",
     "Finds the root cause of an error, crash or wrong behaviour and fixes it, then proves the fix. Use when the user "
     "pastes an error message, stack trace or log, or says something is broken or not working."},
    {"deploy-web-app",
     "Prepares and deploys a web app to a hosting platform, sets environment variables, and checks the live site "
     "works. Use when the user asks to deploy, publish, host or put their app online."},
    {"explain-repo",
     "Explains an unfamiliar codebase: what it does, how it is structured, how to run it, and where key logic lives. "
     "Use when the user asks to explain, onboard to, map or summarize a repository or project."},
    {"fix-failing-tests",
     "Runs the test suite, finds why tests fail, fixes the cause and re-runs until they pass. Use when the user says "
     "tests are failing, CI is red, or asks to make the tests pass."},
    {"security-check",
     "Checks a project for common security problems: leaked secrets, vulnerable dependencies, injection, missing auth "
     "and unsafe config. Use when the user asks for a security check, audit, or before publishing or open-sourcing a "
     "repo."},
    {"shopify-theme-edit",
     "Makes changes to a Shopify theme (sections, blocks, styles, Liquid templates) and previews them safely before "
     "publishing. Use when the user wants to change their Shopify store's design, add a section, or edit Liquid, "
     "theme CSS or JS."},
    {"write-readme",
     "Writes or updates a clear README for a project based on what the code actually does. Use when the user asks for "
     "a README, project docs, setup instructions, or to prepare a repo for publishing."},
    {"write-tests",
     "Writes automated tests for existing code using the project's own test framework, and runs them. Use when the "
     "user asks to add tests, improve coverage, or test a function, module or endpoint."},
    {"verify", "Prove a change actually works \xE2\x80\x94 the localhost loop, tests, and what counts as evidence."},
    {"init", "Write this project's DRAV.md so future sessions start with the context you had to dig for."},
    {"simplify",
     "Review changed code for reuse, dead weight and altitude, then apply the fixes. Quality, not bug-hunting."},
    {"security-review",
     "Review changed code for real, exploitable security problems \xE2\x80\x94 with a concrete attack path, not a "
     "checklist."},
    {"build-web-app", "Scaffold a full-stack web app with backend and frontend, then verify it runs."},
};

// Walks both lists in step. The sizes are asserted first because the loop indexes kSkills and the
// template by the same i.
TEST(BuiltinLibrary, TheFifteenSkills) {
  const auto all = builtin_skill_files();
  ASSERT_EQ(all.size(), kSkills.size());
  ASSERT_EQ(builtin_skill_template().size(), 10u);
  for (std::size_t i = 0; i < all.size(); ++i) {
    const auto& [name, description] = kSkills[i];
    EXPECT_EQ(all[i].name, name);
    // The folder name passed in is deliberately unlike any skill, so a file whose front matter
    // lacks a name would come out as "fallback" and fail the next check.
    const SkillSummary s = read_skill_summary("fallback", all[i].text);
    EXPECT_EQ(s.name, name);
    EXPECT_EQ(s.description, description) << name;
    EXPECT_TRUE(s.body.starts_with("# ")) << name;
    EXPECT_EQ(check_skill_description(s.description), std::nullopt) << name;
    const std::string_view text = all[i].text;
    // Checks that each line feed follows a carriage return, so a file saved with bare line feeds
    // fails here.
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
      EXPECT_EQ(text[at - 1], '\r') << name;
    const SplitMarkdown split = split_front_matter(text);
    const FrontMatterValue* meta = front_matter_find(split.front_matter, "metadata");
    EXPECT_EQ(front_matter_get(split.front_matter, "license").has_value(), i < 10) << name;
    // An assertion and not an expectation, because for the first ten skills meta is dereferenced
    // below. The map check that follows guards the entries lookups in the same way.
    ASSERT_EQ(meta != nullptr, i < 10) << name;
    if (meta) {
      ASSERT_TRUE(meta->map()) << name;
      EXPECT_TRUE(front_matter_get(meta->map()->entries, "author")) << name;
      EXPECT_TRUE(front_matter_get(meta->map()->entries, "version")) << name;
    }
    if (i < 10) {
      // The template must hold the same bytes in the same order as the first ten built-in files.
      EXPECT_EQ(builtin_skill_template()[i].text, text);
    }
  }
  ASSERT_TRUE(builtin_skill_texts("verify"));
  // Index 10 is the first skill after the template's ten. The lookup is by exact name, so "Verify"
  // with a capital finds nothing.
  EXPECT_EQ(*builtin_skill_texts("verify"), all[10].text);
  EXPECT_EQ(builtin_skill_texts("Verify"), std::nullopt);
  EXPECT_EQ(builtin_skill_texts("nope"), std::nullopt);
}

// Without front matter the name comes from the folder argument and the description from the first
// line that is neither blank nor a heading; the line after it is not joined on. The body keeps its
// heading and loses just the leading blank line.
TEST(BuiltinLibrary, SummaryFallsBackToFolderAndFirstLine) {
  SkillSummary s = read_skill_summary("lint-fix", "\n# Lint fix\n\nRun the linter and fix what it finds.\nMore.");
  EXPECT_EQ(s.name, "lint-fix");
  EXPECT_EQ(s.description, "Run the linter and fix what it finds.");
  EXPECT_EQ(s.body, "# Lint fix\n\nRun the linter and fix what it finds.\nMore.");
  // A repeated .skill ending is removed in full, so "deploy.skill.skill" becomes "deploy", and a
  // name made of nothing else becomes empty.
  EXPECT_EQ(read_skill_summary("deploy.skill.skill", "x").name, "deploy");
  EXPECT_EQ(read_skill_summary(".skill.skill", "x").name, "");
  // A name in the front matter wins over the folder's. The blank line and the spaces before the
  // body are trimmed.
  s = read_skill_summary("folder", "---\nname: other\ndescription: d\n---\n\n  body");
  EXPECT_EQ(s.name, "other");
  EXPECT_EQ(s.description, "d");
  EXPECT_EQ(s.body, "body");
}

// Blank text counts as empty, and the limit of 1024 is inclusive: 1025 is the first length
// refused, with the actual count in the message. The accented string shows that characters are
// counted, since a limit on bytes would refuse its 2,048.
TEST(BuiltinLibrary, DescriptionRule) {
  EXPECT_EQ(check_skill_description("   "), "The description is empty; it is all the model sees before it loads the skill.");
  EXPECT_EQ(check_skill_description(std::string(1024, 'a')), std::nullopt);
  EXPECT_EQ(check_skill_description(std::string(1025, 'a')), "The description is 1025 characters; the limit is 1024.");
  std::string accents;
  for (int i = 0; i < 1024; ++i) accents += "\xC3\xA9";  // 2,048 bytes, 1,024 characters
  EXPECT_EQ(check_skill_description(accents), std::nullopt);
}

// Creates missing parent folders, so a test can name a deep path directly.
void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << "x";
}

// Covers what a listing leaves out: files too deep, links, and whatever comes after the cap.
TEST(BuiltinLibrary, SkillFilesDepthLinksAndCap) {
  test::TempDir dir;
  const fs::path skill = dir.path() / "s";
  touch(skill / "scripts" / "run.sh");
  touch(skill / "scripts" / "lib" / "a.py");
  touch(skill / "scripts" / "lib" / "b.py");
  // This file lies three folders below scripts and is listed; the next one lies four below and is
  // not, which fixes the depth limit between them.
  touch(skill / "scripts" / "1" / "2" / "3" / "four.txt");
  touch(skill / "scripts" / "1" / "2" / "3" / "4" / "five.txt");
  touch(dir.path() / "outside" / "secret.txt");
  // Both links point at a file that exists, so their absence from the listing comes from their
  // being links and not from a broken target.
  fs::create_directory_symlink(dir.path() / "outside", skill / "scripts" / "link");
  fs::create_symlink(dir.path() / "outside" / "secret.txt", skill / "scripts" / "file-link.txt");
  // Paths are relative to the skill's folder, keep the "scripts/" prefix, use forward slashes and
  // come sorted, so the comparison also fixes the order.
  EXPECT_EQ(list_skill_files(skill, "scripts"),
            (std::vector<std::string>{"scripts/1/2/3/four.txt", "scripts/lib/a.py", "scripts/lib/b.py",
                                      "scripts/run.sh"}));
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_EQ(list_skill_files(skill, "references"), std::vector<std::string>{});

  const fs::path big = dir.path() / "big";
  // Three folders of 100 files make 300. No single folder reaches the cap of 200, so the count has
  // to run across the whole walk.
  for (int d = 0; d < 3; ++d)
    for (int f = 0; f < 100; ++f) touch(big / "scripts" / ("d" + std::to_string(d)) / ("f" + std::to_string(1000 + f)));
  EXPECT_EQ(list_skill_files(big, "scripts").size(), 200u);
}

}  // namespace
}  // namespace drav::library
