// The team library folder, the Library share with its skill packing, and the front-matter
// reader of shared items. Written prompts are read back by PyYAML's BaseLoader.
#include <sys/stat.h>
#include <unistd.h>

#include "agent/relay_client/team_shared/team_shared.h"
#include "agent/relay_client/team_shared/team_shared_library.h"
#include "agent/relay_client/team_shared/team_shared_library_share.h"
#include "app/agent/relay_client/team_fake.h"
#include "drav/platform/command.h"

namespace drav::team_library_test {
namespace {

using namespace drav::relay;

namespace fs = std::filesystem;
using json::Value;

Item lib_item(std::string kind, std::string name, Value body) {
  Item i;
  i.id = kind + ":" + name;
  i.kind = std::move(kind);
  i.name = std::move(name);
  i.version = 1;
  i.body = json::FreeValue(std::move(body));
  return i;
}

std::int64_t mtime_ns(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec;
}

// Each file's front matter as PyYAML's BaseLoader reads it (every scalar a string).
Value yaml_front_matter(const std::vector<fs::path>& files) {
  std::string script =
      "import json, sys, yaml\n"
      "out = []\n"
      "for p in sys.argv[1:]:\n"
      "    text = open(p, encoding='utf-8').read()\n"
      "    head = text.split('---\\n')[1]\n"
      "    out.append(yaml.load(head, Loader=yaml.BaseLoader))\n"
      "print(json.dumps(out))\n";
  platform::Command cmd("/usr/bin/python3");
  cmd.arg("-c").arg(script);
  for (const fs::path& f : files) cmd.arg(f.string());
  auto out = cmd.output();
  EXPECT_TRUE(out && out->status.success()) << (out ? out->stderr_text : "no python");
  if (!out) return {};
  auto v = json::parse_value(out->stdout_text);
  return v ? *v : Value{};
}

// ---- The team library folder ----

class TeamLibrary : public drav::test::TeamFakeTest {
 protected:
  fs::path lib() const { return home() / "acct" / "team-shared" / "library"; }
};

TEST(TeamLibraryQuote, YamlQuoteScalarTable) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Fix: tests", "\"Fix: tests\""}, {"yes", "\"yes\""},         {"No", "\"No\""},
      {"NULL", "\"NULL\""},             {"~", "\"~\""},             {"Yes please", "Yes please"},
      {"1.5", "\"1.5\""},               {"-3", "\"-3\""},           {"1e9", "\"1e9\""},
      {"inf", "\"inf\""},               {"NaN", "\"NaN\""},         {"-x", "\"-x\""},
      {"a:", "\"a:\""},                 {"", "\"\""},               {"a\r\nb", "a  b"},
      {" lead", " lead"},               {"x #y", "\"x #y\""},       {"x#y", "x#y"},
      {"@home", "\"@home\""},           {"1.2.3", "1.2.3"},         {"e5", "e5"},
      {"say \"hi\"", "say \"hi\""},     {"'q", "\"'q\""},           {"1e", "1e"},
  };
  for (const Case& c : cases) EXPECT_EQ(yaml_quote_scalar(c.in), c.out) << c.in;
}

TEST(TeamLibraryPath, SafeRelativePathTable) {
  struct Case {
    std::string in;
    bool ok;
  };
  const Case cases[] = {
      {"SKILL.md", true},          {"a/b/c/d/e/f/g/h", true},  {"a/b/c/d/e/f/g/h/i", false},
      {"", false},                 {"/abs", false},            {"a//b", false},
      {"a/./b", false},            {"../x", false},            {"a/..", false},
      {"dot.", false},             {"space ", false},          {"back\\slash", false},
      {"co:lon", false},           {"q?", false},              {"tab\there", false},
      {"c1\xC2\x85", false},       {"é.md", true},             {std::string(255, 'a'), true},
      {std::string(256, 'a'), false}, {".hidden", true},
  };
  for (const Case& c : cases) EXPECT_EQ(safe_library_rel_path(c.in).has_value(), c.ok) << c.in;
}

TEST_F(TeamLibrary, PromptsReadBackToThePlannedStrings) {
  struct Case {
    const char* title;
    const char* want;  // what BaseLoader reads
  };
  const Case titles[] = {{"Fix: tests", "Fix: tests"}, {"yes", "yes"}, {"1e9", "1e9"},   {"-x", "-x"},
                         {"a:", "a:"},                 {"Yes please", "Yes please"},     {"Two\nlines", "Two lines"},
                         {"#tag", "#tag"},             {"it's", "it's"},                 {"\"q\"", "\"q\""}};
  std::vector<Item> items;
  for (std::size_t i = 0; i < std::size(titles); ++i) {
    const std::string name = "p" + std::to_string(i);
    items.push_back(lib_item("prompt", name, {{"name", name}, {"body", "Go."}, {"title", titles[i].title},
                                               {"description", " lead space"}}));
  }
  auto plan = materialize_team_library_item(items);
  ASSERT_TRUE(write_team_library_file(lib(), plan));
  std::vector<fs::path> files;
  for (std::size_t i = 0; i < std::size(titles); ++i) files.push_back(lib() / "prompts" / ("p" + std::to_string(i) + ".md"));
  const Value read = yaml_front_matter(files);
  ASSERT_EQ(read.size(), std::size(titles));
  for (std::size_t i = 0; i < std::size(titles); ++i) {
    EXPECT_EQ(read[i]["title"], titles[i].want) << titles[i].title;
    EXPECT_EQ(read[i]["name"], "p" + std::to_string(i));
    EXPECT_EQ(read[i]["description"], "lead space");  // YAML drops the leading space the file keeps
  }
  EXPECT_EQ(read_file(files[5]), "---\nname: p5\ntitle: Yes please\ndescription:  lead space\n---\nGo.\n");
}

TEST_F(TeamLibrary, PromptInputsAndBodies) {
  const std::vector<Item> items = {
      lib_item("prompt", "short", {{"name", "short"}, {"body", "a\n"}, {"inputs", Value::parse(R"(["path",{"name":"level"},{"name":"bad name"},7])")}}),
      lib_item("prompt", "long", {{"name", "long"}, {"body", ""},
                                  {"inputs", Value::parse(R"([{"name":"path","required":true,"default":"src","description":"Where"},"mode",{"name":"x","required":"yes"}])")}}),
      lib_item("prompt", "long", {{"name", "long"}, {"body", "second wins? no"}}),
      lib_item("prompt", "other", {{"name", "not-other"}, {"body", "x"}}),
      lib_item("prompt", "Bad", {{"name", "Bad"}, {"body", "x"}}),
  };
  auto plan = materialize_team_library_item(items);
  EXPECT_EQ(plan.size(), 2u);
  EXPECT_EQ(plan["prompts/short.md"], "---\nname: short\ninputs: [path, level]\n---\na\n");
  EXPECT_EQ(plan["prompts/long.md"],
            "---\nname: long\ninputs:\n  - name: path\n    description: Where\n    required: true\n"
            "    default: \"src\"\n  - name: mode\n  - name: x\n---\n\n");
  ASSERT_TRUE(write_team_library_file(lib(), plan));
  const Value read = yaml_front_matter({lib() / "prompts/short.md", lib() / "prompts/long.md"});
  EXPECT_EQ(read[0]["inputs"], Value::parse(R"(["path","level"])"));
  EXPECT_EQ(read[1]["inputs"][0], Value::parse(R"({"name":"path","description":"Where","required":"true","default":"src"})"));
}

TEST_F(TeamLibrary, SkillsAndMcpServers) {
  const std::vector<Item> items = {
      lib_item("skill", "lint", {{"name", "lint"}, {"files", {{"SKILL.md", "---\nname: lint\n---\n"}, {"sub/run.sh", "echo\n"}}}}),
      lib_item("skill", "evil", {{"name", "evil"}, {"files", {{"SKILL.md", "x"}, {"../up", "x"}}}}),
      lib_item("skill", "deep", {{"name", "deep"}, {"files", {{"sub/SKILL.md", "x"}}}}),
      lib_item("mcp_server", "both", {{"name", "both"}, {"url", " https://mcp.example.com/ "}, {"command", "npx"}}),
      lib_item("mcp_server", "cmd", {{"name", "cmd"}, {"command", " npx "}, {"args", Value::parse(R"(["-y",3,"srv"])")},
                                     {"env_names", Value::parse(R"(["B","A","A"])")}}),
      lib_item("mcp_server", "plain", {{"name", "plain"}, {"command", "srv"}, {"env_names", Value::parse("[1,2]")}}),
      lib_item("mcp_server", "none", {{"name", "none"}, {"command", "  "}}),
  };
  auto plan = materialize_team_library_item(items);
  EXPECT_EQ(plan["skills/lint/sub/run.sh"], "echo\n");
  EXPECT_FALSE(plan.contains("skills/evil/SKILL.md"));
  EXPECT_FALSE(plan.contains("skills/deep/sub/SKILL.md"));
  EXPECT_EQ(plan["mcp.json"],
            "{\n  \"mcpServers\": {\n    \"both\": {\n      \"url\": \"https://mcp.example.com/\"\n    },\n"
            "    \"cmd\": {\n      \"args\": [\n        \"-y\",\n        \"srv\"\n      ],\n      \"command\": \"npx\",\n"
            "      \"env\": {\n        \"A\": \"\",\n        \"B\": \"\"\n      },\n      \"env_from_keystore\": true\n    },\n"
            "    \"plain\": {\n      \"args\": [],\n      \"command\": \"srv\"\n    }\n  }\n}");
  ASSERT_TRUE(write_team_library_file(lib(), plan));
  EXPECT_EQ(read_file(lib() / "skills/lint/sub/run.sh"), "echo\n");
}

TEST_F(TeamLibrary, TheFolderHoldsExactlyThePlanAndUnchangedFilesStay) {
  LibraryFiles plan;
  plan["prompts/a.md"] = "A";
  plan["skills/s/SKILL.md"] = "S";
  plan["mcp.json"] = "{}";
  ASSERT_TRUE(write_team_library_file(lib(), plan));
  const auto a = mtime_ns(lib() / "prompts/a.md");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(write_team_library_file(lib(), plan));
  EXPECT_EQ(mtime_ns(lib() / "prompts/a.md"), a);
  EXPECT_EQ(mtime_ns(lib() / "skills/s/SKILL.md") > 0, true);

  // A link planted inside: removed, its target untouched; a stray folder and an old mcp.json go.
  const fs::path outside = home() / "outside.txt";
  std::ofstream(outside) << "keep me";
  fs::create_symlink(outside, lib() / "prompts" / "link.md");
  fs::create_directory_symlink(home(), lib() / "skills" / "dirlink");
  fs::create_directories(lib() / "stray" / "deep");
  plan.erase("mcp.json");
  plan["prompts/b.md"] = "B";
  ASSERT_TRUE(write_team_library_file(lib(), plan));
  EXPECT_FALSE(fs::exists(fs::symlink_status(lib() / "prompts" / "link.md")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(lib() / "skills" / "dirlink")));
  EXPECT_EQ(read_file(outside), "keep me");
  EXPECT_TRUE(fs::exists(home() / "acct"));
  EXPECT_FALSE(fs::exists(lib() / "stray"));
  EXPECT_FALSE(fs::exists(lib() / "mcp.json"));
  EXPECT_EQ(read_file(lib() / "prompts/b.md"), "B");

  // A folder where a file is planned, and a link where the file is planned.
  fs::create_directories(lib() / "prompts" / "c.md" / "inner");
  fs::create_symlink(outside, lib() / "prompts" / "d.md");
  plan["prompts/c.md"] = "C";
  plan["prompts/d.md"] = "D";
  ASSERT_TRUE(write_team_library_file(lib(), plan));
  EXPECT_EQ(read_file(lib() / "prompts/c.md"), "C");
  EXPECT_EQ(read_file(lib() / "prompts/d.md"), "D");
  EXPECT_EQ(read_file(outside), "keep me");

  // Nothing planned: emptied but kept.
  ASSERT_TRUE(write_team_library_file(lib(), {}));
  EXPECT_TRUE(fs::is_directory(lib()));
  EXPECT_TRUE(fs::is_empty(lib()));
}

TEST_F(TeamLibrary, RefusalsTouchNothing) {
  LibraryFiles plan;
  plan["prompts/a.md"] = "A";
  ASSERT_TRUE(write_team_library_file(lib(), plan));
  LibraryFiles bad;
  bad["prompts/../../escape.md"] = "x";
  auto r = write_team_library_file(lib(), bad);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "a shared Library path left its folder");
  EXPECT_EQ(read_file(lib() / "prompts/a.md"), "A");  // nothing pruned
  EXPECT_FALSE(fs::exists(home() / "acct" / "escape.md"));

  r = write_team_library_file(home() / "elsewhere" / "library", plan);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "the shared Library directory is not where it should be");
  EXPECT_FALSE(fs::exists(home() / "elsewhere"));

  // A file where the skills folder should be is replaced by the folder.
  std::ofstream(lib() / "skills") << "file";
  plan["skills/s/SKILL.md"] = "S";
  ASSERT_TRUE(write_team_library_file(lib(), plan));
  EXPECT_EQ(read_file(lib() / "skills/s/SKILL.md"), "S");
}

// ---- Front matter ----

TEST(SharedFrontMatter, SplitTable) {
  struct Case {
    const char* what;
    std::string text;
    std::map<std::string, std::string> scalars;
    std::string body;
  };
  const Case cases[] = {
      {"two BOMs", "\xEF\xBB\xBF\xEF\xBB\xBF---\nname: x\n---\nText\n", {{"name", "x"}}, "Text\n"},
      {"CRLF opening", "---\r\nname: x\r\n---\r\nBody", {{"name", "x"}}, "Body"},
      {"four hyphens open nothing", "----\nname: x\n---\nB", {}, "----\nname: x\n---\nB"},
      {"unclosed", "---\nname: x\nbody", {}, "---\nname: x\nbody"},
      {"five-hyphen close", "---\nname: x\n-----\nB", {{"name", "x"}}, "B"},
      {"close with text", "---\nname: x\n--- trailing\nB", {{"name", "x"}}, "B"},
      {"close at the end", "---\nname: x\n---", {{"name", "x"}}, ""},
      {"later key wins", "---\nk: 1\nk: 2\n---\n", {{"k", "2"}}, ""},
      {"comments and no colon", "---\n# c\n  # c2\nplain\nk :  v \n---\n", {{"k", "v"}}, ""},
      {"no front matter", "hello", {}, "hello"},
  };
  for (const Case& c : cases) {
    const FrontMatter fm = split_shared_front_matter(c.text);
    EXPECT_EQ(fm.scalars, c.scalars) << c.what;
    EXPECT_EQ(fm.body, c.body) << c.what;
  }
  const FrontMatter fm =
      split_shared_front_matter("---\n  early\ninputs:\n  - a\n  # skip\ntitle: T\n\t- b\nempty:\n---\n");
  ASSERT_EQ(fm.blocks.size(), 2u);
  EXPECT_EQ(fm.blocks[0].first, "inputs");
  EXPECT_EQ(fm.blocks[0].second, (std::vector<std::string>{"  - a", "\t- b"}));
  EXPECT_EQ(fm.blocks[1].first, "empty");
  EXPECT_EQ(fm.scalars.at("title"), "T");
}

TEST(SharedFrontMatter, UnquoteTable) {
  const std::pair<const char*, const char*> cases[] = {
      {R"("a \"b\"")", "a \"b\""}, {R"("bad \x")", "bad \\x"}, {"'it''s'", "it's"}, {"'''x'", "'x"},
      {"  bare  ", "bare"},        {"\"", "\""},               {"''", ""},          {"\"é\\u00e9\"", "éé"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(unquote_scalar(in), out) << in;
}

// ---- Skill packing ----

class SkillPack : public drav::test::TeamFakeTest {
 protected:
  fs::path skill() const { return home() / "lint"; }
  void write(const std::string& rel, const std::string& bytes) {
    fs::create_directories((skill() / rel).parent_path());
    std::ofstream(skill() / rel, std::ios::binary) << bytes;
  }
};

const std::string kSkillMd = "---\nname: lint\ndescription: Lints the code\n---\n# Lint\n";

TEST_F(SkillPack, TextFilesGoSubfoldersToGitStaysOut) {
  write("SKILL.md", kSkillMd);
  write("sub/run.sh", "echo\n");
  write(".git/config", "[core]\n");
  write(".gitignore", "x\n");
  auto p = share_skill_folder("lint", skill());
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_TRUE(p->notes.empty());
  EXPECT_EQ(p->body.get(), Value::parse(R"({"name":"lint","description":"Lints the code",
      "files":{"SKILL.md":")" + std::string("---\\nname: lint\\ndescription: Lints the code\\n---\\n# Lint\\n") +
                                          R"(",".gitignore":"x\n","sub/run.sh":"echo\n"}})"));
}

TEST_F(SkillPack, WhatCannotTravelIsNamedInTheNote) {
  write("SKILL.md", kSkillMd);
  write("icon.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  fs::create_symlink(home(), skill() / "link");
  auto p = share_skill_folder("lint", skill());
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(p->notes, (std::vector<std::string>{"Left out 2 files that are not text (or a link): icon.png, link."}));
  EXPECT_EQ(p->body.get()["files"].size(), 1u);

  fs::remove(skill() / "link");
  write("zero.txt", std::string("a\0b", 3));
  fs::remove(skill() / "icon.png");
  p = share_skill_folder("lint", skill());
  EXPECT_EQ(p->notes, (std::vector<std::string>{"Left out 1 file that is not text (or a link): zero.txt."}));

  for (const char* n : {"b1", "b2", "b3", "b4"}) write(n, std::string("\xFF", 1));
  p = share_skill_folder("lint", skill());
  EXPECT_EQ(p->notes,
            (std::vector<std::string>{"Left out 5 files that are not text (or a link): b1, b2, b3 and 2 more."}));
}

TEST_F(SkillPack, DepthAndLimits) {
  write("SKILL.md", kSkillMd);
  write("1/2/3/4/5/6/7/seven.txt", "ok");
  write("1/2/3/4/5/6/7/8/eight.txt", "no");
  auto p = share_skill_folder("lint", skill());
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_TRUE(p->body.get()["files"].contains("1/2/3/4/5/6/7/seven.txt"));
  EXPECT_EQ(p->notes, (std::vector<std::string>{"Left out 1 file that is not text (or a link): 1/2/3/4/5/6/7/8/."}));

  fs::remove_all(skill() / "1");
  for (int i = 0; i < 63; ++i) write("f" + std::to_string(100 + i), "t");
  p = share_skill_folder("lint", skill());
  ASSERT_TRUE(p) << p.error().message;
  EXPECT_EQ(p->body.get()["files"].size(), 64u);
  write("g", "t");
  EXPECT_EQ(share_skill_folder("lint", skill()).error().message,
            "The skill has more than 64 files; a shared skill has at most 64.");

  fs::remove_all(skill());
  write("SKILL.md", kSkillMd);
  write("big.bin", std::string(358'400, '\xFF'));  // exactly the limit: read, then left out as binary
  EXPECT_TRUE(share_skill_folder("lint", skill()));
  write("sub/big.bin", std::string(358'401, 'a'));
  EXPECT_EQ(share_skill_folder("lint", skill()).error().message,
            "\u201csub/big.bin\u201d is over 350 KB, the most a shared item holds.");
  fs::remove(skill() / "sub/big.bin");
  write("t1.txt", std::string(200'000, 'a'));
  write("t2.txt", std::string(200'000, 'a'));
  EXPECT_EQ(share_skill_folder("lint", skill()).error().message, "The skill is over 350 KB, the most a shared item holds.");
}

TEST_F(SkillPack, SkillMdChecks) {
  struct Case {
    std::string md;
    std::string result;  // the description, or the failure
  };
  const Case cases[] = {
      {"---\nname: other\ndescription: d\n---\n", "SKILL.md names the skill \u201cother\u201d, not \u201clint\u201d."},
      {"---\nname: 'lint'\n---\n# Head\n\n  First line  \nSecond\n", "First line"},
      {"# Only a heading\n\n", "The skill \u201clint\u201d has no description in its SKILL.md."},
      {"---\ndescription: " + std::string(1024, 'd') + "\n---\n", std::string(1024, 'd')},
      {"---\ndescription: " + std::string(1025, 'd') + "\n---\n", "The skill's description is over 1024 characters."},
  };
  for (const Case& c : cases) {
    auto d = check_skill_for_share("lint", c.md);
    EXPECT_EQ(d ? *d : d.error().message, c.result);
  }
  write("SKILL.md", std::string("\xFF\xFE", 2));
  EXPECT_EQ(share_skill_folder("lint", skill()).error().message, "The skill \u201clint\u201d has no SKILL.md.");
  // The path of a folder's SKILL.md packs the folder; any other file is packed alone.
  write("SKILL.md", kSkillMd);
  write("extra.txt", "# only a heading\n");
  auto via_md = share_library_items("skill", "lint", skill() / "SKILL.md");
  EXPECT_EQ(via_md->body.get()["files"].size(), 2u);
  auto alone = share_library_items("skill", "lint", skill() / "extra.txt");
  EXPECT_EQ(alone.error().message, "The skill \u201clint\u201d has no description in its SKILL.md.");
  std::ofstream(skill() / "extra.txt") << kSkillMd;
  alone = share_library_items("skill", "lint", skill() / "extra.txt");
  EXPECT_EQ(alone->body.get()["files"], Value::parse(R"({"SKILL.md":)" + json::write_value_text(kSkillMd) + "}"));
}

// ---- Library share ----

class LibraryShare : public drav::test::TeamFakeTest {
 protected:
  fs::path put(const std::string& name, const std::string& text) {
    const fs::path p = home() / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
};

TEST_F(LibraryShare, KindAndNameTables) {
  const fs::path p = home() / "nothing";
  const std::string kind_text = "Drav shares skills, prompts and MCP servers from the Library.";
  for (const char* k : {"mcp-server", "rules", "", "skills"})
    EXPECT_EQ(share_library_item_worker(k, "Bad Name", p).error().message, kind_text) << k;
  for (const char* k : {" Skill ", "PROMPT", "mcp", "Mcp_Server"}) EXPECT_TRUE(share_library_item_worker(k, "a", p)) << k;
  for (const std::string& n : {std::string("a"), std::string(64, 'b'), std::string("a-1-b")})
    EXPECT_TRUE(share_library_item_worker("skill", n, p)) << n;
  for (const std::string& n : {std::string(""), std::string(65, 'b'), std::string("-a"), std::string("a-"),
                              std::string("a--b"), std::string("aB"), std::string("a b"), std::string("a_b")})
    EXPECT_EQ(share_library_item_worker("skill", n, p).error().message,
              "\u201c" + n + "\u201d is not a Library name (lowercase letters, digits and single hyphens).");
  // Each started share ends in one text; the missing file reads as not found.
  std::vector<std::string> texts;
  for (int i = 0; i < 500 && texts.size() < 7; ++i) {
    for (auto& t : take_team_share_statuses()) texts.push_back(std::move(t));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(texts.size(), 7u);
  EXPECT_EQ(texts[0].rfind("Drav could not read \u201c", 0), 0u);
  EXPECT_TRUE(texts[0].ends_with("nothing\u201d (entity not found)."));
}

TEST_F(LibraryShare, PromptBodies) {
  auto body = [&](const std::string& text) {
    auto r = share_library_items("prompt", "fix", put("p.md", text));
    return r ? r->body.get() : Value(r.error().message);
  };
  EXPECT_EQ(body("\n\nDo it\n"), Value::parse(R"({"name":"fix","description":"Do it","body":"Do it\n"})"));
  EXPECT_EQ(body("---\nname: other\n---\nx"), Value("The prompt file names itself \u201cother\u201d, not \u201cfix\u201d."));
  for (const char* own : {"fix", "\"fix\"", "'fix'"})
    EXPECT_TRUE(body(std::string("---\nname: ") + own + "\n---\nx").is_object()) << own;
  EXPECT_EQ(body("---\nname: fix\n---\n \n\t\n"), Value("The prompt \u201cfix\u201d has no text to share."));
  EXPECT_EQ(body("---\ntitle: T\n---\nx")["description"], "T");
  EXPECT_EQ(body("---\ndescription: " + std::string(1500, 'd') + "\n---\nx")["description"], std::string(1024, 'd'));
  EXPECT_EQ(body("---\ninputs: [path, \"level\",]\n---\nx")["inputs"], Value::parse(R"(["path","level"])"));
  EXPECT_EQ(body("---\ninputs:\n  - path\n  - level\n---\nx")["inputs"], Value::parse(R"(["path","level"])"));
  EXPECT_EQ(body("---\ninputs:\n  - name: path\n    required: true\n  - description: no name\n---\nx")["inputs"],
            Value::parse(R"([{"name":"path","required":true}])"));
  EXPECT_EQ(body("---\ninputs:\n  - name: p\n    required: maybe\n---\nx")["inputs"],
            Value::parse(R"([{"name":"p","required":"maybe"}])"));
}

TEST_F(LibraryShare, McpServerBodiesAndNotes) {
  auto share = [&](const std::string& file, const std::string& name = "srv") {
    return share_library_items("mcp_server", name, put("mcp.json", file));
  };
  auto cmd = share(R"({"mcpServers":{"srv":{"command":" npx ","args":["-y",1,"pkg"],"env":{"API_KEY":"sk-live","9X":"","A-B":""}}}})");
  ASSERT_TRUE(cmd) << cmd.error().message;
  EXPECT_EQ(cmd->body.get(), Value::parse(R"({"name":"srv","command":"npx","args":["-y","pkg"],"env_names":["API_KEY"]})"));
  EXPECT_EQ(cmd->notes, (std::vector<std::string>{
                            "Shared the names of 1 environment variable \u2014 each member sets their own value."}));
  auto two = share(R"({"servers":{"srv":{"command":"x","env":{"A":"1","B":"2"}}},"mcpServers":{}})");
  EXPECT_EQ(two->notes, (std::vector<std::string>{
                            "Shared the names of 2 environment variables \u2014 each member sets their own values."}));
  auto remote = share(R"({"mcpServers":{"srv":{"url":" https://mcp.example.com/x ","headers":{"Authorization":"Bearer t"}}}})");
  EXPECT_EQ(remote->body.get(), Value::parse(R"({"name":"srv","url":"https://mcp.example.com/x"})"));
  EXPECT_EQ(remote->notes,
            (std::vector<std::string>{"Its headers were not shared \u2014 each member signs in with their own."}));
  EXPECT_TRUE(share(R"({"mcpServers":{"srv":{"url":"https://a.example","headers":{}}}})")->notes.empty());
  const std::string secret =
      "The MCP server \u201csrv\u201d carries what looks like a secret in its arguments or address; move it into an "
      "environment variable (shared by name only) and share again.";
  EXPECT_EQ(share(R"({"mcpServers":{"srv":{"command":"npx","args":["--token","ghp_abcdefghijklmnopqrstuvwxyz0123456789"]}}})").error().message, secret);
  EXPECT_EQ(share(R"({"mcpServers":{"srv":{"url":"https://user:pw@mcp.example.com/"}}})").error().message, secret);
  EXPECT_EQ(share(R"({"mcpServers":{"srv":{"command":"   "}}})").error().message,
            "The MCP server \u201csrv\u201d has no command or URL to share.");
  EXPECT_EQ(share("{nope").error().message, "That MCP file is not JSON.");
  EXPECT_EQ(share(R"({"mcpServers":{"other":{}}})").error().message, "No MCP server named \u201csrv\u201d in that file.");
}

TEST_F(LibraryShare, TheSizeLimitAndTheHandOver) {
  start({});
  // {"body":"<x…>","description":"d","name":"fix"} plus the name: exactly 358,400 bytes.
  const std::string overhead = R"({"body":"","description":"d","name":"fix"})";
  const std::size_t fill = 358'400 - overhead.size() - 3;
  auto prepared = [&](std::size_t n) {
    return PreparedShare{json::FreeValue(Value{{"name", "fix"}, {"description", "d"}, {"body", std::string(n, 'x')}}), {"A note."}};
  };
  share_prepared_item("prompt", "fix", prepared(fill + 1));
  EXPECT_EQ(take_team_share_statuses(),
            (std::vector<std::string>{"\u201cfix\u201d is over 350 KB, the most a shared item holds."}));
  EXPECT_TRUE(requests().empty());
  share_prepared_item("prompt", "fix", prepared(fill));
  EXPECT_EQ(take_team_share_statuses(), (std::vector<std::string>{"Shared \u201cfix\u201d with your team. A note."}));
  auto seen = requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].method, "PUT");
  EXPECT_EQ(seen[0].path, "/v1/team/shared/" + team_shared_item_id("prompt", "fix", "library:fix"));
  share_prepared_item("prompt", "fix", fail(std::string("A failure.")));
  EXPECT_EQ(take_team_share_statuses(), (std::vector<std::string>{"A failure."}));
}

}  // namespace
}  // namespace drav::team_library_test
