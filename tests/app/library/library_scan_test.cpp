// The library scan over real folders in a temporary home: scopes and shadowing, limits,
// warnings, Drive prompts and the approval of project items that replace the user's own.
#include <gtest/gtest.h>

#include <fstream>

#include "drav/core/clock.h"
#include "drav/core/file_read.h"
#include "drav/core/sha256.h"
#include "drav/core/unicode.h"
#include "library/cache.h"
#include "library/scan.h"
#include "library/settings_file.h"
#include "library/folders.h"
#include "library/builtin_skills.h"
#include "library/starter_prompts.h"
#include "settings/data_dirs.h"
#include "support/temp_home.h"

namespace drav::library {
namespace {
namespace fs = std::filesystem;

// Writes a file with its parent folders, replacing an earlier one; tests call it again to edit a
// file. Binary mode keeps the bytes exact, which the size limits and fingerprints below depend on.
// The stream is a temporary, so the file is closed before the next statement scans it.
void put(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// The smallest skill that gets listed. Name and description go in without quotes, so pass plain
// text that the front matter reads back unchanged.
std::string skill_md(std::string_view name, std::string_view description) {
  return "---\nname: " + std::string(name) + "\ndescription: " + std::string(description) + "\n---\n# Body\n";
}

class LibraryScanTest : public test::TempHomeTest {
 protected:
  // The .git folder makes proj a project root, so a scan started below it finds the project's
  // items.
  LibraryScanTest() { fs::create_directories(project() / ".git"); }
  // Kept below the home folder, not equal to it, because the home folder itself does not count as
  // a project.
  fs::path project() const { return home() / "work" / "proj"; }
  fs::path config() const { return settings::config_dir(); }
  fs::path drive() const { return settings::user_data_root() / "drive"; }

  // Compares names exactly, despite the parameter's name: "verify" does not find "Verify". The
  // pointers lead into index.items and are good only while that vector lives, so do not use them
  // after the index is assigned anew.
  static std::vector<const LibraryItem*> named(const LibraryIndex& index, LibraryKind kind, std::string_view lower) {
    std::vector<const LibraryItem*> out;
    for (const LibraryItem& it : *index.items)
      if (it.kind == kind && it.name == lower) out.push_back(&it);
    return out;
  }
  // trust runs parallel to items, and the pointer's distance from the first item is the position
  // in both: the third item gives 2, hence trust[2]. The item must come from this very index.
  static const ItemTrust& trust_of(const LibraryIndex& index, const LibraryItem* item) {
    return index.trust[static_cast<std::size_t>(item - index.items->data())];
  }
};

// Four files claim the name x and the team's wins. Replacement ignores case but stays within one
// kind: the user's skill Verify takes the place of the built-in verify, while the prompt Verify is
// listed beside it.
TEST_F(LibraryScanTest, LaterScopesReplaceEarlierOnes) {
  put(project() / "skills" / "x" / "SKILL.md", skill_md("x", "plain"));
  put(project() / ".claude" / "skills" / "x" / "SKILL.md", skill_md("x", "claude"));
  put(project() / ".drav" / "skills" / "x" / "SKILL.md", skill_md("x", "drav"));
  put(team_shared_library_dir() / "skills" / "x" / "SKILL.md", skill_md("x", "team"));
  // The skill is called Verify by its front matter; the folder name mine plays no part.
  put(config() / "skills" / "mine" / "SKILL.md", skill_md("Verify", "my own verify"));
  put(project() / ".drav" / "prompts" / "Verify.md", "a prompt named like the skill");
  // The folder sub is never created; the scan still climbs from it to the project root.
  const LibraryIndex index = scan_library(project() / "sub");
  auto x = named(index, LibraryKind::skill, "x");
  ASSERT_EQ(x.size(), 1u);
  EXPECT_EQ(x[0]->description, "team");
  EXPECT_EQ(x[0]->source, LibrarySource::workspace);
  EXPECT_TRUE(named(index, LibraryKind::skill, "verify").empty());
  auto verify = named(index, LibraryKind::skill, "Verify");
  ASSERT_EQ(verify.size(), 1u);
  EXPECT_EQ(verify[0]->source, LibrarySource::user);
  EXPECT_EQ(named(index, LibraryKind::prompt, "Verify").size(), 1u);
  // Kinds in order, names by their lower case within each kind.
  for (std::size_t i = 1; i < index.items->size(); ++i) {
    // Compares neighbours only, which is enough to prove the order of the whole list.
    const LibraryItem& a = (*index.items)[i - 1];
    const LibraryItem& b = (*index.items)[i];
    EXPECT_TRUE(a.kind < b.kind || (a.kind == b.kind && core::to_lower(a.name) <= core::to_lower(b.name)))
        << a.name << " before " << b.name;
  }
  // trust_of depends on this: one trust record for each item, at the same position.
  EXPECT_EQ(index.trust.size(), index.items->size());
}

// Both places would be read in a project. The loop rules out project items of any name, and the
// two look-ups rule out these skills under any source.
TEST_F(LibraryScanTest, HomeFolderIsNoProject) {
  put(home() / ".drav" / "skills" / "homeskill" / "SKILL.md", skill_md("homeskill", "d"));
  put(home() / "skills" / "homeplain" / "SKILL.md", skill_md("homeplain", "d"));
  const LibraryIndex index = scan_library(home());
  for (const LibraryItem& it : *index.items) EXPECT_NE(it.source, LibrarySource::project) << it.name;
  EXPECT_TRUE(named(index, LibraryKind::skill, "homeskill").empty());
  EXPECT_TRUE(named(index, LibraryKind::skill, "homeplain").empty());
}

TEST_F(LibraryScanTest, LimitsAndWarnings) {
  // Two more than the 128 skill folders that one skills folder may give.
  for (int i = 0; i < 130; ++i) {
    // Starting at 1000 gives every name four digits, so text order equals number order: s1000 to
    // s1127 are kept, s1128 and s1129 are left out.
    const std::string n = "s" + std::to_string(1000 + i);
    put(project() / "skills" / n / "SKILL.md", skill_md(n, "d"));
  }
  // A folder whose name starts with a dot is passed over.
  put(project() / ".drav" / "skills" / ".hidden" / "SKILL.md", skill_md("hidden", "d"));
  // A folder without SKILL.md gives no item and, as the full comparison of warnings below shows,
  // no warning either.
  fs::create_directories(project() / ".drav" / "skills" / "nofile");
  const std::string head = "---\nname: big\ndescription: d\n---\n";
  // The padding brings the file to 65537 bytes, one more than 64 KB, so it is refused.
  put(project() / ".claude" / "skills" / "big" / "SKILL.md", head + std::string(65537 - head.size(), 'a'));
  // The front matter here is 34 bytes long, so the file has exactly 65536 bytes and is still read.
  // Change the name or description and the 34 must change with it.
  put(project() / ".agents" / "skills" / "edge" / "SKILL.md",
      "---\nname: edge\ndescription: d\n---\n" + std::string(65536 - 34, 'a'));
  // A project's prompts folder takes the .md file but not the .prompt.json one; that format is
  // read from the Drive folder, as a later test shows.
  put(project() / ".drav" / "prompts" / "p.prompt.json", R"({"title":"T","description":"D","body":"B"})");
  put(project() / ".drav" / "prompts" / "real.md", "body");
  const LibraryIndex index = scan_library(project());
  std::size_t numbered = 0;
  for (const LibraryItem& it : *index.items) numbered += it.name.starts_with("s1") ? 1 : 0;
  EXPECT_EQ(numbered, 128u);
  EXPECT_EQ(named(index, LibraryKind::skill, "s1127").size(), 1u);
  EXPECT_TRUE(named(index, LibraryKind::skill, "s1128").empty());
  EXPECT_TRUE(named(index, LibraryKind::skill, "hidden").empty());
  EXPECT_TRUE(named(index, LibraryKind::skill, "big").empty());
  EXPECT_EQ(named(index, LibraryKind::skill, "edge").size(), 1u);
  // Comparing the whole list also proves that the skills past the limit, the hidden folder and the
  // JSON prompt are left out without a warning.
  EXPECT_EQ(index.warnings, std::vector<std::string>{(project() / ".claude" / "skills" / "big" / "SKILL.md").string() +
                                                     " is larger than 64 KB and was not read."});
  EXPECT_EQ(named(index, LibraryKind::prompt, "real").size(), 1u);
  EXPECT_TRUE(named(index, LibraryKind::prompt, "p").empty());
}

TEST_F(LibraryScanTest, UnreadableSettingsAreToldOnceAndItemsStay) {
  std::vector<std::string> told;
  // The sink holds a reference to told, so it is removed right after the scan and before the first
  // ASSERT, which could leave the test early.
  set_library_notice_sink([&](std::string text) { told.push_back(std::move(text)); });
  // A lone brace is not valid JSON, so the settings cannot be parsed.
  put(config() / "library.json", "{");
  put(config() / "skills" / "mine" / "SKILL.md", skill_md("mine", "d"));
  // An unrelated problem, so the test can tell a scan that reports its own warnings from one that
  // reports none at all.
  put(project() / ".claude" / "skills" / "big" / "SKILL.md", std::string(70000, 'a'));
  const LibraryIndex index = scan_library(project());
  set_library_notice_sink({});
  // Told as it was moved aside; the scan's own warnings do not repeat it.
  ASSERT_EQ(told.size(), 1u);
  // Only the start is compared, since the reason in the brackets is not fixed here.
  EXPECT_TRUE(told[0].starts_with("Drav could not read your Library settings (")) << told[0];
  ASSERT_EQ(index.warnings.size(), 1u);
  EXPECT_TRUE(index.warnings[0].ends_with("is larger than 64 KB and was not read.")) << index.warnings[0];
  // Losing the settings must not cost any items: the user's own skill and the built-in skill and
  // prompt are still listed.
  EXPECT_EQ(named(index, LibraryKind::skill, "mine").size(), 1u);
  EXPECT_EQ(named(index, LibraryKind::skill, "verify").size(), 1u);
  EXPECT_EQ(named(index, LibraryKind::prompt, "fix-this-error").size(), 1u);
}

TEST_F(LibraryScanTest, DrivePromptsAndSkills) {
  // No name is given, so the title makes one: fix-my-css. The empty description is filled from the
  // body. The inputs are the declared scope followed by page, which is found as {{page}} in the
  // body.
  put(drive() / "Fix my CSS!.prompt.json",
      R"({"title":"Fix my CSS!","description":"","body":"Make {{page}} look right.","inputs":["scope"]})");
  put(drive() / "sub" / ".prompt.json", R"({"title":"  ","description":"","body":"x"})");
  // A name given in the file wins over the title and loses the spaces around it.
  put(drive() / "sub" / "named.prompt.json", R"({"title":"Any","description":"Given","body":"x","name":" given-name "})");
  put(drive() / "broken.prompt.json", R"({"title":"T"})");
  // Saved copies of a built-in prompt and of a built-in skill are not listed twice.
  ASSERT_TRUE(write_prompt_object(drive() / "Fix this error.prompt.json", starter_prompt(builtin_prompts()[5])));
  // The added line ends must not hide that this is a copy: the built-in verify stays the one
  // listed.
  put(drive() / "verify" / "SKILL.md", std::string(*builtin_skill_texts("verify")) + "\r\n\r\n");
  // Two folders down is still searched; the file in a/b/c, three down, is not. The doubled suffix
  // does no harm, as the front matter gives the name.
  put(drive() / "a" / "b" / "deep.skill.md.skill.md", skill_md("deepskill", "d"));
  put(drive() / "a" / "b" / "c" / "SKILL.md", skill_md("toodeep", "d"));
  // Without a folder there is no project scope, so what the checks find comes from Drive or is
  // built in.
  const LibraryIndex index = scan_library(std::nullopt);
  auto css = named(index, LibraryKind::prompt, "fix-my-css");
  ASSERT_EQ(css.size(), 1u);
  EXPECT_EQ(css[0]->title, "Fix my CSS!");
  EXPECT_EQ(css[0]->description, "Make {{page}} look right.");
  // Stops here if the count is wrong, since both elements are read below.
  ASSERT_EQ(css[0]->inputs.size(), 2u);
  EXPECT_EQ(css[0]->inputs[0].name, "scope");
  EXPECT_EQ(css[0]->inputs[1].name, "page");
  EXPECT_EQ(named(index, LibraryKind::prompt, "given-name").size(), 1u);
  std::size_t fix = named(index, LibraryKind::prompt, "fix-this-error").size();
  EXPECT_EQ(fix, 1u);
  EXPECT_EQ(named(index, LibraryKind::prompt, "fix-this-error")[0]->source, LibrarySource::built_in);
  ASSERT_EQ(named(index, LibraryKind::skill, "verify").size(), 1u);
  EXPECT_EQ(named(index, LibraryKind::skill, "verify")[0]->source, LibrarySource::built_in);
  EXPECT_EQ(named(index, LibraryKind::skill, "deepskill").size(), 1u);
  EXPECT_TRUE(named(index, LibraryKind::skill, "toodeep").empty());
  for (const LibraryItem& it : *index.items) EXPECT_NE(it.name, "") << "a suffix alone names nothing";
}

// A project skill that takes a built-in's name replaces it in the list but stays off until turned
// on. The approval belongs to the fingerprint, so a later edit of the file withdraws it.
TEST_F(LibraryScanTest, ProjectSkillReplacingABuiltInNeedsApprovalOfItsBytes) {
  const fs::path file = project() / ".claude" / "skills" / "verify" / "SKILL.md";
  put(file, skill_md("verify", "the clone's verify"));
  // A second file beside SKILL.md, so the fingerprint has more than one part.
  put(project() / ".claude" / "skills" / "verify" / "scripts" / "run.sh", "echo");
  LibraryIndex index = scan_library(project());
  auto v = named(index, LibraryKind::skill, "verify");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0]->source, LibrarySource::project);
  EXPECT_FALSE(v[0]->enabled);
  const ItemTrust& t = trust_of(index, v[0]);
  EXPECT_TRUE(t.needs_approval);
  // The parts are the full text of SKILL.md and then the other file's path relative to the skill
  // folder, written with a forward slash.
  EXPECT_EQ(t.fingerprint, fingerprint_parts({skill_md("verify", "the clone's verify"), "scripts/run.sh"}));
  // A project skill of its own name needs nothing.
  put(project() / ".claude" / "skills" / "fresh" / "SKILL.md", skill_md("fresh", "d"));
  // Assigning a new index ends the life of what v and t refer to; neither may be used from here
  // on.
  index = scan_library(project());
  EXPECT_TRUE(named(index, LibraryKind::skill, "fresh")[0]->enabled);

  std::vector<LibraryEntry> entries;
  // The look-up ignores case and adds what it finds to entries. turn_on needs these entries,
  // because they carry what was seen in this scan.
  find_library_entries(LibraryKind::skill, "VERIFY", index, entries);
  ASSERT_EQ(entries.size(), 1u);
  // nullopt means the settings were saved. They must be on disk before the next scan, which reads
  // them afresh.
  ASSERT_EQ(update_library_state([&](LibrarySettings& s) { turn_on(s, "skill:verify", entries); }), std::nullopt);
  // The temporary index lives until the end of the statement, so the item must be read here and
  // its pointer not kept.
  EXPECT_TRUE(named(scan_library(project()), LibraryKind::skill, "verify")[0]->enabled);
  // One added exclamation mark changes the fingerprint, so the stored approval no longer fits.
  put(file, skill_md("verify", "the clone's verify!"));
  EXPECT_FALSE(named(scan_library(project()), LibraryKind::skill, "verify")[0]->enabled);
}

// Servers of every scope are listed with a summary; a shared file's server is off until turned
// on, and off again once its launch settings change; refused entries only warn.
TEST_F(LibraryScanTest, McpServersOfEachScope) {
  // The user's file uses the key servers and the project's uses mcpServers; both are understood.
  put(config() / "mcp.json", R"({"servers":{"mine":{"command":"node","args":["srv.js","--port","9"]},
    "gw":{"url":"https://h.example/v1/mcp/gw/x"},"remote":{"url":"https://h.example/mcp"}}})");
  // KEY has an empty value, which a shared file may hold; API_KEY carries one that looks like a
  // secret, so leaky is refused while shared, in the same file, is kept.
  put(project() / ".drav" / "mcp.json", R"({"mcpServers":{"shared":{"command":"npx","args":["tool"],"env":{"KEY":""}},
    "leaky":{"command":"x","env":{"API_KEY":"sk-abcdefghijklmnopqrstuvwxyz012345"}}}})");
  LibraryIndex index = scan_library(project());
  auto mine = named(index, LibraryKind::mcp, "mine");
  ASSERT_EQ(mine.size(), 1u);
  // The summary is the command and its arguments joined by spaces: node, srv.js, --port and 9.
  EXPECT_EQ(mine[0]->description, "Runs `node srv.js --port 9`");
  EXPECT_TRUE(mine[0]->enabled);
  EXPECT_EQ(mine[0]->path, config() / "mcp.json");
  // The whole definition hangs on the item as well; it is checked for being there before it is
  // dereferenced.
  ASSERT_TRUE(mine[0]->mcp);
  EXPECT_EQ(mine[0]->mcp->command, "node");
  EXPECT_EQ(named(index, LibraryKind::mcp, "remote")[0]->description, "Connects to https://h.example/mcp");
  EXPECT_TRUE(named(index, LibraryKind::mcp, "gw").empty());
  EXPECT_TRUE(named(index, LibraryKind::mcp, "leaky").empty());
  // Order matters: the user's file is scanned before the project's, so its warning comes first.
  const std::vector<std::string> want = {
      (config() / "mcp.json").string() +
          ": \"gw\" was not added \u2014 its URL names Drav's own connector gateway path, and Drav sends your sign-in "
          "there; add the connector from Settings \u25B8 Connectors instead",
      (project() / ".drav" / "mcp.json").string() +
          ": \"leaky\" was not added \u2014 its environment value API_KEY looks like a secret, and a shared file may "
          "hold only the NAME. Leave the value empty in the file; each person adds it on their own computer by pasting "
          "the block in Settings \u25B8 Library, where the value goes to the keychain"};
  EXPECT_EQ(index.warnings, want);

  auto shared = named(index, LibraryKind::mcp, "shared");
  ASSERT_EQ(shared.size(), 1u);
  EXPECT_FALSE(shared[0]->enabled);
  EXPECT_EQ(shared[0]->source, LibrarySource::project);
  // A copy, not a reference, so it does not depend on the index staying as it is.
  const ItemTrust trust = trust_of(index, shared[0]);
  EXPECT_TRUE(trust.needs_approval);
  // The seven parts, each after its length as 8 little-endian bytes (checked by hand here).
  auto part = [](std::string_view p) {
    // Eight zero bytes, filled from the lowest: "npx" becomes 3, seven zeros, then the three
    // letters. With the lengths in front, the parts "ab" and "c" cannot give the same bytes as "a"
    // and "bc".
    std::string b(8, '\0');
    std::uint64_t n = p.size();
    for (char& c : b) c = static_cast<char>(n & 0xFF), n >>= 8;
    return b + std::string(p);
  };
  // KEY= with its empty value and a closing zero byte makes 5 bytes; the length is passed because
  // the literal alone would stop at the zero. An empty part is not left out: it still adds its
  // eight length bytes.
  EXPECT_EQ(trust.fingerprint,
            core::sha256_hex(part("shared") + part("npx") + part("tool") + part(std::string("KEY=\0", 5)) + part("") +
                             part("") + part("")));
  std::vector<LibraryEntry> entries;
  find_library_entries(LibraryKind::mcp, "shared", index, entries);
  // Records the approval for the entries found in the scan above, that is, for the launch settings
  // with the argument tool.
  ASSERT_EQ(update_library_state([&](LibrarySettings& st) { turn_on(st, "mcp:shared", entries); }), std::nullopt);
  EXPECT_TRUE(named(scan_library(project()), LibraryKind::mcp, "shared")[0]->enabled);
  // The argument goes from tool to other. Name, command and environment stay, yet the fingerprint
  // differs and the server is off again.
  put(project() / ".drav" / "mcp.json", R"({"mcpServers":{"shared":{"command":"npx","args":["other"],"env":{"KEY":""}}}})");
  EXPECT_FALSE(named(scan_library(project()), LibraryKind::mcp, "shared")[0]->enabled);
}

// Every project and team server that passes its check is kept with its scope and its whole
// definition (the items show only a summary), for the MCP client to start.
TEST_F(LibraryScanTest, ProjectAndTeamServersAreKeptWithTheirScope) {
  put(config() / "mcp.json", R"({"servers":{"mine":{"command":"node"}}})");
  // The name files is used here and in the team's file, to show that the list shows one of them
  // while both definitions are kept.
  put(project() / ".drav" / "mcp.json", R"({"mcpServers":{"files":{"command":"npx","args":["fs","--root","."],
    "env":{"ROOT":"/srv"}},"bad":{"url":"https://h.example/v1/mcp/gw/x"}}})");
  put(team_shared_library_dir() / "mcp.json", R"({"servers":{"search":{"command":"search-mcp"},
    "files":{"url":"https://team.example/mcp","headers":{"X-Team":""}}}})");
  const LibraryIndex index = scan_library(project());
  // Fields not set here keep their defaults, and the comparison below covers them too, so a stray
  // value in the scanned entry would fail.
  McpServerEntry project_files;
  project_files.name = "files";
  project_files.command = "npx";
  project_files.args = {"fs", "--root", "."};
  project_files.env = {{"ROOT", "/srv"}};
  McpServerEntry team_files;
  team_files.name = "files";
  team_files.url = "https://team.example/mcp";
  team_files.headers = {{"X-Team", ""}};
  McpServerEntry team_search;
  team_search.name = "search";
  team_search.command = "search-mcp";
  // Files in scan order, each file's servers by name; the refused one and the user's own are not here.
  const std::vector<SharedMcpServer> want = {{project_files, LibrarySource::project},
                                             {team_files, LibrarySource::workspace},
                                             {team_search, LibrarySource::workspace}};
  // These servers are kept although nobody has turned them on: being in this list says nothing
  // about approval.
  EXPECT_EQ(index.shared_mcp_servers, want);
  // The listed item of the name is the team's; the project's definition stays beside it.
  auto files = named(index, LibraryKind::mcp, "files");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0]->source, LibrarySource::workspace);
  // A switch that copies the cached index keeps them.
  store_library_cache(project(), std::make_shared<const LibraryIndex>(index));
  // Works on the index stored just above; without that store the look-up on the next line would
  // have no entry to read.
  apply_library_settings(LibrarySettings{});
  EXPECT_EQ(cached_library_for(project())->shared_mcp_servers, want);
  // The home folder is no project: only the team's remain.
  EXPECT_EQ(scan_library(home()).shared_mcp_servers, (std::vector<SharedMcpServer>(want.begin() + 1, want.end())));
}

// Letters become lower case, and each run of other characters becomes one hyphen, with none left
// at either end: the comma and two spaces in "Hello,  World" give a single one.
TEST(LibraryScan, DrivePromptSlug) {
  EXPECT_EQ(drive_prompt_slug("Fix my CSS!"), "fix-my-css");
  EXPECT_EQ(drive_prompt_slug("--Hello,  World--"), "hello-world");
  // With nothing usable the slug is empty, and an empty slug must not become an item's name.
  EXPECT_EQ(drive_prompt_slug("!!!"), "");
  // The full slug would be 63 letters, a hyphen and b, 65 characters. Cut to 64 it would end in
  // the hyphen, which is dropped as well, leaving 63.
  EXPECT_EQ(drive_prompt_slug(std::string(63, 'a') + " b"), std::string(63, 'a'));
}

}  // namespace
}  // namespace drav::library
