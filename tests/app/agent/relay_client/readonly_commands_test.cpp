/*
 * Tables of shell lines, each with the verdict expected from the read-only classifier: true when
 * the line counts as read-only, false when it is refused. Most tables feed one helper whose
 * program lookup finds nothing, so the verdict rests on the text alone. The closing tests bring in
 * real folders, because a local file that shares a command's name changes what the line would run.
 * Accepted rows sit beside refused ones to show which word tips the verdict.
 */
#include "agent/relay_client/guards/readonly_commands.h"

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace {

using namespace drav::relay;
namespace fs = std::filesystem;

struct Case {
  const char* line;
  bool allowed;
};

void check(std::initializer_list<Case> cases) {
  // Reports no local program under any name, which keeps files in the folder the tests run from
  // out of these verdicts.
  const ProgramLookup none = [](const std::string&) { return false; };
  for (const auto& c : cases) EXPECT_EQ(classify_readonly_command(c.line, none), c.allowed) << c.line;
}

// Commands may be joined by `|`, `&&`, `||` and `;`, but a lone `&`, `|&` or a line break is
// refused. A line needs a program word, so `2>/dev/null` by itself fails like an empty one.
// Expansion characters are refused even in a plain argument, as in `date +%Y`.
TEST(ReadOnly, LineReading) {
  check({
      {"ls -la | wc -l", true},
      {"ls && pwd; echo hi", true},
      {"ls || pwd", true},
      {"ls &", false},
      {"ls |& wc", false},
      {"cat a.txt > out.txt", false},
      {"ls >> x", false},
      {"ls 2>> x", false},
      {"", false},
      {"   ", false},
      {";;", false},
      {"2>/dev/null", false},
      {"\"\"", false},
      {"echo \"never closed", false},
      {"echo \"a b\" c", true},
      {"echo %PATH%", false},
      {"date +%Y", false},
      {"echo $HOME", false},
      {"echo `id`", false},
      {"echo $(id)", false},
      {"ls *.txt", false},
      {"ls\nrm x", false},
  });
}

// The shell strips quotes and backslashes before the program starts, so `'-delete'` and `\-delete`
// both reach find as `-delete`. Double quotes still let `$` and backticks expand. The plain
// `-name` row shows that find itself is accepted.
TEST(ReadOnly, QuotesAndBackslashesThatHideWordsAreRefused) {
  check({
      {"find . '-delete'", false},
      {"find . \\-delete", false},
      {"echo \"$(id)\"", false},
      {"echo \"`id`\"", false},
      {"echo \"a\\\"b\"", false},
      {"echo \"$HOME\"", false},
      {"find . -name x", true},
      {"find . -delete", false},
      {"find . -exec rm {} +", false},
      {"find . -execdir rm x", false},
  });
}

// On a case-sensitive system `/DEV/NULL` is another path, and `nul` is an ordinary file name that
// would be created.
TEST(ReadOnly, RedirectionsComparedExactly) {
  check({
      {"ls >&2", true},
      {"ls 2>&1", true},
      {"ls 1>&2", true},
      {"ls >/dev/null", true},
      {"ls 1>/dev/null", true},
      {"git log 2>/dev/null", true},
      {"ls 2> /dev/null", true},
      {"ls >nul", false},
      {"ls 2>nul", false},
      {"ls >/DEV/NULL", false},
      {"ls 3>&1", false},
      {"ls \"2\">/dev/null", true},  // a quoted 2 is an argument, not a descriptor
  });
}

// The program must be a bare name in its exact case, with no folder, suffix or assignment before
// it. Arguments count too: `cat` passes with `README.md` but not with `.env`, and `~` is caught
// even when glued to `-f`.
TEST(ReadOnly, ProgramWords) {
  check({
      {"LS -la", false},
      {"ls.exe -la", false},
      {"/bin/ls", false},
      {"FOO=1 ls", false},
      {"cat ~/.ssh/id_rsa", false},
      {"grep -f~/.ssh/id_rsa x", false},
      {"cat .env", false},
      {"cat README.md", true},
      {"rm x", false},
      {"python3 script.py", false},
  });
}

// The same program can go either way. `uniq in.txt out.txt` writes its second operand, `date 0101`
// is not a request to print, and `command git` runs git where `command -v git` only looks it up.
// `node run --help` would run a file named `run`, so a help flag does not excuse the words before
// it.
TEST(ReadOnly, ProgramRules) {
  check({
      {"date -u", true},
      {"date 0101", false},
      {"date --iso-8601=seconds", true},
      {"node --version", true},
      {"pip install --help", true},
      {"node", false},
      {"node app.js", false},
      {"node run --help", false},
      {"helm list --help", false},
      {"cargo build --help", true},
      {"cargo frobnicate --help", false},
      {"go version", true},
      {"uniq in.txt out.txt", false},
      {"uniq -c in.txt", true},
      {"docker ps -a", true},
      {"docker run x", false},
      {"docker", false},
      {"docker compose up --help", true},
      {"docker compose version", true},
      {"command -v git", true},
      {"command git", false},
      {"command -v -p git", false},
      {"grep -rn x .", false},
      {"grep -n x file", true},
      {"grep --directories=recurse x", false},
      {"rg -L x", false},
      {"rg --no-ignore-vcs x", false},
      {"rg -n x", true},
      {"tail -f log", false},
      {"tail -n 5 log", true},
      {"sort -o out in", false},
      {"sort --compress-program=gzip in", false},
      {"sort -u in", true},
      {"tree -o out", false},
      {"file -C x", false},
  });
}

// A word after `git branch` creates a branch unless an option makes it a filter, hence `newname`
// is refused and `--list feat` accepted. Options belong to their subcommand: `-n3` passes for tag
// and not for branch. Before the subcommand, `-P` is accepted and `-C` is not.
TEST(ReadOnly, GitRules) {
  check({
      {"git --no-pager log --oneline", true},
      {"git -P status", true},
      {"git --no-pager", false},
      {"git", false},
      {"git branch --list feat", true},
      {"git -C repo status", false},
      {"git log --output=x", false},
      {"git diff --ext-diff", false},
      {"git branch -D x", false},
      {"git tag -n3", true},
      {"git branch -n3", false},
      {"git tag -l v1*", false},
      {"git tag -l v1", true},
      {"git branch --contains HEAD", true},
      {"git branch --sort=-committerdate", true},
      {"git branch --color=always", true},
      {"git branch newname", false},
      {"git log --help", false},
      {"git version", true},
      {"git version x", false},
      {"git stash list", true},
      {"git stash pop", false},
      {"git remote -v", true},
      {"git remote get-url origin", true},
      {"git remote add x y", false},
      {"git grep -O less x", false},
      {"git grep --no-index x", false},
      {"git grep -n x", true},
      {"git push", false},
  });
}

// GNU programs read any unambiguous prefix of a long option, as the programs themselves show
// in a scratch folder (sort --o=x writes x, tail --fo never ends, git grep --no-inde searches
// untracked files).
TEST(ReadonlyCommands, AbbreviatedLongOptionsAreReadAsTheProgramReadsThem) {
  // `--rev --uniq` is read as `--reverse --unique`, and `--co=gzip` as `--compress-program`, which
  // would start gzip. A value counts whether it follows `=` or stands as the next word, so
  // `--dir=recurse` and `--dir recurse` are both refused.
  check({
      {"sort --o=a.txt /dev/null", false},
      {"sort --outp=a.txt /dev/null", false},
      {"sort --output a.txt /dev/null", false},
      {"sort -S 64k --compress-prog=./z.sh big.txt", false},
      {"sort --co=gzip big.txt", false},
      {"sort --c big.txt", false},  // --check or --compress-program: the program refuses it
      {"sort --rev --uniq big.txt", true},
      {"sort --check=quiet big.txt", true},
      {"file --compi -m mg", false},
      {"file --comp -m mg", false},
      {"file --mime x", true},  // a name that is whole wins over the longer ones it begins
      {"file --mime-t x", true},
      {"tail --fo a.txt", false},
      {"tail --f a.txt", false},
      {"tail --follow=name a.txt", false},
      {"tail --lin 3 a.txt", true},
      {"grep --recur x .", false},
      {"grep --deref x .", false},
      {"grep --dir=recurse x .", false},
      {"grep --dir recurse x .", false},
      {"grep --line-n x f", true},
      {"grep --ignore x f", true},
      {"uniq --cou a.txt", true},
      {"sort --frobnicate big.txt", false},  // unknown to the program
      {"tail --retr a.txt", true},
      {"git grep --no-inde x", false},
      {"git grep --open x", false},
      {"git grep --no-exclude x", false},
      {"git grep --no-ignore-case x", true},
      {"git log --oneline", true},
  });
}

TEST(ReadonlyCommands, UniqTakesADashAsItsInput) {
  // A second operand is the file uniq writes, and `-` counts as the first. After `--` nothing is
  // an option: `-- -c` names one input, while `-- -d b.txt` names an input and an output.
  check({
      {"uniq - a.txt", false},
      {"uniq -c -", true},
      {"uniq -", true},
      {"uniq -- a.txt", true},
      {"uniq -- a.txt b.txt", false},
      {"uniq -- -c", true},
      {"uniq -c -- -d b.txt", false},
  });
}

TEST(ReadonlyCommands, ARedirectionTargetIsTheWholeShellWord) {
  // `/dev/null,x` and `/dev/null"x"` name other files, so a match on the beginning is not enough.
  // The word ends only at a shell operator such as `;`, `|`, `&&` or a further `>`.
  check({
      {"echo x >/dev/null,x", false},
      {"echo x >/dev/null:x", false},
      {"echo x >/dev/null\"x\"", false},
      {"echo x >/dev/null#x", false},
      {"echo x 2>&1,", false},
      {"echo x >/dev/null;ls", true},
      {"echo x >/dev/null|wc", true},
      {"echo x >/dev/null 2>&1", true},
      {"echo x >/dev/null&&ls", true},
      {"echo x >/dev/null>/dev/null", true},
  });
}

// Forms the shortcut already refused stay refused.
TEST(ReadonlyCommands, FormsThatHideAWriteOrARunStayRefused) {
  // `env`, `xargs` and `bash -c` run what their arguments name, and `core.pager=sh` makes git
  // start a shell, so the first word does not tell what will run.
  check({
      {"cat 'a.txt'", false},
      {"echo \"$(touch x)\"", false},
      {"echo `touch x`", false},
      {"env ls", false},
      {"xargs rm < list", false},
      {"find . -delete", false},
      {"find . -exec touch {} ;", false},
      {"git -c core.pager=sh log", false},
      {"sed -i s/a/b/ f", false},
      {"awk 'BEGIN{system(\"id\")}'", false},
      {"ls > out", false},
      {"cat <<EOF", false},
      {"bash -c ls", false},
      {"ls\ntouch x", false},
  });
}

TEST(ReadOnly, AProgramFileInTheRunFolderIsRefused) {
  drav::test::TempDir dir;
  const ProgramLookup lookup = program_lookup_in(dir.path().string());
  EXPECT_TRUE(classify_readonly_command("ls -la", lookup));
  // The lookup was built before this file existed, so it has to read the folder when asked. The
  // file has no execute permission and still counts; `pwd` is unaffected because the match is by
  // name.
  std::ofstream(dir / "ls") << "#!/bin/sh\n";
  EXPECT_FALSE(classify_readonly_command("ls -la", lookup));
  EXPECT_TRUE(classify_readonly_command("pwd", lookup));
}

class LocalProgramLookup : public drav::test::TempHomeTest {
 protected:
  void SetUp() override { temp_home_.set_env("PATH", "/usr/bin:/bin"); }
};

TEST_F(LocalProgramLookup, CandidatesAreTheFolderAndRelativePathFolders) {
  const fs::path dir = home() / "proj";
  fs::create_directories(dir / "tools");
  fs::create_directories(dir / "git.d");
  std::ofstream(dir / "git") << "x";
  std::ofstream(dir / "tools" / "make") << "x";
  struct Case {
    const char* path;
    const char* name;
    bool found;
  };
  // Only the folder itself and relative PATH entries are searched: `make` is found through `tools`
  // but not through the absolute entries, and `sh` is not found although it is normally installed.
  const Case cases[] = {
      {"/usr/bin:/bin", "git", true},       // the folder itself
      {"/usr/bin:/bin", "sh", false},       // installed programs are not found
      {"/usr/bin:/bin", "make", false},
      {"/usr/bin:tools", "make", true},     // a relative entry
      {"/usr/bin:./tools", "make", true},
      {"/usr/bin::/bin", "git", true},      // an empty entry is the folder
      {"/usr/bin:/bin", "git.d", false},    // a folder does not count
      {"/usr/bin:/bin", "git.bat", false},  // the exact name only
  };
  for (const auto& c : cases) {
    temp_home_.set_env("PATH", c.path);
    EXPECT_EQ(resolve_program_on_path(dir.string(), c.name), c.found) << c.path << " " << c.name;
  }
  // Without PATH the folder itself is still searched, but nothing leads to `tools` any more.
  temp_home_.unset_env("PATH");
  EXPECT_TRUE(resolve_program_on_path(dir.string(), "git"));
  EXPECT_FALSE(resolve_program_on_path(dir.string(), "make"));
}

}  // namespace
