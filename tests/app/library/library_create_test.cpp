// Library names and new skills and prompts written from their templates into a temporary home.
#include <gtest/gtest.h>

#include <fstream>

#include "drav/core/file_read.h"
#include "library/create.h"
#include "library/prompt.h"
#include "settings/data_dirs.h"
#include "support/failure_text.h"
#include "support/skill_template.h"
#include "support/temp_home.h"

namespace drav::library::create_tests {
namespace {

namespace fs = std::filesystem;

// The rows fix which complaint wins when a name breaks several rules: first empty, then length,
// then characters, then hyphens. 65 capital letters are reported as too long, not as having 'A' in
// them.
TEST(LibraryCreate, NameRuleChecksInOrder) {
  // nullopt stands for a valid name. The row with a zero byte passes a length of 3, since a string
  // built from the bare literal would end after "a".
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"", "The name is empty."},
      {std::string(65, 'a'), "\"" + std::string(65, 'a') + "\" is longer than 64 characters."},
      {std::string(65, 'A'), "\"" + std::string(65, 'A') + "\" is longer than 64 characters."},
      {std::string(64, 'a'), std::nullopt},
      {"My-skill", "\"My-skill\" has 'M' in it; a name is lowercase letters, digits and hyphens."},
      {"a b", "\"a b\" has ' ' in it; a name is lowercase letters, digits and hyphens."},
      {" ab", "\" ab\" has ' ' in it; a name is lowercase letters, digits and hyphens."},
      {"a\tb", "\"a\tb\" has '\\t' in it; a name is lowercase letters, digits and hyphens."},
      {"a\nb", "\"a\nb\" has '\\n' in it; a name is lowercase letters, digits and hyphens."},
      {std::string("a\0b", 3), "\"" + std::string("a\0b", 3) + "\" has '\\0' in it; a name is lowercase letters, digits and hyphens."},
      {"a\x01", "\"a\x01\" has '\\u{1}' in it; a name is lowercase letters, digits and hyphens."},
      {"it's", "\"it's\" has '\\'' in it; a name is lowercase letters, digits and hyphens."},
      {"a\\b", "\"a\\b\" has '\\\\' in it; a name is lowercase letters, digits and hyphens."},
      {"caf\u00e9", "\"caf\u00e9\" has '\u00e9' in it; a name is lowercase letters, digits and hyphens."},
      {"-lead", "\"-lead\" starts or ends with a hyphen."},
      {"trail-", "\"trail-\" starts or ends with a hyphen."},
      {"two--dash", "\"two--dash\" has two hyphens in a row."},
      {"ok-name-2", std::nullopt},
  };
  // The message repeats the name raw but shows the offending character escaped: a tab stays a tab
  // inside the quoted name and becomes '\t' after "has".
  for (const auto& [name, want] : cases) EXPECT_EQ(validate_library_name(name), want) << name;
  // 64 characters of two bytes each is not too long.
  std::string wide;
  // This makes 128 bytes. Were bytes counted, the length message would come first; the expected
  // answer names the character instead, which proves the length check was passed.
  for (int i = 0; i < 64; ++i) wide += "\u00e9";
  EXPECT_EQ(validate_library_name(wide),
            "\"" + wide + "\" has '\u00e9' in it; a name is lowercase letters, digits and hyphens.");
  // Only the first letter is raised: "Fix my css", not "Fix My Css".
  EXPECT_EQ(title_from_name("fix-my-css"), "Fix my css");
}

class LibraryCreateFiles : public test::TempHomeTest {};

TEST_F(LibraryCreateFiles, TemplatesLineByLineAndTheExistingFileMessage) {
  const fs::path skills = settings::config_dir() / "skills";
  // A folder without SKILL.md does not stop the creation.
  fs::create_directories(skills / "fix-my-css");
  // With false and no folder the skill goes to the user's own configuration folder.
  auto made = create_skill("fix-my-css", false, std::nullopt);
  // Stops here on failure, because the lines below dereference the result.
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(*made, skills / "fix-my-css" / "SKILL.md");
  const std::string want = test::expected_skill_template("fix-my-css", "Fix my css");
  EXPECT_EQ(core::read_whole_file(*made).value_or(""), want);
  // The same call now fails because the first one left a SKILL.md behind; the folder alone, made
  // above, was no obstacle.
  EXPECT_EQ(test::failure_text(create_skill("fix-my-css", false, std::nullopt)),
            "A skill named \"fix-my-css\" already exists at " + made->string() + ".");

  // A prompt of the project goes to the repository root's .drav/prompts.
  const fs::path repo = home() / "repo";
  // The .git folder is what marks repo as the root. The call below starts two levels deeper, in
  // src/deep, and must climb to it.
  fs::create_directories(repo / ".git");
  fs::create_directories(repo / "src" / "deep");
  auto prompt = create_prompt("weekly-notes", true, repo / "src" / "deep");
  ASSERT_TRUE(prompt) << prompt.error().message;
  EXPECT_EQ(*prompt, repo / ".drav" / "prompts" / "weekly-notes.md");
  // A file that cannot be read becomes "" and fails the comparison below instead of being
  // dereferenced.
  const std::string text = core::read_whole_file(*prompt).value_or("");
  EXPECT_EQ(text,
            "---\nname: weekly-notes\ntitle: Weekly notes\ndescription: Say in one line what this prompt does.\n"
            "inputs: [target]\n---\nDo this for {{target}}: describe the task, what a good result looks like, and how "
            "to check it.\n");
  // Reads the template back through the real parser, so a change to the template that the parser
  // takes differently is noticed here.
  const ParsedPrompt parsed = parse_prompt_markdown(text);
  EXPECT_EQ(parsed.name, "weekly-notes");
  EXPECT_EQ(parsed.title, "Weekly notes");
  EXPECT_EQ(parsed.description, "Say in one line what this prompt does.");
  ASSERT_EQ(parsed.inputs.size(), 1u);
  EXPECT_EQ(parsed.inputs[0].name, "target");
  // The template gives the input just by name, in [target], and an input given that way counts as
  // required.
  EXPECT_TRUE(parsed.inputs[0].required);
  // Starting from the root itself reaches the same file as starting from src/deep, hence the same
  // path in the message.
  EXPECT_EQ(test::failure_text(create_prompt("weekly-notes", true, repo)),
            "A prompt named \"weekly-notes\" already exists at " + prompt->string() + ".");
  // The name is checked for prompts as well, with the same message as validate_library_name gives.
  EXPECT_EQ(test::failure_text(create_prompt("Bad", false, std::nullopt)),
            "\"Bad\" has 'B' in it; a name is lowercase letters, digits and hyphens.");
}

}  // namespace
}  // namespace drav::library::create_tests
