/*
 * Checks tab config text in its two stages. parse_tab_config() turns TOML into a TabConfig or an
 * error with a message and position; fixtures on disk and short inline texts cover it.
 * layout_from_tab_config() then expands the flat list of panes into a tree and applies rules the
 * parser leaves alone, such as nesting depth, total size and splits that contain themselves. A
 * text in the layout tests must therefore parse first, and a refusal there comes from the second
 * stage.
 */
#include "app/tabs/tab_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/tabs/tab_layout.h"
#include "support/test_dirs.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;

// Holds pairs of files with the same stem, .toml and .expected. A name starting with "syntax_"
// marks text that is not valid TOML, which the tomllib test relies on.
const fs::path kFixtures = fs::path(DRAV_SOURCE_DIR) / "tests/fixtures/tab_configs/format";

// Reads in binary mode so that line endings reach the parser and the comparison unchanged.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

// Every fixture beside its expected verdict: "OK" or the whole error text.
TEST(TabConfigFormat, FixturesGiveTheirExactTexts) {
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(kFixtures)) {
    if (entry.path().extension() != ".toml") continue;
    auto expected_file = entry.path();
    expected_file.replace_extension(".expected");
    ASSERT_TRUE(fs::exists(expected_file)) << expected_file;
    auto got = parse_tab_config(read(entry.path()));
    // Compared with the whole .expected file, final newline included: that file holds "OK" and a
    // newline, or the message byte for byte.
    std::string text = got ? "OK\n" : got.error().message;
    EXPECT_EQ(text, read(expected_file)) << entry.path().filename();
    ++compared;
  }
  // Without a minimum count, a moved or empty fixture folder would pass with nothing compared.
  EXPECT_GE(compared, 35);
}

// An independent TOML reader agrees on which fixtures are TOML at all.
TEST(TabConfigFormat, PythonTomllibAgreesOnSyntax) {
  // A fixture is bad when "it parsed" equals "its name starts with syntax_". For ok_full.toml,
  // parsing gives True and the name test False, so it is fine; a syntax_ file that parses gives
  // True twice and is listed.
  std::string script =
      "import tomllib,glob,os,sys\n"
      "bad=[]\n"
      "for f in glob.glob(sys.argv[1]+'/*.toml'):\n"
      "  try:\n"
      "    tomllib.load(open(f,'rb')); ok=True\n"
      "  except tomllib.TOMLDecodeError: ok=False\n"
      "  if ok == os.path.basename(f).startswith('syntax_'): bad.append(f)\n"
      "print(len(bad)); sys.exit(1 if bad else 0)\n";
  // The process id keeps test processes running at the same time from overwriting each other's
  // script.
  auto py = fs::temp_directory_path() / ("tomlcheck_" + std::to_string(::getpid()) + ".py");
  std::ofstream(py) << script;
  // The result is 0 just when Python started and exited with 0, so a missing interpreter fails the
  // test too.
  int rc = std::system(("/usr/bin/python3 '" + py.string() + "' '" + kFixtures.string() + "'").c_str());
  fs::remove(py);
  EXPECT_EQ(rc, 0);
}

TEST(TabConfigFormat, ReadsEveryMember) {
  auto c = parse_tab_config(read(kFixtures / "ok_full.toml"));
  ASSERT_TRUE(c) << c.error().message;
  EXPECT_EQ(c->name, "Review");
  EXPECT_EQ(c->title, "Review {{branch}}");
  EXPECT_EQ(c->color, 3u);
  ASSERT_EQ(c->panes.size(), 3u);
  EXPECT_EQ(c->panes[0].split, SplitDirection::Horizontal);
  EXPECT_EQ(c->panes[0].children, (std::vector<std::string>{"agent", "shell"}));
  EXPECT_EQ(c->panes[1].type, PaneType::Agent);
  EXPECT_EQ(c->panes[1].is_focused, true);
  EXPECT_EQ(c->panes[2].shell, "bash");
  EXPECT_EQ(c->panes[2].commands, (std::vector<std::string>{"git fetch", "git checkout {{branch}}"}));
  EXPECT_EQ(c->params.at("branch").type, ParamType::Branch);
  EXPECT_EQ(c->params.at("branch").default_value, "main");
  EXPECT_EQ(c->params.at("repo").description, "Repository");
  // The parser sees text alone and has no file to name; the path is filled in when a config is
  // loaded from the folder.
  EXPECT_FALSE(c->path);

  auto arr = parse_tab_config(read(kFixtures / "ok_param_array_form.toml"));
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->params.at("base"), (Param{"Base branch", "main", ParamType::Branch}));
  auto sec = parse_tab_config(read(kFixtures / "ok_enum_section_form.toml"));
  ASSERT_TRUE(sec);
  EXPECT_EQ(sec->panes[0].type, PaneType::Cloud);
}

TEST(TabConfigFormat, ErrorCarriesItsPosition) {
  auto c = parse_tab_config("name = \"C\"\ncolor = \"red\"\n");
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().line, 2u);
  // Columns count from 1 and point at the value: in color = "red" the opening quote is the 9th
  // character.
  EXPECT_EQ(c.error().column, 9u);
}

// Layout rules on parsed configs.
struct LayoutCase {
  // A borrowed pointer: strings built at run time must outlive the table of cases.
  const char* text;
  const char* want;  // error text, or "" for success
};

TEST(TabConfigFormat, LayoutVerdicts) {
  // Builds a chain of nested splits, each holding the next one and a leaf. chain(2) gives s0 with
  // s1 and p0, s1 with s2 and p1, and s2 as a leaf: two splits deep.
  auto chain = [](int depth) {
    std::string t = "name = \"Deep\"\n";
    for (int i = 0; i < depth; ++i)
      t += "[[panes]]\nid = \"s" + std::to_string(i) + "\"\nsplit = \"vertical\"\nchildren = [\"s" +
           std::to_string(i + 1) + "\", \"p" + std::to_string(i) + "\"]\n";
    t += "[[panes]]\nid = \"s" + std::to_string(depth) + "\"\n";
    for (int i = 0; i < depth; ++i) t += "[[panes]]\nid = \"p" + std::to_string(i) + "\"\n";
    return t;
  };
  // n panes and splits in a wide split: one split with n - 1 leaf children.
  auto wide = [](int nodes) {
    std::string t = "name = \"Wide\"\n[[panes]]\nid = \"root\"\nsplit = \"horizontal\"\nchildren = [";
    // The same id is repeated on purpose. Each mention expands to a node of its own, so two
    // declared panes can exceed the limit of 256.
    for (int i = 0; i < nodes - 1; ++i) t += std::string(i ? ", " : "") + "\"leaf\"";
    return t + "]\n[[panes]]\nid = \"leaf\"\n";
  };
  // Named variables, because the table keeps their c_str() pointers. Each pair sits on both sides
  // of a limit.
  const std::string deep16 = chain(16), deep17 = chain(17), wide256 = wide(256), wide257 = wide(257);
  // Children that do not exist are skipped before the count of two is checked: "a" and "ghost"
  // fail, "a", "b" and "ghost" pass. A loop through another split (r to s to r) gets the same
  // error as a split that lists itself.
  const LayoutCase cases[] = {
      {"name = \"x\"\n", "it declares no panes"},
      {"name = \"x\"\n[[panes]]\nid = \"r\"\nsplit = \"vertical\"\nchildren = [\"a\"]\n[[panes]]\nid = \"a\"\n",
       "a split needs at least two panes that exist"},
      {"name = \"x\"\n[[panes]]\nid = \"r\"\nsplit = \"vertical\"\nchildren = [\"a\", \"ghost\"]\n[[panes]]\nid = \"a\"\n",
       "a split needs at least two panes that exist"},
      {"name = \"x\"\n[[panes]]\nid = \"r\"\nsplit = \"vertical\"\nchildren = [\"a\", \"b\", \"ghost\"]\n[[panes]]\nid = "
       "\"a\"\n[[panes]]\nid = \"b\"\n",
       ""},
      {"name = \"x\"\n[[panes]]\nid = \"r\"\nsplit = \"vertical\"\nchildren = [\"a\", \"r\"]\n[[panes]]\nid = \"a\"\n",
       "a split lists itself among its own panes"},
      {"name = \"x\"\n[[panes]]\nid = \"r\"\nsplit = \"vertical\"\nchildren = [\"a\", \"s\"]\n[[panes]]\nid = "
       "\"a\"\n[[panes]]\nid = \"s\"\nsplit = \"horizontal\"\nchildren = [\"a\", \"r\"]\n",
       "a split lists itself among its own panes"},
      // A child split with one child is left out, and the rest still holds two.
      {"name = \"x\"\n[[panes]]\nid = \"r\"\nsplit = \"vertical\"\nchildren = [\"a\", \"one\", \"b\"]\n[[panes]]\nid = "
       "\"one\"\nsplit = \"vertical\"\nchildren = [\"a\"]\n[[panes]]\nid = \"a\"\n[[panes]]\nid = \"b\"\n",
       ""},
      // Of two entries with one id the last is found: here a leaf, where the first would fail.
      {"name = \"x\"\n[[panes]]\nid = \"r\"\nsplit = \"vertical\"\nchildren = [\"a\", \"b\"]\n[[panes]]\nid = "
       "\"a\"\nsplit = \"vertical\"\nchildren = [\"b\"]\n[[panes]]\nid = \"b\"\n[[panes]]\nid = \"a\"\n",
       ""},
      {deep16.c_str(), ""},
      {deep17.c_str(), "its splits nest more than 16 deep"},
      {wide256.c_str(), ""},
      {wide257.c_str(), "it expands to more than 256 panes and splits"},
  };
  for (const auto& c : cases) {
    auto config = parse_tab_config(c.text);
    // The expected errors belong to the layout step, so a text that fails to parse means the case
    // itself is wrong.
    ASSERT_TRUE(config) << config.error().message;
    auto layout = layout_from_tab_config(*config, "/base", {});
    // Tests the first character: an empty expected text means that the layout must succeed.
    if (*c.want) {
      ASSERT_FALSE(layout) << c.text;
      EXPECT_EQ(layout_error_text(layout.error()), c.want) << c.text;
    } else {
      EXPECT_TRUE(layout) << c.text << (layout ? "" : layout_error_text(layout.error()));
    }
  }
}

TEST(TabConfigFormat, LayoutPanesFolderCommandFocus) {
  // Pane "a" is declared twice with different settings and listed twice as a child, and two
  // entries ask for focus.
  auto config = parse_tab_config(
      "name = \"x\"\n[[panes]]\nid = \"r\"\nsplit = \"horizontal\"\nchildren = [\"a\", \"b\", \"a\"]\n"
      "[[panes]]\nid = \"a\"\nis_focused = true\ndirectory = \" sub \"\ncommands = [\"one {{v}}\", \"  \", \"two\"]\n"
      "[[panes]]\nid = \"b\"\nis_focused = true\ndirectory = \"~/x\"\ncommands = []\n"
      "[[panes]]\nid = \"a\"\ndirectory = \"/abs\"\ntype = \"cloud\"\ncommands = [\"hi {{v}}\"]\n");
  ASSERT_TRUE(config);
  auto layout = layout_from_tab_config(*config, "/base", {{"v", "it's"}});
  ASSERT_TRUE(layout);
  const auto& split = std::get<LayoutSplit>(layout->root.node);
  // Three children from two distinct ids: both mentions of "a" become separate nodes.
  ASSERT_EQ(split.children.size(), 3u);
  // The last entry named "a" is the one every reference reaches.
  const auto& a = std::get<LayoutPane>(split.children[0].node);
  const auto& b = std::get<LayoutPane>(split.children[1].node);
  EXPECT_EQ(a.folder, "/abs");
  EXPECT_EQ(a.kind, PaneType::Cloud);
  EXPECT_EQ(a.command, "hi it's");  // a prompt, not shell text
  // The focus request stood in the first "a" entry, which the later one replaces whole, so the
  // focus goes to "b".
  EXPECT_FALSE(a.focused);
  EXPECT_TRUE(b.focused);
  // An empty command list gives no command at all, not an empty string.
  EXPECT_FALSE(b.command);
  EXPECT_EQ(b.folder, std::string(std::getenv("HOME")) + "/x");
}

}  // namespace
}  // namespace drav::app
