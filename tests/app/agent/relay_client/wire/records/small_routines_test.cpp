#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/relay_client/wire/records/env_value.h"
#include "agent/relay_client/wire/records/git_file_stamps.h"
#include "agent/relay_client/wire/records/search_hits.h"
#include "agent/relay_client/wire/records/skill_text.h"
#include "agent/relay_client/wire/records/stdio_reply.h"
#include "agent/relay_client/wire/records/worker_words.h"
#include "app/agent/relay_client/wire/records/record_checks.h"
#include "drav/core/json/value.h"
#include "drav/core/thread.h"
#include "support/temp_home.h"

namespace {

using namespace drav;
using namespace drav::relay;
namespace fs = std::filesystem;

TEST(SmallRoutines, SearchLine) {
  struct Case {
    std::string line;
    std::optional<SearchHit> want;
  };
  const Case cases[] = {
      {"./src/main.rs:12:  let x = 1;", SearchHit{"src/main.rs", 12, "let x = 1;"}},
      {"././a:1:x", SearchHit{"a", 1, "x"}},
      {"./:1:x", SearchHit{"", 1, "x"}},
      {"a:+7:x", SearchHit{"a", 7, "x"}},
      {"a:7:x: y:z", SearchHit{"a", 7, "x: y:z"}},
      {"a:18446744073709551615:", SearchHit{"a", 18446744073709551615ull, ""}},
      {"a:18446744073709551616:x", std::nullopt},
      {"a:1x:x", std::nullopt},
      {"a:-1:x", std::nullopt},
      {"a:+:x", std::nullopt},
      {"a::x", std::nullopt},
      {"no colon", std::nullopt},
      {"one:colon", std::nullopt},
      {"a:3:\xc2\xa0 t \xe3\x80\x80", SearchHit{"a", 3, "t"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_search_line(c.line), c.want) << c.line;

  const std::string long_line = "f:1:" + std::string(100, 'a') + std::string(200, 'e') /* ascii */;
  EXPECT_EQ(parse_search_line(long_line)->text.size(), kSearchHitChars);
  std::string accents;
  for (int i = 0; i < 300; ++i) accents += "\xc3\xa9";
  auto hit = parse_search_line("f:1:" + accents);
  EXPECT_EQ(hit->text, accents.substr(0, 2 * kSearchHitChars));
}

TEST(SmallRoutines, SearchOutputSplitting) {
  auto hits = parse_search_output("a:1:x\r\nb:2:y\nc:3:\xff\nbad\nd:4:z");
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[0].text, "x");
  EXPECT_EQ(hits[2].text, "\xef\xbf\xbd");
  EXPECT_EQ(hits[3], (SearchHit{"d", 4, "z"}));
  EXPECT_TRUE(parse_search_output("").empty());
}

bool have(const char* program) { return std::system((std::string("command -v ") + program + " >/dev/null").c_str()) == 0; }

std::string run_in(const fs::path& dir, const std::string& line) {
  auto out = drav::test::pipe_through({"/bin/sh", "-c", "cd '" + dir.string() + "' && " + line}, "");
  return out.value_or("");
}

TEST(SmallRoutines, SearchOutputFromRipgrep) {
  if (!have("rg")) GTEST_SKIP() << "ripgrep is not installed";
  drav::test::TempDir dir;
  fs::create_directory(dir.path() / "src");
  {
    std::ofstream crlf(dir.path() / "src" / "crlf.txt", std::ios::binary);
    crlf << "one needle\r\ntwo\r\n";
    std::ofstream many(dir.path() / "many.txt");
    for (int i = 0; i < 598; ++i) many << "needle " << i << "\n";
    fs::create_directory(dir.path() / "w");
    std::ofstream wide(dir.path() / "w" / "wide.txt");
    wide << "needle" << std::string(294, 'w') << "\n";
  }
  // Sorted by path so the order is stable.
  const std::string out = run_in(dir.path(), "rg -n --no-heading --sort path needle ./");
  auto hits = parse_search_output(out);
  ASSERT_EQ(hits.size(), 500u) << out.substr(0, 200);
  EXPECT_EQ(hits[0].path, "many.txt");
  EXPECT_EQ(hits[0].line, 1u);
  EXPECT_EQ(hits[0].text, "needle 0");

  const std::string crlf = run_in(dir.path(), "rg -n --no-heading needle ./src");
  auto c = parse_search_output(crlf);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0], (SearchHit{"src/crlf.txt", 1, "one needle"}));

  const std::string wide = run_in(dir.path(), "rg -n --no-heading needle ./w");
  auto w = parse_search_output(wide);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].path, "w/wide.txt");
  EXPECT_EQ(w[0].text.size(), 160u);

  auto first_bad = parse_search_output("garbage line\n" + out);
  EXPECT_EQ(first_bad.size(), 499u);
}

TEST(SmallRoutines, MeaningfulWords) {
  auto take_all = [](std::string_view text) {
    std::vector<std::string> out;
    auto words = meaningful_words(text);
    while (auto w = words.next()) out.push_back(*w);
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(take_all("Fix the login-page CSS for mobile"), (V{"fix", "login-page", "css", "mobile"}));
  EXPECT_EQ(take_all("the a of AND your"), V{});
  EXPECT_EQ(take_all("  \xc3\xa9t\xc3\xa9 caf\xc3\xa9! snake_case\xc2\xa0THE\tx"), (V{"t", "caf", "snake_case", "x"}));
  EXPECT_EQ(take_all("!!! ... Deploy."), (V{"deploy"}));
  auto words = meaningful_words("one two three four");
  EXPECT_EQ(*words.next(), "one");
  EXPECT_EQ(*words.next(), "two");
}

TEST(SmallRoutines, GitFileStamps) {
  if (!have("git")) GTEST_SKIP() << "git is not installed";
  drav::test::TempDir dir;
  const fs::path repo = dir.path() / "repo";
  fs::create_directory(repo);
  run_in(repo, "git init -q && git -c user.email=a@b -c user.name=a commit -q --allow-empty -m i && "
               "git worktree add -q ../wt 2>/dev/null");
  const fs::path wt = dir.path() / "wt";
  auto git_path = [&](const char* what) {
    auto s = run_in(wt, std::string("git rev-parse ") + what);
    while (!s.empty() && s.back() == '\n') s.pop_back();
    fs::path p = s;
    return p.is_absolute() ? p : wt / p;
  };
  const fs::path common = git_path("--git-common-dir");
  const fs::path gitdir = git_path("--git-dir");
  ASSERT_NE(fs::canonical(common), fs::canonical(gitdir));
  auto stamps = git_file_stamps(common / "config", gitdir / "config.worktree", gitdir / "index");
  EXPECT_EQ(stamps[0].path, common / "config");
  ASSERT_TRUE(stamps[0].stamp);
  EXPECT_EQ(stamps[0].stamp->size, fs::file_size(common / "config"));
  EXPECT_FALSE(stamps[1].stamp);
  EXPECT_TRUE(stamps[2].stamp);

  // A change of content or time gives a different stamp; the same file gives the same one.
  EXPECT_EQ(git_file_stamps(common / "config", gitdir / "config.worktree", gitdir / "index"), stamps);
  struct timeval t[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(utimes((common / "config").c_str(), t), 0);
  EXPECT_NE(git_file_stamps(common / "config", gitdir / "config.worktree", gitdir / "index")[0], stamps[0]);
}

// Fake password-manager programs on a temporary PATH, recording their arguments.
class SmallRoutinesEnv : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* p = std::getenv("PATH");
    old_path_ = p ? p : "";
    bin_ = dir_.path() / "bin";
    fs::create_directory(bin_);
    write_tool("op", 0, "op-secret");
    write_tool("lpass", 0, "  lp-secret \n");
    setenv("PATH", (bin_.string() + ":" + old_path_).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", old_path_.c_str(), 1); }
  void write_tool(const std::string& name, int code, const std::string& out) {
    const fs::path p = bin_ / name;
    std::ofstream f(p);
    f << "#!/bin/sh\n: > '" << (dir_.path() / (name + ".argv")).string() << "'\n"
      << "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << (dir_.path() / (name + ".argv")).string() << "'; done\n"
      << "printf '%s' '" << out << "'\nexit " << code << "\n";
    f.close();
    fs::permissions(p, fs::perms::owner_all);
  }
  std::string argv_of(const std::string& name) {
    std::ifstream f(dir_.path() / (name + ".argv"));
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  drav::test::TempDir dir_;
  fs::path bin_;
  std::string old_path_;
};

TEST_F(SmallRoutinesEnv, PasswordManagersSeeTheirArgv) {
  EXPECT_EQ(resolve_env_value({"K", "op://vault/it's item/$HOME `x`", "1password", ""}), "op-secret");
  EXPECT_EQ(argv_of("op"), "read\nop://vault/its item/$HOME `x`\n");
  EXPECT_EQ(resolve_env_value({"K", "'my site'", "lastpass", ""}), "lp-secret");
  EXPECT_EQ(argv_of("lpass"), "show\n--password\nmy site\n");
  write_tool("lpass", 1, "nope");
  EXPECT_EQ(resolve_env_value({"K", "x", "lastpass", ""}), "<error: lastpass failed>");
  fs::remove(bin_ / "op");
  setenv("PATH", bin_.c_str(), 1);
  EXPECT_EQ(resolve_env_value({"K", "x", "1password", ""}), "<error: 1password failed>");
}

TEST(SmallRoutines, EnvValueSources) {
  EXPECT_EQ(resolve_env_value({"K", "it's \"quoted\"", "literal", ""}), "it's \"quoted\"");
  EXPECT_EQ(resolve_env_value({"K", "v", "anything", ""}), "v");
  EXPECT_EQ(resolve_env_value({"K", "printf '  a b\\n'", "command", ""}), "a b");
  EXPECT_EQ(resolve_env_value({"K", "printf '\\377'", "command", ""}), "\xef\xbf\xbd");
  EXPECT_EQ(resolve_env_value({"K", "echo out; exit 3", "command", ""}), "<error: command failed>");
}

TEST(SmallRoutines, BuiltinSkillText) {
  SkillProvider provider;
  provider.builtin_skill_files = [] {
    return std::vector<SkillFile>{
        {"code-review", "---\nname: code-review\ndescription: x\n---\nReview."},
        {"verify", "---\nname: \"verify\"\n---\nVerify."},
        {"other", "no front matter"},
    };
  };
  EXPECT_EQ(builtin_skill_text("verify", provider), "---\nname: \"verify\"\n---\nVerify.");
  EXPECT_EQ(builtin_skill_text("code-review", provider), "---\nname: code-review\ndescription: x\n---\nReview.");
  EXPECT_EQ(builtin_skill_text("other", provider), "no front matter");
  EXPECT_FALSE(builtin_skill_text("Verify", provider));
  EXPECT_FALSE(builtin_skill_text("missing", provider));
  EXPECT_FALSE(builtin_skill_text("verify", SkillProvider{}));
}

// The reply read from bytes a server printed.
StdioReply reply_from(const std::string& bytes) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::thread writer([fd = fds[1], bytes] {
    (void)!::write(fd, bytes.data(), bytes.size());
    close(fd);
  });
  auto r = read_stdio_reply(platform::UniqueFd(fds[0]));
  writer.join();
  return r;
}

TEST(SmallRoutines, StdioReplyLines) {
  auto ok = reply_from("noise\n{\"id\":1,\"result\":{}}\n{\"id\":\"2\",\"result\":1}\n  {\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{\"tools\":[]}}\r\n{\"id\":2,\"result\":9}\n");
  ASSERT_EQ(ok.kind, StdioReply::Kind::Result);
  EXPECT_EQ(json::write_value_text(ok.result.get()), R"({"tools":[]})");
  auto last = reply_from("{\"id\":2}");
  ASSERT_EQ(last.kind, StdioReply::Kind::Result);
  EXPECT_TRUE(last.result.is_null());
  auto err = reply_from("{\"id\":2,\"error\":{\"code\":1,\"message\":\"bad\"}}\n");
  ASSERT_EQ(err.kind, StdioReply::Kind::ServerError);
  EXPECT_EQ(err.error, "<mcp: bad>");
  auto err2 = reply_from("{\"id\":2,\"error\":{\"message\":5},\"result\":1}\n");
  EXPECT_EQ(err2.error, "<mcp: server returned an error>");
  auto null_error = reply_from("{\"id\":2,\"error\":null,\"result\":3}\n");
  ASSERT_EQ(null_error.kind, StdioReply::Kind::Result);
  EXPECT_EQ(json::write_value_text(null_error.result.get()), "3");
  EXPECT_EQ(reply_from("{\"id\":2.0,\"result\":1}\n").kind, StdioReply::Kind::Closed);
  EXPECT_EQ(reply_from("").kind, StdioReply::Kind::Closed);
  auto bad_fd = read_stdio_reply(platform::UniqueFd(-1));
  ASSERT_EQ(bad_fd.kind, StdioReply::Kind::ReadFailed);
  EXPECT_TRUE(bad_fd.error.starts_with("<mcp: read failed: ")) << bad_fd.error;
}

TEST(SmallRoutines, StdioReplyReaderPostsOnce) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  auto [tx, rx] = core::make_channel<StdioReply>(std::optional<std::size_t>(1));
  ASSERT_TRUE(core::spawn_named("mcp-reply", [fd = fds[0], tx = std::move(tx)]() mutable {
    stdio_reply_reader(platform::UniqueFd(fd), std::move(tx));
  }));
  const std::string line = "{\"id\":2,\"result\":\"hi\"}\n";
  ASSERT_EQ(::write(fds[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
  auto got = rx.recv();
  ASSERT_TRUE(got);
  EXPECT_EQ(json::write_value_text(got->result.get()), "\"hi\"");
  close(fds[1]);
  EXPECT_FALSE(rx.recv());  // the sender was released
}

}  // namespace

#include <imgui.h>

#include "agent/ui/command_box.h"
#include "support/ui_harness.h"

namespace {

// Whether the last frame drew any vertex in this colour.
bool drew_colour(ImDrawData* dd, ImU32 colour) {
  for (int i = 0; dd && i < dd->CmdListsCount; ++i)
    for (const auto& v : dd->CmdLists[i]->VtxBuffer)
      if (v.col == colour) return true;
  return false;
}

TEST(SmallRoutines, CommandBoxColoursFollowTheTheme) {
  for (bool light : {true, false}) {
    drav::test::HarnessOptions o;
    o.light = light;
    drav::test::UiHarness h(o);
    h.run(2, [] { drav::relay::command_box_contents("npx -y @scope/server --flag"); });
    EXPECT_EQ(drew_colour(h.draw_data(), IM_COL32(23, 24, 27, 255)), light);
    EXPECT_EQ(drew_colour(h.draw_data(), IM_COL32(230, 230, 230, 255)), !light);
  }
}

}  // namespace
