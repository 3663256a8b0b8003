/*
 * Checks the verdicts of the syntax checkers: kind, line, column and message. JSON, JSONC, TOML
 * and YAML are judged in process, while Python and JavaScript go to outside programs whose exit
 * status and output are read back into a verdict. Those readers are tested first on fixed output,
 * then through real interpreters, and last through fake python3 scripts that are missing, silent,
 * noisy or stuck. The fake scripts are found through PATH, which belongs to the whole process, so
 * their fixture saves it and puts it back.
 */
#include "agent/relay_client/tools/syntax.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/support_log_capture.h"
#include "support/temp_home.h"

namespace drav::relay {
namespace {
namespace fs = std::filesystem;
using Kind = SyntaxVerdict::Kind;
using Clock = std::chrono::steady_clock;

// A deadline is a point in time and not a length, so each check asks for a fresh one.
SyntaxDeadline two_seconds() { return Clock::now() + std::chrono::seconds(2); }
// Real interpreters start slowly on a loaded machine; the checks here are about their answers.
SyntaxDeadline a_minute() { return Clock::now() + std::chrono::minutes(1); }
SyntaxVerdict failed(std::uint32_t line, std::optional<std::uint32_t> col, std::string msg) {
  return SyntaxVerdict::failed(line, col, std::move(msg));
}

TEST(SyntaxCheckers, InProcessLanguagesTable) {
  struct Case {
    SyntaxLang lang;
    std::string text;
    Kind kind;
    std::uint32_t line;
    std::optional<std::uint32_t> column;
  } cases[] = {
      {SyntaxLang::Json, "{\"a\": 1}", Kind::Ok, 0, std::nullopt},
      {SyntaxLang::Json, "\xEF\xBB\xBF{\"a\": 1}", Kind::Ok, 0, std::nullopt},
      {SyntaxLang::Json, " \n\t", Kind::Ok, 0, std::nullopt},
      {SyntaxLang::Json, "{\n  \"a\": 1,\n}", Kind::Failed, 3, 1},
      {SyntaxLang::Json, std::string(200, '[') + std::string(200, ']'), Kind::NoVerdict, 0, std::nullopt},
      {SyntaxLang::Jsonc, "{\n  // note\n  \"a\": [1, 2,],\n  /* x */ \"b\": \"//\",\n}", Kind::Ok, 0, std::nullopt},
      {SyntaxLang::Jsonc, "{ /* c */ \"a\" 1 }", Kind::Failed, 1, 15},
      {SyntaxLang::Toml, "a = 1\n[t]\nb = \"x\"\n", Kind::Ok, 0, std::nullopt},
      {SyntaxLang::Toml, "a = 1\nb = = 2\n", Kind::Failed, 2, 5},
      // The column counts characters: "é" is two bytes and one column.
      {SyntaxLang::Toml, "\"\xC3\xA9\" = 1 2\n", Kind::Failed, 1, 9},
      {SyntaxLang::Yaml, "a: 1\nb: [1, 2]\n---\nc: d\n", Kind::Ok, 0, std::nullopt},
      {SyntaxLang::Yaml, "a: 1\n---\nb: [1, 2\n", Kind::Failed, 4, 1},
      {SyntaxLang::Yaml, std::string(3000, '[') + std::string(3000, ']'), Kind::NoVerdict, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    const SyntaxVerdict v = syntax_checker_run(c.lang, c.text, two_seconds());
    // Forty bytes are enough to name the case; the deepest input is 6000 bytes long.
    EXPECT_EQ(v.kind, c.kind) << c.text.substr(0, 40) << " " << v.message;
    EXPECT_EQ(v.line, c.line) << c.text.substr(0, 40) << " " << v.message;
    EXPECT_EQ(v.column, c.column) << c.text.substr(0, 40) << " " << v.message;
    if (c.kind == Kind::Failed) {
      EXPECT_FALSE(v.message.empty());
      // Line and column have their own fields, so the parser's own wording of the place must be
      // gone from the message.
      EXPECT_EQ(v.message.find(" at line "), std::string::npos) << v.message;
    }
  }
}

TEST(SyntaxCheckers, JsoncBlankingKeepsPositionsAndStrings) {
  const std::string text = "{\"u\": \"http://x/*y*/\", /* é\n */ \"v\": [1,\n]} // tail";
  const std::string b = blank_jsonc(text);
  // Comments and the trailing comma turn into spaces byte for byte, so the two-byte é leaves two,
  // and newlines stay. An error found in the blanked text therefore has the same place in the
  // original. Comment marks inside a string are left alone.
  EXPECT_EQ(b, "{\"u\": \"http://x/*y*/\",      \n    \"v\": [1 \n]}        ");
  EXPECT_EQ(blank_jsonc("/*/ x */1"), "        1");
  // A comment without an end is blanked up to the end of the text.
  EXPECT_EQ(blank_jsonc("1 /* open"), "1        ");
}

TEST(SyntaxCheckers, MessageHelpers) {
  EXPECT_EQ(strip_error_location("expected value at line 3 column 7"), "expected value");
  EXPECT_EQ(strip_error_location("bad at position 12; look at it"), "bad; look at it");
  // No number follows the last "at line", so the message is left whole.
  EXPECT_EQ(strip_error_location("at line 3 column 7 at line x"), "at line 3 column 7 at line x");
  EXPECT_EQ(one_line_message("  a\n\tb  c\r\n"), "a b c");
  const std::string long_text(300, 'x');
  // The limit is 200 characters: 199 of the text and an ellipsis, which counts as one although it
  // takes three bytes. Exactly 200 pass uncut.
  EXPECT_EQ(one_line_message(long_text), std::string(199, 'x') + "\xE2\x80\xA6");
  EXPECT_EQ(one_line_message(std::string(200, 'y')), std::string(200, 'y'));
}

TEST(SyntaxCheckers, AnswerReaders) {
  EXPECT_EQ(parse_python_check({0, "", ""}), SyntaxVerdict::ok());
  EXPECT_EQ(parse_python_check({2, "", ""}), SyntaxVerdict::none());
  EXPECT_EQ(parse_python_check({std::nullopt, "", ""}), SyntaxVerdict::none());
  // Lines before the marker are skipped, the fields are split at tabs, and column 0 means that no
  // column is known.
  EXPECT_EQ(parse_python_check({1, "noise\nDRAV-SYNTAX\t+4\t0\tbad  thing\n", ""}), failed(4, std::nullopt, "bad thing"));
  // An unreadable line number becomes 0 and a missing message stays empty, but the verdict is
  // still a failure.
  EXPECT_EQ(parse_python_check({1, "DRAV-SYNTAX\tx\t3\n", ""}), failed(0, 3, ""));
  // The column comes from the caret line: four spaces and then the caret make column 5. Two
  // carets, as in the next case, give no column.
  EXPECT_EQ(parse_node_check({1, "", "[stdin]:3\nfoo(\n    ^\n\nSyntaxError: Unexpected end\n"}),
            failed(3, 5, "Unexpected end"));
  EXPECT_EQ(parse_node_check({1, "", "[stdin]:3\nfoo(\n  ^ ^\nSyntaxError: x\n"}), failed(3, std::nullopt, "x"));
  // The location has to come before the error line; in this order it is not used.
  EXPECT_EQ(parse_node_check({1, "", "SyntaxError: x\n[stdin]:3\n"}), SyntaxVerdict::none());
}

TEST(SyntaxCheckers, RealPythonAndNode) {
  EXPECT_EQ(syntax_checker_run(SyntaxLang::Python, "def f():\n    return 1\n", a_minute()), SyntaxVerdict::ok());
  const SyntaxVerdict py = syntax_checker_run(SyntaxLang::Python, "x = 1\ndef f(:\n  pass\n", a_minute());
  EXPECT_EQ(py.kind, Kind::Failed);
  EXPECT_EQ(py.line, 2u);
  // In "def f(:" the colon is character 7.
  EXPECT_EQ(py.column, 7u);
  EXPECT_EQ(py.message, "invalid syntax");

  const SyntaxVerdict cjs = syntax_checker_run(SyntaxLang::JsCommonJs, "const a = 1;\nlet x = ;\n", a_minute());
  EXPECT_EQ(cjs, failed(2, 9, "Unexpected token ';'"));
  // import fails as CommonJS and passes as a module.
  EXPECT_EQ(syntax_checker_run(SyntaxLang::JavaScript, "import fs from 'fs';\nfs.x();\n", a_minute()),
            SyntaxVerdict::ok());
  EXPECT_EQ(syntax_checker_run(SyntaxLang::JsModule, "export const a = ;\n", a_minute()).line, 1u);
  // Module mode reports the later line: its error wins.
  const SyntaxVerdict js = syntax_checker_run(
      SyntaxLang::JavaScript, "import a from 'a';\n\n\n\n\n\nlet x = ;\n", a_minute());
  EXPECT_EQ(js.kind, Kind::Failed);
  EXPECT_EQ(js.line, 7u);
}

// Fake checkers named python3 in a PATH folder of their own.
class FakeCheckers : public test::SupportLogCapture {
 protected:
  void SetUp() override {
    SupportLogCapture::SetUp();
    const char* p = std::getenv("PATH");
    // Copied into a string, because the pointer from getenv need not stay valid after setenv.
    saved_path_ = p ? p : "";
    ::setenv("PATH", bin_.path().c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    SupportLogCapture::TearDown();
  }
  // The script sets a PATH of its own, since the one it inherits holds only the fake folder and
  // cat, sleep or head would not be found. A second call replaces the first script.
  void fake(const std::string& body) {
    const fs::path f = bin_ / "python3";
    std::ofstream(f) << "#!/bin/sh\nPATH=/usr/bin:/bin\n" << body << "\n";
    ::chmod(f.c_str(), 0755);
  }
  bool logged(const std::string& outcome) {
    // Both marks must stand in the same line, so the outcome of another event does not count.
    for (const auto& l : lines())
      if (l.find("\"event\":\"syntax_check\"") != std::string::npos &&
          l.find("\"outcome\":\"" + outcome + "\"") != std::string::npos)
        return true;
    return false;
  }
  test::TempDir bin_;
  std::string saved_path_;
};

TEST_F(FakeCheckers, MissingProgramLogsMissing) {
  // The text is broken on purpose: a real python3 would report a failure, so no verdict shows that
  // none was found.
  EXPECT_EQ(syntax_checker_run(SyntaxLang::Python, "x = (", two_seconds()), SyntaxVerdict::none());
  EXPECT_TRUE(logged("missing"));
}

TEST_F(FakeCheckers, ExitTwoAndNoSyntaxLineAreNoAnswer) {
  fake("cat >/dev/null; exit 2");
  EXPECT_EQ(syntax_checker_run(SyntaxLang::Python, "x", two_seconds()), SyntaxVerdict::none());
  EXPECT_TRUE(logged("no_answer"));
  // Exit status 1 alone is not a syntax error; without the marker line the checker itself may have
  // crashed.
  fake("cat >/dev/null; echo 'Traceback: boom'; exit 1");
  EXPECT_EQ(syntax_checker_run(SyntaxLang::Python, "x", two_seconds()), SyntaxVerdict::none());
}

TEST_F(FakeCheckers, LongStderrIsReadToTheEndAndJudgedOnItsHead) {
  // 100 KiB on stderr after the verdict line: the child must not block on a full pipe.
  fake("cat >/dev/null; printf 'DRAV-SYNTAX\\t3\\t4\\tboom\\n'; head -c 102400 /dev/zero | tr '\\0' e >&2; exit 1");
  EXPECT_EQ(syntax_checker_run(SyntaxLang::Python, "x", two_seconds()), failed(3, 4, "boom"));
}

TEST_F(FakeCheckers, SleepingCheckerTimesOutAndItsGroupIsGone) {
  const fs::path pidfile = bin_ / "pid";
  // The script leaves one sleep in the background and one in front, so killing the shell alone
  // would not end them all.
  fake("echo $$ > " + pidfile.string() + "; (sleep 30) & sleep 30");
  const auto start = Clock::now();
  EXPECT_EQ(syntax_checker_run(SyntaxLang::Python, "x", two_seconds()), SyntaxVerdict::none());
  // Two seconds of deadline, and 200 ms to kill the group and return.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2200));
  EXPECT_TRUE(logged("timeout"));
  std::string pid;
  std::ifstream(pidfile) >> pid;
  ASSERT_FALSE(pid.empty());
  ::setenv("PATH", saved_path_.c_str(), 1);
  // Killed members leave /proc once their new parent has reaped them.
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    // pgrep exits with a non-zero status when no process is in the group. It is looked up through
    // PATH, which is why the saved one is restored first.
    gone = std::system(("pgrep -g " + pid + " >/dev/null").c_str()) != 0;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone) << "group " << pid << " still runs";
}

}  // namespace
}  // namespace drav::relay
