#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "chips/suggest.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using drav::chips::cd_target_exists;
using drav::chips::compute_prompt_suggestion;
using drav::chips::parse_shell_history;
using drav::chips::prompt_suggestion_from;
using drav::chips::ShellHistory;
using drav::chips::SuggestionCache;
using drav::chips::SuggestionFs;
using drav::chips::SuggestionSources;
using drav::shell::CommandBlock;

// The real disk, counting every question.
struct CountingFs : SuggestionFs {
  mutable int calls = 0;
  bool is_directory(const fs::path& p) const override {
    ++calls;
    return drav::chips::real_suggestion_fs().is_directory(p);
  }
  std::vector<Entry> list(const fs::path& d) const override {
    ++calls;
    return drav::chips::real_suggestion_fs().list(d);
  }
};

struct Tree {
  fs::path root;
  Tree() {
    root = fs::temp_directory_path() / ("drav-suggest-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(std::random_device{}()));
    fs::create_directories(root / "src" / "lib");
    fs::create_directories(root / "docs");
    fs::create_directories(root / "srcgen");
    std::ofstream(root / "setup.py") << "x";
    std::ofstream(root / "src" / "main.cpp") << "x";
    std::ofstream(root / ".hidden") << "x";
  }
  ~Tree() { fs::remove_all(root); }
};

std::vector<CommandBlock> blocks_of(std::initializer_list<const char*> commands) {
  std::vector<CommandBlock> out;
  std::uint64_t id = 0;
  for (const char* c : commands) {
    CommandBlock b;
    b.id = id++;
    b.command = c;
    out.push_back(b);
  }
  return out;
}

TEST(PromptSuggestion, CdTargetExists) {
  Tree t;
  struct Case {
    const char* line;
    bool want;
  };
  const Case cases[] = {
      {"cd src", true},          {"cd gone", false},          {"  cd src/  ", true},  {"cd \"src\"", true},
      {"cd 'gone'", false},      {"cd gone && ls", false},     {"cd gone; ls", true},  {"cd gone | cat", true},
      {"cd -", true},            {"cd ~", true},              {"ls gone", true},      {"cd src/lib", true},
      {"cd setup.py", false},    {"cdx gone", true},
  };
  for (const Case& c : cases) EXPECT_EQ(cd_target_exists(c.line, t.root), c.want) << c.line;
  EXPECT_TRUE(cd_target_exists("cd " + t.root.string(), "/nonexistent"));
}

TEST(PromptSuggest, PathCompletionPrefersFoldersThenLowercaseNames) {
  Tree t;
  std::ofstream(t.root / "srv.txt") << "x";
  std::ofstream(t.root / ".gitignore") << "x";
  std::ofstream(t.root / "gamma.txt") << "x";
  std::ofstream(t.root / "src" / "Zed.h") << "x";
  std::ofstream(t.root / "src" / "alpha.h") << "x";
  fs::create_directories(t.root / "sub" / "files");
  struct Case {
    const char* line;
    bool cd;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"cd sr", true, "cd src/"},
      {"ls sr", false, "ls src/"},  // the folder before srv.txt
      {"ls s", false, "ls src/"},   // folders first: src/ before setup.py, and before srcgen/
      {"cat src/m", false, "cat src/main.cpp"},
      {"cd src/l", true, "cd src/lib/"},
      {"ls src", false, "ls src/"},  // the folder itself gets its slash
      {"cat .g", false, "cat .gitignore"},
      {"cat g", false, "cat gamma.txt"},  // never the dot file
      {"ls .h", false, "ls .hidden"},
      {"ls h", false, std::nullopt},  // hidden entries only for a dot
      {"echo 'a", false, std::nullopt},
      {"echo \"s", false, std::nullopt},
      {"ls ", false, std::nullopt},  // ends in white space: no word
      {"ls -s", false, std::nullopt},
      {"ls zz", false, std::nullopt},
      {"cat sub/fi", false, "cat sub/files/"},
      {"ls\u3000sr", false, "ls\u3000src/"},  // an ideographic space ends a word too
  };
  for (const Case& c : cases) EXPECT_EQ(compute_prompt_suggestion(t.root, c.line, c.cd), c.want) << c.line;
  // Folders first even for an empty name part; a capital sorts among the small letters.
  EXPECT_EQ(compute_prompt_suggestion(t.root, "cat src/", false), "cat src/lib/");
  fs::create_directories(t.root / "caps");
  std::ofstream(t.root / "caps" / "Beta.txt") << "x";
  std::ofstream(t.root / "caps" / "alpha.txt") << "x";
  EXPECT_EQ(compute_prompt_suggestion(t.root, "cat caps/", false), "cat caps/alpha.txt");
  EXPECT_EQ(compute_prompt_suggestion(t.root / "src", "cat ", false), std::nullopt);
}

TEST(PromptSuggest, HomeAndAbsoluteFolderParts) {
  drav::test::TempHome home;
  fs::create_directories(home.home() / "Documents");
  Tree t;
  EXPECT_EQ(compute_prompt_suggestion(t.root, "cd ~/Doc", true), "cd ~/Documents/");
  const std::string abs = t.root.string() + "/sr";
  EXPECT_EQ(compute_prompt_suggestion("/nonexistent", "ls " + abs, false), "ls " + abs + "c/");
  EXPECT_EQ(drav::chips::expand_home_prefix("~", t.root), home.home());
  EXPECT_EQ(drav::chips::expand_home_prefix("~/a/", t.root), home.home() / "a/");
  EXPECT_EQ(drav::chips::expand_home_prefix("sub/", t.root), t.root / "sub/");
  EXPECT_EQ(drav::chips::expand_home_prefix("/tmp/", t.root), fs::path("/tmp/"));
  home.unset_env("HOME");
  home.set_env("USERPROFILE", (home.home() / "Documents").string());
  EXPECT_EQ(drav::chips::expand_home_prefix("~", t.root), home.home() / "Documents");
}

TEST(PromptSuggestion, ParsesBashAndZshHistory) {
  const std::string bash = "ls -la\n#1700000000\ngit status\n\n   \nmake\r\n";
  EXPECT_EQ(parse_shell_history(bash), (std::vector<std::string>{"ls -la", "git status", "make"}));
  const std::string zsh = ": 1700000000:0;git push\n: 1700000001:12;npm test\nplain line\n";
  EXPECT_EQ(parse_shell_history(zsh), (std::vector<std::string>{"git push", "npm test", "plain line"}));
  // zsh metafies bytes from 0x83 up: "é" is C3 A9, A9 becomes 83 89.
  const std::string meta = ": 1:0;echo \xC3\x83\x89\n";
  EXPECT_EQ(parse_shell_history(meta), (std::vector<std::string>{"echo \xC3\xA9"}));
  // A 0x83 that does not stand for such a byte leaves the line not UTF-8: that line alone goes
  // (0x83 then '*' must not become a line feed either).
  const std::string stray = ": 1:0;vim \x83*)\n: 2:0;ls\n";
  EXPECT_EQ(parse_shell_history(stray), (std::vector<std::string>{"ls"}));
  EXPECT_EQ(parse_shell_history("  padded  \n"), (std::vector<std::string>{"padded"}));
}

TEST(PromptSuggestion, SourcesInOrderOfPrecedence) {
  Tree t;
  const ShellHistory history({"git stash", "git status --short", "cd gone", "cd docs"});
  struct Case {
    const char* name;
    std::vector<CommandBlock> blocks;
    std::string text;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"newest block first", blocks_of({"git status -sb", "git status"}), "git st", "git status"},
      {"equal command skipped", blocks_of({"git status"}), "git status", "git status --short"},
      {"history in its order", {}, "git st", "git stash"},
      {"stale cd skipped", blocks_of({"cd gone"}), "cd ", "cd docs"},
      {"cd chained with ; kept", blocks_of({"cd gone; ls"}), "cd g", "cd gone; ls"},
      {"cd chained with && is still a cd", blocks_of({"cd gone && ls"}), "cd g", std::nullopt},
      {"disk last", {}, "cat src/ma", "cat src/main.cpp"},
      {"two lines complete the second", blocks_of({"git status"}), "echo one\ngit s", "echo one\ngit status"},
      {"blank last line", blocks_of({"git status"}), "git s\n  ", std::nullopt},
      {"nothing", {}, "zzz", std::nullopt},
  };
  for (const Case& c : cases) {
    SuggestionCache cache;
    CountingFs cfs;
    EXPECT_EQ(prompt_suggestion_from(c.text, t.root, SuggestionSources{c.blocks, history, cfs, cache}), c.want) << c.name;
  }
}

// The agent composer's own commands stand where the pane's blocks do.
TEST(PromptSuggestion, ComposerCommandsComeFirst) {
  Tree t;
  const ShellHistory history({"git pull", "cd /nowhere/at/all", "cd src && make", "cd -"});
  const std::vector<drav::agent::CommandRecord> commands = {{"cd docs", 1}, {"git push origin main", 2}};
  struct Case {
    const char* text;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"git p", "git push origin main"},  // the composer's newest command before the history
      {"cd d", "cd docs"},                // a folder that exists
      {"cd /no", std::nullopt},           // a plain cd to a missing folder is never offered
      {"cd s", "cd src/"},                // "src && make" is no folder: the disk's "src" instead
      {"first line\ngit pu", "first line\ngit push origin main"},
      {"git push origin main", std::nullopt},  // only a longer command
      {"cat src/ma", "cat src/main.cpp"},      // the disk last
      {"ls se", "ls setup.py"},
      {"  cd se", std::nullopt},  // leading blanks still make a cd: folders only
  };
  for (const Case& c : cases) {
    SuggestionCache cache;
    CountingFs cfs;
    EXPECT_EQ(prompt_suggestion_from(c.text, t.root, SuggestionSources{{}, history, cfs, cache, commands}), c.want)
        << c.text;
  }
}

TEST(PromptSuggestion, CacheHitMakesNoFileSystemCall) {
  Tree t;
  const ShellHistory history;
  const auto blocks = blocks_of({"cd src"});
  SuggestionCache cache;
  CountingFs cfs;
  const SuggestionSources src{blocks, history, cfs, cache};
  EXPECT_EQ(prompt_suggestion_from("cd s", t.root, src), "cd src");
  EXPECT_GT(cfs.calls, 0);
  const int after_miss = cfs.calls;
  EXPECT_EQ(prompt_suggestion_from("cd s", t.root, src), "cd src");
  EXPECT_EQ(prompt_suggestion_from("cd s", t.root, src), "cd src");
  EXPECT_EQ(cfs.calls, after_miss);
  // No suggestion is cached too.
  EXPECT_EQ(prompt_suggestion_from("zz", t.root, src), std::nullopt);
  const int after_none = cfs.calls;
  EXPECT_EQ(prompt_suggestion_from("zz", t.root, src), std::nullopt);
  EXPECT_EQ(cfs.calls, after_none);
  // Blank text neither asks nor touches the cache.
  EXPECT_EQ(prompt_suggestion_from("   ", t.root, src), std::nullopt);
  ASSERT_TRUE(cache.key.has_value());
  EXPECT_EQ(cache.key->first, "zz");
  // Another folder is another key.
  EXPECT_EQ(prompt_suggestion_from("zz", t.root / "src", src), std::nullopt);
  EXPECT_GT(cfs.calls, after_none);
}

// The index must find what a plain scan in list order finds.
TEST(PromptSuggestion, HistoryIndexMatchesTheLinearScan) {
  std::mt19937 rng(7);
  const char alphabet[] = "abc d";
  std::vector<std::string> entries;
  for (int i = 0; i < 6000; ++i) {
    std::string s;
    const int len = 1 + int(rng() % 7);
    for (int k = 0; k < len; ++k) s += alphabet[rng() % 5];
    entries.push_back(s);
  }
  const ShellHistory history(entries);
  auto accept = [](const std::string& e) { return e.find("dd") == std::string::npos; };
  for (int q = 0; q < 400; ++q) {
    std::string prefix;
    const int len = int(rng() % 5);
    for (int k = 0; k < len; ++k) prefix += alphabet[rng() % 5];
    std::optional<std::size_t> linear;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const std::string& e = entries[i];
      if (e.size() > prefix.size() && e.compare(0, prefix.size(), prefix) == 0 && accept(e)) {
        linear = i;
        break;
      }
    }
    EXPECT_EQ(history.first_extending(prefix, accept), linear) << "'" << prefix << "'";
  }
}

TEST(PromptSuggestion, ShellHistoryLoadsZshThenBashFromHome) {
  drav::test::TempHome home;
  std::ofstream(home.home() / ".zsh_history") << ": 1:0;zsh one\n";
  std::ofstream(home.home() / ".bash_history") << "bash one\n";
  // Loaded once per process: only meaningful as the first load in this test program.
  const auto& h = drav::chips::load_shell_history();
  EXPECT_EQ(h.entries(), (std::vector<std::string>{"bash one", "zsh one"}));  // newest first
}

}  // namespace
