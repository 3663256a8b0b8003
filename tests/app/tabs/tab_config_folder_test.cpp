/*
 * Exercises the folder side of tab configs: a test puts TOML files into the config folder of a
 * temporary home, calls load_tab_configs(), then checks both the returned configs and errors and
 * what is left on disk. The disk counts because a load also writes: it seeds a folder that does
 * not exist yet, strips docs lines, rewrites old headers and upgrades or deletes legacy files. The
 * marker naming the default config is a second piece of state that must follow such moves. The
 * last tests need no folder and check template rendering and placeholder filling as plain text.
 */
#include "app/tabs/tab_config_folder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "app/tabs/tab_layout.h"
#include "drav/core/utf8.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;

// Expected texts come from the source tree, so a change to the seeded configs has to be made in
// these fixtures too.
const fs::path kSeeded = fs::path(DRAV_SOURCE_DIR) / "tests/fixtures/tab_configs/seeded";

// The fixture leaves the config folder uncreated, because a missing folder and an empty one mean
// different things to the loader.
class TabConfigFolder : public drav::test::TempHomeTest {
 protected:
  fs::path dir() const { return tab_configs_dir(); }
  // Creates the folder first, so a test that writes before its first load gets no seeded configs
  // beside its own. Binary mode keeps \r\n as given, and the temporary stream is closed at the end
  // of its statement, before a load can read the file.
  fs::path write(const std::string& name, const std::string& text) {
    fs::create_directories(dir());
    std::ofstream(dir() / name, std::ios::binary) << text;
    return dir() / name;
  }
  // A file that cannot be opened reads as an empty string, not as a failure.
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream b;
    b << in.rdbuf();
    return b.str();
  }
  // Keeps the loader's order, so comparisons against this list check sorting as well as content.
  static std::vector<std::string> names(const LoadedTabConfigs& l) {
    std::vector<std::string> out;
    for (const auto& c : l.configs) out.push_back(c.name);
    return out;
  }
};

TEST_F(TabConfigFolder, FirstUseSeedsTwoConfigs) {
  auto loaded = load_tab_configs();
  EXPECT_EQ(names(loaded), (std::vector<std::string>{"Agent + local server", "New agent session"}));
  EXPECT_TRUE(loaded.errors.empty());
  EXPECT_EQ(read(dir() / "agent_session.toml"), read(kSeeded / "agent_session.toml"));
  EXPECT_EQ(read(dir() / "agent_local_server.toml"), read(kSeeded / "agent_local_server.toml"));
  EXPECT_EQ(loaded.configs[0].path, dir() / "agent_local_server.toml");
  // Deleted seeds stay deleted.
  fs::remove(dir() / "agent_session.toml");
  // The folder still exists, and that alone stops a second seeding; the missing file is not put
  // back.
  EXPECT_EQ(names(load_tab_configs()), (std::vector<std::string>{"Agent + local server"}));
}

TEST_F(TabConfigFolder, EmptyFolderSeedsNothing) {
  // Seeding depends on the folder being absent, not on it holding no configs.
  fs::create_directories(dir());
  auto loaded = load_tab_configs();
  EXPECT_TRUE(loaded.configs.empty());
  EXPECT_TRUE(loaded.errors.empty());
}

TEST_F(TabConfigFolder, OnlyTomlFilesLoadAndErrorsNameTheirFile) {
  write("notes.txt", "name = \"txt\"\n");
  // The extension is matched with its case: this file yields neither a config nor an error.
  write("x.TOML", "name = \"upper\"\n");
  write("broken.toml", "name = \n");
  write("alpha.toml", "name = \"alpha\"\n");
  write("b.toml", "name = \"Beta\"\n");
  write("g.toml", "name = \"gamma\"\n");
  write("w1.toml", "name = \"Work\"\n");
  write("w2.toml", "name = \"Work\"\n");
  auto loaded = load_tab_configs();
  // Case is ignored in the order; a plain byte sort would put "Beta" before "alpha". Two files may
  // share a name, and both are listed.
  EXPECT_EQ(names(loaded), (std::vector<std::string>{"alpha", "Beta", "gamma", "Work", "Work"}));
  ASSERT_EQ(loaded.errors.size(), 1u);
  EXPECT_EQ(loaded.errors[0].file_name, "broken.toml");
  EXPECT_TRUE(loaded.errors[0].message.starts_with("TOML parse error at line 1")) << loaded.errors[0].message;
}

TEST_F(TabConfigFolder, DocsLinesAreStripped) {
  // The first docs line is indented, has trailing blanks and sits among \r\n endings; the second
  // has other words around the path. Both go, while the ordinary comment between them stays.
  auto p = write("d.toml", "name = \"D\"\r\n  # Docs: https://example.invalid/terminal/sessions/tab-configs  \n# keep\n"
                           "# Docs: see /terminal/sessions/tab-configs again\n");
  auto loaded = load_tab_configs();
  EXPECT_EQ(names(loaded), (std::vector<std::string>{"D"}));
  // The rewrite also turns \r\n into \n.
  EXPECT_EQ(read(p), "name = \"D\"\n# keep\n");
  // With no newline at the end of the input, the newline before the removed line goes too, so the
  // result is "a" and not "a\n".
  EXPECT_EQ(strip_docs_lines("a\n# Docs: /terminal/sessions/tab-configs"), "a");
}

// What is not a regular file is refused at once, never waited on; the rest of the folder
// loads. A FIFO nobody writes to would otherwise hold the load (and the first frame) for ever.
TEST_F(TabConfigFolder, FifoAndOtherNonFilesAreErrorsNotWaits) {
  write("ok.toml", "name = \"Ok\"\n");
  ASSERT_EQ(::mkfifo((dir() / "pipe.toml").c_str(), 0644), 0);
  fs::create_directories(dir() / "folder.toml");
  auto loaded = load_tab_configs();
  EXPECT_EQ(names(loaded), (std::vector<std::string>{"Ok"}));
  // Keyed by file name, so the check does not depend on the order in which errors are reported.
  std::map<std::string, std::string> errors;
  for (const auto& e : loaded.errors) errors[e.file_name] = e.message;
  EXPECT_EQ(errors, (std::map<std::string, std::string>{{"pipe.toml", "not a regular file"},
                                                        {"folder.toml", "Is a directory"}}));
  // Refusing the FIFO must not remove or replace it.
  EXPECT_TRUE(fs::is_fifo(dir() / "pipe.toml"));
}

// Files over 1 MiB are refused unread with their size; 1 MiB itself still loads.
TEST_F(TabConfigFolder, FilesOverOneMebibyteAreRefusedWithTheirSize) {
  const std::string head = "name = \"Big\"\n";
  // The head is 13 bytes, and "#" and the last newline add 2, so 1048576 - 13 - 2 = 1048561 filler
  // characters land exactly on the limit.
  write("edge.toml", head + "#" + std::string((1 << 20) - head.size() - 2, 'x') + "\n");
  ASSERT_EQ(fs::file_size(dir() / "edge.toml"), 1u << 20);
  // One filler character more makes 1048577 bytes, the smallest size that is refused.
  write("over.toml", head + "#" + std::string((1 << 20) - head.size() - 1, 'x') + "\n");
  ASSERT_EQ(fs::file_size(dir() / "over.toml"), (1u << 20) + 1);
  write("huge.toml", head);
  // The file starts with a valid name line, so its size of 52428800 + 13 = 52428813 bytes is what
  // the expected error is about.
  fs::resize_file(dir() / "huge.toml", 50 * (1 << 20) + head.size());  // sparse: 50 MB on paper
  auto loaded = load_tab_configs();
  EXPECT_EQ(names(loaded), (std::vector<std::string>{"Big"}));
  std::map<std::string, std::string> errors;
  for (const auto& e : loaded.errors) errors[e.file_name] = e.message;
  EXPECT_EQ(errors, (std::map<std::string, std::string>{
                        {"over.toml", "file too large: 1048577 bytes (tab configs are at most 1 MiB)"},
                        {"huge.toml", "file too large: " + std::to_string(50 * (1 << 20) + head.size()) +
                                          " bytes (tab configs are at most 1 MiB)"}}));
}

// A parser's message quoting a long broken line is cut to 500 characters for the menu.
TEST_F(TabConfigFolder, LongErrorTextsAreCutTo500Characters) {
  // Characters of two and three bytes, so the cut counts characters, not bytes.
  std::string line = "name = \"";
  // Even steps add a three-byte character and odd steps a two-byte one: 4000 characters in 10000
  // bytes. A cut at 500 bytes would leave roughly 200 characters.
  for (int i = 0; i < 4000; ++i) line += i % 2 ? "\xC3\xA9" : "\xE2\x82\xAC";
  write("long.toml", line + "\n");  // no closing quote
  write("short.toml", "name = \n");
  auto loaded = load_tab_configs();
  ASSERT_EQ(loaded.errors.size(), 2u);
  for (const auto& e : loaded.errors) {
    SCOPED_TRACE(e.file_name);
    // A cut in the middle of a character would leave invalid UTF-8.
    EXPECT_TRUE(core::is_valid_utf8(e.message));
    if (e.file_name == "short.toml") {
      EXPECT_TRUE(e.message.starts_with("TOML parse error at line 1")) << e.message;
      EXPECT_LT(core::char_count(e.message), 500u);
      EXPECT_FALSE(e.message.ends_with("\u2026"));
    } else {
      // The ellipsis is counted in the 500, which leaves 499 characters of the message itself.
      EXPECT_EQ(core::char_count(e.message), 500u);
      EXPECT_TRUE(e.message.ends_with("\u2026"));
      EXPECT_TRUE(e.message.starts_with("TOML parse error at line 1")) << e.message.substr(0, 80);
    }
  }
}

// A config kept elsewhere through a link keeps its link when its docs line is stripped.
TEST_F(TabConfigFolder, LinkedConfigStaysALinkWhenRewritten) {
  const fs::path elsewhere = home() / "dotfiles" / "mine.toml";
  fs::create_directories(elsewhere.parent_path());
  std::ofstream(elsewhere, std::ios::binary) << "name = \"Mine\"\n# Docs: https://example.invalid/terminal/sessions/tab-configs\n";
  fs::create_directories(dir());
  fs::create_symlink(elsewhere, dir() / "mine.toml");
  auto loaded = load_tab_configs();
  EXPECT_EQ(names(loaded), (std::vector<std::string>{"Mine"}));
  // symlink_status looks at the link itself. Renaming a new file over this path would leave a
  // regular file here and the linked one unchanged, which the next check would also catch.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir() / "mine.toml")));
  EXPECT_EQ(read(elsewhere), "name = \"Mine\"\n");
}

TEST_F(TabConfigFolder, LegacyNewSessionBecomesAgentSession2AndTheMarkerFollows) {
  // The seeded file occupies the plain name, so the upgraded one has to take the "_2" suffix.
  load_tab_configs();  // seeds agent_session.toml
  auto legacy = write("new_claude_session.toml",
                      "name = \"Mine\"\n\n[[panes]]\nid = \"main\"\ndirectory = \"~/src\"\ncommands = [\"claude\"]\n");
  // Points the default at the legacy file, so that the load has a marker to carry over to the new
  // path.
  write_default_tab_config(legacy);
  auto loaded = load_tab_configs();
  EXPECT_FALSE(fs::exists(legacy));
  auto moved = dir() / "agent_session_2.toml";
  std::string want = read(kSeeded / "agent_session.toml");
  // The expected text is the seeded template with the user's own name and folder put in. 26 and 15
  // are the lengths of the two replaced pieces; if the fixture lost either piece, find() would
  // give npos and replace() would throw.
  want.replace(want.find("name = \"New agent session\""), 26, "name = \"Mine\"");
  want.replace(want.find("directory = \"~\""), 15, "directory = \"~/src\"");
  EXPECT_EQ(read(moved), want);
  EXPECT_EQ(read_default_tab_config(), moved);
  // The order is by config name: by file name, "New agent session" in agent_session.toml would
  // come before "Mine" in agent_session_2.toml.
  EXPECT_EQ(names(loaded), (std::vector<std::string>{"Agent + local server", "Mine", "New agent session"}));
}

TEST_F(TabConfigFolder, StockClaudeInRepoThatWasTheDefaultIsDeletedWithTheMarker) {
  auto legacy = write("claude_in_repo.toml",
                      "name = \"Claude in repo\"\n[[panes]]\nid = \"main\"\ndirectory = \"{{project}}\"\n"
                      "commands = [\"claude\"]\n[params.project]\ntype = \"repo\"\n");
  write_default_tab_config(legacy);
  EXPECT_EQ(read_default_tab_config(), legacy);
  // This stock file is dropped without a successor, so its marker is removed as well and not left
  // naming a missing file.
  load_tab_configs();
  EXPECT_FALSE(fs::exists(legacy));
  EXPECT_FALSE(fs::exists(default_tab_config_path()));
}

TEST_F(TabConfigFolder, NonStockLegacyFilesStay) {
  const std::string text =
      "name = \"Agent + local server\"\n[[panes]]\nid = \"root\"\nsplit = \"horizontal\"\nchildren = [\"agent\", "
      "\"server\"]\n[[panes]]\nid = \"agent\"\ncommands = [\"claude\"]\n[[panes]]\nid = \"server\"\ncommands = "
      "[\"npm start\"]\n";
  // Unlike the file in the next test, this one gives its server pane a command. Rewriting it from
  // the template would lose that, so the bytes must stay as they are.
  auto p = write("agent_local_server.toml", text);
  load_tab_configs();
  EXPECT_EQ(read(p), text);
}

TEST_F(TabConfigFolder, StockAgentLocalServerIsRewrittenKeepingItsFolders) {
  auto p = write("agent_local_server.toml",
                 "name = \"Agent + local server\"\n[[panes]]\nid = \"root\"\nsplit = \"horizontal\"\nchildren = "
                 "[\"agent\", \"server\"]\n[[panes]]\nid = \"agent\"\ncommands = [\"claude\"]\ndirectory = "
                 "\"~\"\n[[panes]]\nid = \"server\"\ndirectory = \"/srv/app\"\n");
  load_tab_configs();
  std::string want = read(kSeeded / "agent_local_server.toml");
  // rfind picks the last "~" folder in the template, the one expected to become "/srv/app"; an
  // earlier one stays "~", as in the legacy text. 15 is the length of the replaced piece.
  auto at = want.rfind("directory = \"~\"");
  want.replace(at, 15, "directory = \"/srv/app\"");
  EXPECT_EQ(read(p), want);
}

TEST_F(TabConfigFolder, LegacyHeaderIsRewritten) {
  const std::string header = std::string("# ") + "Pe" + "lm" + " / Drav Tab Config";
  auto p = write("old.toml", header + "\nname = \"Old\"\n");
  auto txt = write("notes.txt", header + " notes\n");
  load_tab_configs();
  EXPECT_EQ(read(p), "# Drav Tab Config\nname = \"Old\"\n");
  // The header rewrite reaches files that are not loaded as configs, and it replaces just the
  // header words: " notes" on the same line survives.
  EXPECT_EQ(read(txt), "# Drav Tab Config notes\n");
}

TEST_F(TabConfigFolder, MarkerReadsTrimmedAndStaleAsNothing) {
  auto p = write("m.toml", "name = \"M\"\n");
  // Written by hand to add a trailing newline, which reading has to trim before the path can
  // match.
  std::ofstream(default_tab_config_path()) << p.string() << "\n";
  EXPECT_EQ(read_default_tab_config(), p);
  fs::remove(p);
  EXPECT_FALSE(read_default_tab_config());
  // Reading a stale marker reports no default but leaves the marker file alone; writing
  // std::nullopt is what deletes it.
  EXPECT_TRUE(fs::exists(default_tab_config_path()));
  write_default_tab_config(std::nullopt);
  EXPECT_FALSE(fs::exists(default_tab_config_path()));
}

TEST_F(TabConfigFolder, NewFilesTakeTheNextFreeName) {
  write("my_tab_config.toml", "name = \"x\"\n");
  auto p = new_tab_config_file();
  ASSERT_TRUE(p);
  // The unnumbered name counts as the first, so numbering starts at 2.
  EXPECT_EQ(*p, dir() / "my_tab_config_2.toml");
  EXPECT_EQ(read(*p), kNewTabConfigTemplate);
  // The template has to be a valid config itself, since the new file is picked up by the next
  // load.
  auto parsed = parse_tab_config(read(*p));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->name, "My Tab Config");
}

TEST_F(TabConfigFolder, AllNineHundredNinetyNineNamesTakenGivesNone) {
  fs::create_directories(dir());
  write("s.toml", "");
  // s.toml plus s_2 to s_999 makes 999 taken names, the whole range that is tried.
  for (int n = 2; n <= 999; ++n) write("s_" + std::to_string(n) + ".toml", "");
  EXPECT_FALSE(free_tab_config_path(dir(), "s"));
  fs::remove(dir() / "s_500.toml");
  // A gap is reused: the search takes the first free name, not the one after the highest number.
  EXPECT_EQ(free_tab_config_path(dir(), "s"), dir() / "s_500.toml");
}

TEST_F(TabConfigFolder, ConcurrentLoadsUpgradeOnce) {
  // Seeds first, so agent_session.toml is taken and the upgrade must go to agent_session_2.toml.
  load_tab_configs();
  write("new_claude_session.toml", "name = \"New Claude session\"\n[[panes]]\nid = \"main\"\ncommands = [\"claude\"]\n");
  std::vector<std::thread> threads;
  // Four loads compete for one legacy file. If two of them upgraded it, the second copy would
  // appear as agent_session_3.toml.
  for (int i = 0; i < 4; ++i) threads.emplace_back([] { load_tab_configs(); });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(fs::exists(dir() / "agent_session_2.toml"));
  EXPECT_FALSE(fs::exists(dir() / "agent_session_3.toml"));
  EXPECT_FALSE(fs::exists(dir() / "new_claude_session.toml"));
}

TEST_F(TabConfigFolder, TemplateRendering) {
  // Folders are kept by pane id. "other" matches no pane in the template and is dropped, while
  // pane "zzz" has no kept folder and stays at "~".
  LegacyCustomisations keep{"Say \"hi\"", {{"main", "C:\\x"}, {"other", "/o"}}};
  auto out = render_config_template("name = \"A\"\r\n[[panes]]\nid = \"main\"\ndirectory = \"~\"\nname = \"inner\"\n"
                                    "[[panes]]\nid = \"zzz\"\ndirectory = \"~\"",
                                    keep);
  // The top-level name is replaced but the pane's "inner" is not. Line endings become \n and a
  // missing final newline is added.
  EXPECT_EQ(out, "name = \"Say \\\"hi\\\"\"\n[[panes]]\nid = \"main\"\ndirectory = " + toml_string_literal("C:\\x") +
                     "\nname = \"inner\"\n[[panes]]\nid = \"zzz\"\ndirectory = \"~\"\n");
  // Checked by a round trip through the parser, so the test does not depend on which TOML quoting
  // style the literal uses.
  for (std::string s : {"plain", "it's", "a\"b", "back\\slash", "tab\there", "ünï"}) {
    auto parsed = parse_tab_config("name = " + toml_string_literal(s) + "\n");
    ASSERT_TRUE(parsed) << s;
    EXPECT_EQ(parsed->name, s);
  }
}

TEST(TabConfigPlaceholders, FillRawAndForTheShell) {
  ParamValues v{{"repo", "/r"}, {"branch", "main"}};
  EXPECT_EQ(fill_placeholders("cd {{repo}} && git checkout {{branch}}", v), "cd /r && git checkout main");
  // A placeholder must match exactly: single braces, blanks inside the braces and unknown names
  // are left as written.
  EXPECT_EQ(fill_placeholders("{repo} {{ repo }} {{other}}", v), "{repo} {{ repo }} {{other}}");
  EXPECT_EQ(fill_placeholders_for_shell("cd {{repo}} && git checkout {{branch}}", v), "cd /r && git checkout main");
  ParamValues odd{{"b", "x;rm -rf ~"}, {"q", "it's"}};
  // A value with shell characters is wrapped in single quotes, whereas plain ones such as "main"
  // above stay bare.
  EXPECT_EQ(fill_placeholders_for_shell("git checkout {{b}}", odd), "git checkout 'x;rm -rf ~'");
  // Inside single quotes nothing can be escaped, so the quote is closed, an escaped one added and
  // the quote opened again.
  EXPECT_EQ(fill_placeholders_for_shell("echo '{{q}}'", odd), "echo 'it'\\''s'");
  // Inside double quotes the shell still expands $ and backticks, so these and the double quote
  // get backslashes.
  EXPECT_EQ(fill_placeholders_for_shell("echo \"{{b}}\"", {{"b", "$HOME `x` \"q\""}}), "echo \"\\$HOME \\`x\\` \\\"q\\\"\"");
  // An empty value becomes '' so that the command still receives an argument there.
  EXPECT_EQ(fill_placeholders_for_shell("echo {{e}}", {{"e", ""}}), "echo ''");
}

}  // namespace
}  // namespace drav::app
