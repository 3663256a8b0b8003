/*
 * Checks the text load_skill_tool gives back for built-in skills, the user's skills, a skill file
 * in the Drive and a project's own skills. A refusal is also returned as text, in angle brackets,
 * while a loaded skill starts with the header line that parse_skill_header_line reads. The fixture
 * puts skill files under a temporary home, and a library.json there turns skills off. One test
 * sends the same tool through TurnToolRunner and follows the events that reach a pane. Expected
 * texts are written out in full, so a change in wording, order or blank lines shows up here.
 */
#include "agent/relay_client/tools/skill_tool.h"

#include <fstream>

#include <gtest/gtest.h>

#include "agent/relay_client/tools/coordination_tools.h"
#include "agent/relay_client/tools/skill_library.h"
#include "agent/relay_client/channel/turn_channel.h"
#include "agent/relay_client/turn/turn_tool_runner.h"
#include "settings/data_dirs.h"
#include "support/fake_pane.h"
#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace {

using namespace drav;
using namespace drav::relay;
namespace fs = std::filesystem;

// The last line of each loaded skill. It is a copy of the wording, so changing the tool's text
// means changing it here too.
constexpr const char* kTail = "Follow this procedure for the current task.";


class SkillTool : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    // Set here and not at the declaration, because the path depends on the home that is in force
    // when the test runs. Just the project folder is created; the skill folders come with the
    // files each test writes.
    skills = settings::config_dir() / "skills";
    project = home() / "proj";
    fs::create_directories(project);
  }
  void add_deploy() {
    // The skill has front matter, blank space before its first step, a nested reference, a script
    // and a link to that script, so one fixture covers what is cut from the body and what is left
    // out of the file list.
    drav::test::write_file(skills / "deploy" / "SKILL.md", "---\nname: deploy\ndescription: Ship it\n---\n\n  Step one.\nStep two.\n");
    drav::test::write_file(skills / "deploy" / "references" / "notes.md", "n");
    drav::test::write_file(skills / "deploy" / "references" / "deep" / "more.md", "m");
    drav::test::write_file(skills / "deploy" / "scripts" / "run.sh", "#!/bin/sh\n");
    fs::create_symlink(skills / "deploy" / "scripts" / "run.sh", skills / "deploy" / "scripts" / "link.sh");
  }
  fs::path skills;
  fs::path project;
};

TEST_F(SkillTool, BuiltinNamesLoadAlikeWithBlanksAndSlashes) {
  const std::string plain = load_skill_tool("verify", std::nullopt);
  ASSERT_TRUE(plain.starts_with("# Skill: verify\n\n")) << plain;
  EXPECT_TRUE(plain.ends_with("\n\n---\n" + std::string(kTail))) << plain;
  EXPECT_EQ(plain.find("---\nname:"), std::string::npos) << "front matter is not part of the body";
  // Blanks around the name and slashes in front of it are dropped before the lookup, so all three
  // spellings give the same text, header included.
  EXPECT_EQ(load_skill_tool(" verify ", std::nullopt), plain);
  EXPECT_EQ(load_skill_tool("//verify", std::nullopt), plain);
  EXPECT_EQ(parse_skill_header_line(plain), std::optional<std::string>("verify"));
}

TEST_F(SkillTool, FolderSkillListsItsReferencesThenScripts) {
  add_deploy();
  const std::string dir = (skills / "deploy").string();
  // The blank line and two spaces before the first step are gone, while the newline after the last
  // one stays, hence three newlines before the rule. References come before scripts and are sorted
  // by path, so deep/more.md precedes notes.md. The symbolic link link.sh is not listed.
  EXPECT_EQ(load_skill_tool("deploy", project),
            "# Skill: deploy\n\nStep one.\nStep two.\n\n\n---\nThis skill's folder is " + dir +
                ". These files are in it and are NOT loaded: read one with read_file only when a step points to it, "
                "and run a script only with run_command (it asks the person like any other command).\n"
                "- references/deep/more.md\n- references/notes.md\n- scripts/run.sh\n" +
                kTail);
}

TEST_F(SkillTool, BareFolderAndSingleFileNotes) {
  drav::test::write_file(skills / "bare" / "SKILL.md", "Just do it.");
  // A single-file skill is an older form that the Drive still holds.
  const fs::path lint = settings::user_data_root() / "drive" / "lint.skill.md";
  drav::test::write_file(lint, "---\nname: lint\n---\nRun the linter.");
  // A folder with nothing beside SKILL.md gets the short note without a file list, and a
  // single-file skill is described by its file path instead of a folder.
  EXPECT_EQ(load_skill_tool("bare", std::nullopt),
            "# Skill: bare\n\nJust do it.\n\n---\nThis skill's folder is " + (skills / "bare").string() + ".\n" + kTail);
  EXPECT_EQ(load_skill_tool("lint", std::nullopt), "# Skill: lint\n\nRun the linter.\n\n---\nThis skill is the file " +
                                                       lint.string() + ".\n" + kTail);
}

TEST_F(SkillTool, UnknownNameListsEnabledSkillsInLibraryOrder) {
  add_deploy();
  drav::test::write_file(skills / "lint" / "SKILL.md", "lint");
  drav::test::write_file(project / ".drav" / "skills" / "local" / "SKILL.md", "Project steps.");
  // Turns off one skill of the user's and one built-in, to show that both kinds disappear from the
  // list below.
  drav::test::write_file(settings::config_dir() / "library.json", R"({"disabled":["skill:lint","skill:init"]})");
  // The built-in skills and the user's, by name; the turned-off ones left out.
  const std::string builtin_a = "add-stripe-checkout, build-web-app, code-review, debug-error, deploy, deploy-web-app, "
                                "explain-repo, fix-failing-tests, ";
  // The list is cut in two because the project's local skill sorts between the halves. Without a
  // project the same halves join directly.
  const std::string builtin_b = "security-check, security-review, shopify-theme-edit, simplify, verify, write-readme, "
                                "write-tests";
  // The refusal quotes the name as it was asked for, with its leading blank, although the lookup
  // ignores blanks.
  EXPECT_EQ(load_skill_tool(" nope", project),
            "<no skill named \" nope\". Installed: " + builtin_a + "local, " + builtin_b + ".>");
  EXPECT_TRUE(load_skill_tool("local", project).starts_with("# Skill: local\n\nProject steps."));
  // Without a project (a review, an SSH turn) only the global and built-in skills are found.
  EXPECT_EQ(load_skill_tool("local", std::nullopt),
            "<no skill named \"local\". Installed: " + builtin_a + builtin_b + ".>");
}

TEST_F(SkillTool, TurnedOffAndNoneInstalled) {
  add_deploy();
  // Leaves the JSON array open after the first entry. The loop adds ,"skill:<name>" for each
  // built-in and the write below closes the array, so no skill is left on.
  std::string off = R"({"disabled":["skill:deploy")";
  for (const auto& s : drav::library::builtin_skill_files()) off += ",\"skill:" + std::string(s.name) + "\"";
  drav::test::write_file(settings::config_dir() / "library.json", off + "]}");
  // A known skill that is off gets its own answer, so the caller can tell it from a wrong name.
  EXPECT_EQ(load_skill_tool("deploy", std::nullopt),
            "<the skill \"deploy\" is turned off in the Library. Only the person can turn it on, in Settings \xE2\x96\xB8 "
            "Library; do the work without it.>");
  // An unknown name with no skill turned on gets this text in place of an empty list, even though
  // the deploy folder is on disk.
  EXPECT_EQ(load_skill_tool("other", std::nullopt),
            "<no skills are installed. Skills live in ~/.drav/skills and a project's .drav/skills (`<name>/SKILL.md` "
            "folders), and in Drav Drive; there is nothing to load.>");
}

TEST_F(SkillTool, SkillThatIsNotTextIsNotOffered) {
  // The bytes FF and FE cannot occur in UTF-8. The skill is then treated as if it were not there:
  // the name is unknown and the list leaves it out.
  drav::test::write_file(skills / "broken" / "SKILL.md", std::string("bad \xFF\xFE bytes"));
  EXPECT_EQ(load_skill_tool("broken", std::nullopt),
            "<no skill named \"broken\". Installed: add-stripe-checkout, build-web-app, code-review, debug-error, "
            "deploy-web-app, explain-repo, fix-failing-tests, init, security-check, security-review, shopify-theme-edit, "
            "simplify, verify, write-readme, write-tests.>");
}

TEST_F(SkillTool, RoutedCallPostsTheLoadedSkill) {
  // The runner gets the sending end and the pane the receiving end, so the pane sees just what the
  // tool calls post.
  auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
  drav::test::FakePane pane(std::move(rx));
  ToolCallContext ctx;
  ctx.cwd = project;
  TurnToolRunner runner(std::move(ctx), std::make_shared<JournalCell>(std::nullopt), std::move(tx));
  add_coordination_tools(runner.tools);
  ToolCallSite site;
  site.id = "c1";
  auto ok = turn_tool_runner(runner, ToolRequest{"c1", "skill", R"({"name":"/verify"})", 0}, site);
  auto bad = turn_tool_runner(runner, ToolRequest{"c2", "skill", R"({"name":"nope"})", 0}, site);
  EXPECT_TRUE(ok.content.starts_with("# Skill: verify"));
  EXPECT_TRUE(bad.content.starts_with("<no skill named"));
  // Three events for the call that loads and two for the one that fails. The pane receives them
  // through the channel, so the test waits for the count before reading them.
  ASSERT_TRUE(pane.wait_for_count(5));
  std::vector<std::string> got;
  for (const auto& s : pane.seen()) {
    if (s.name == "ToolStarted") got.push_back("start " + s.title + " / " + s.detail);
    if (s.name == "SkillUsed") got.push_back("skill " + s.text);
    if (s.name == "ToolFinished") got.push_back(s.outcome == ToolOutcome::Ok ? "ok" : "failed");
  }
  // The start event shows the name as it was asked for, /verify, while the skill event carries the
  // cleaned verify. The failed call posts no skill event.
  EXPECT_EQ(got, (std::vector<std::string>{"start Load skill / /verify", "skill verify", "ok",
                                           "start Load skill / nope", "failed"}));
}

TEST(SkillHeader, RefusesWhatIsNotAFirstLineHeader) {
  // The name is trimmed at its end, which also removes the carriage return of a Windows line
  // ending. The cases after it give none: no blank after the colon, an empty name, a header that
  // is not on the first line, and a refusal text.
  EXPECT_EQ(parse_skill_header_line("# Skill: deploy \r\nbody"), std::optional<std::string>("deploy"));
  EXPECT_EQ(parse_skill_header_line("# Skill:deploy"), std::nullopt);
  EXPECT_EQ(parse_skill_header_line("# Skill:   \nbody"), std::nullopt);
  EXPECT_EQ(parse_skill_header_line("intro\n# Skill: deploy"), std::nullopt);
  EXPECT_EQ(parse_skill_header_line("<no skill named \"x\">"), std::nullopt);
}

}  // namespace
