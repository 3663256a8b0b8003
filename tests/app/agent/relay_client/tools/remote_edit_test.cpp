// The edit tool and the file stat against a real SSH server on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include "agent/relay_client/tools/edit.h"
#include "agent/relay_client/tools/fs.h"
#include "agent/relay_client/turn/turn_tool_runner.h"
#include "support/file_bytes.h"
#include "support/fake_pane.h"
#include "support/sshd_fixture.h"
#include "support/temp_home.h"

namespace drav::relay {
namespace {
namespace fs = std::filesystem;
using drav::test::ApprovalStep;
using drav::test::FakePane;

using drav::test::slurp;
// The server runs on this same machine, so a path written here with the local file system is the
// one the remote commands see. The stream is a temporary, so the bytes are flushed and the file
// closed before the function returns.
void remote_put(const fs::path& p, std::string_view s) { std::ofstream(p, std::ios::binary) << s; }

// Reads the first eight digest bytes as a little-endian number: the loop starts at d[7], so d[0]
// ends up lowest. For "abc" the digest begins ba 78 16 bf 8f 01 cf ea, which gives
// 0xeacf018fbf1678ba, the value the shasum test below expects.
std::uint64_t remote_sha_hash64(std::string_view s) {
  unsigned char d[32];
  SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
  std::uint64_t h = 0;
  for (int i = 7; i >= 0; --i) h = (h << 8) | d[i];
  return h;
}

// Returned by value, so a test can set auto_approve_edits on its own context when it scripts no
// approval.
ToolCallContext remote_ctx(const test::SshdFixture& sshd) {
  ToolCallContext c;
  c.cwd = "/";
  c.conversation_id = "conv";
  c.turn_id = "t";
  c.harness.tools = true;
  c.remote = RemoteTarget{sshd.destination(), sshd.ssh_args()};
  return c;
}

// A host whose commands see only the programs linked into `bin`.
std::string limited_path_config(const fs::path& dir, const std::vector<std::string>& programs) {
  fs::create_directories(dir / "bin");
  // A program left out of the list is simply not found by the remote command, which is how a test
  // takes a tool away from the host.
  for (const auto& p : programs) fs::create_symlink("/usr/bin/" + p, dir / "bin" / p);
  const fs::path wrapper = dir / "wrapper";
  // sshd runs the forced command in place of the requested one and hands over the request in
  // SSH_ORIGINAL_COMMAND. The wrapper narrows PATH first and then runs that request; /bin/sh is
  // named in full because the narrowed PATH does not hold it.
  std::ofstream(wrapper) << "#!/bin/sh\nPATH=" << (dir / "bin").string()
                         << "\nexport PATH\nexec /bin/sh -c \"$SSH_ORIGINAL_COMMAND\"\n";
  ::chmod(wrapper.c_str(), 0755);
  return "ForceCommand " + wrapper.string() + "\n";
}

TEST(EditToolRemote, StatReadAndEditOverSsh) {
  test::SshdFixture sshd;
  ASSERT_EQ(sshd.error(), "");
  test::TempDir dir;
  // The apostrophe is there for the remote shell: a path put between single quotes without
  // escaping would end at it.
  const fs::path file = dir / "it's.json";
  remote_put(file, "{\"a\": 1}\n");
  ToolCallContext ctx = remote_ctx(sshd);
  const FileStat st = stat_file_for_tool(file.string(), ctx);
  ASSERT_TRUE(st.version());
  EXPECT_EQ(st.version()->len, 9u);
  EXPECT_EQ(st.version()->hash64, remote_sha_hash64("{\"a\": 1}\n"));
  struct stat local {};
  ::stat(file.c_str(), &local);
  // The remote time is in nanoseconds but counts whole seconds only, so the expected value leaves
  // out the local tv_nsec.
  EXPECT_EQ(st.version()->mtime_ns, static_cast<unsigned __int128>(local.st_mtim.tv_sec) * 1000000000u);
  // A file that is not there is an answer of its own, Absent, and not a failed stat.
  EXPECT_EQ(stat_file_for_tool((dir / "missing").string(), ctx), FileStat(file_stat::Absent{}));

  auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
  FakePane pane(std::move(rx));
  pane.script_approvals({{ApprovalReply::ApproveOnce, {}, {}}});
  TurnToolRunner runner(ctx, std::make_shared<JournalCell>(std::nullopt), std::move(tx));
  // The journal gets the version just read, under a key of remote target and path, so the edit
  // starts from a file already observed on that host.
  runner.state.journal->journal.record_fs_observed(
      "r", TargetKey{TargetScope(ctx.remote->target), remote_target_path(file.string())}, Observation(*st.version()));
  ToolCallSite site;
  site.id = "c1";
  std::uint8_t outcome = kOutcomeOk;
  // The replacement leaves a trailing comma. In {"a": 1,} the comma is character 8 and the brace
  // character 9, where the parser gives up, hence col 9 in the note.
  const auto args = ToolArgs::parse(
      nlohmann::json{{"path", file.string()}, {"old_string", "1}"}, {"new_string", "1,}"}}.dump());
  const std::string r = edit_file_tool("c1", args, runner.state, site, outcome);
  EXPECT_TRUE(r.starts_with("<edited " + file.string() + ": +1 -1 lines> @v9:")) << r;
  // The TOML, JSON and YAML checks run on remote panes too.
  EXPECT_NE(r.find("\nThe edit was applied, but " + file.string() + " no longer parses as JSON: line 1, col 9: "),
            std::string::npos)
      << r;
  // The syntax note does not undo anything: the new text stays on disk and the outcome stays ok.
  EXPECT_EQ(slurp(file), "{\"a\": 1,}\n");
  EXPECT_EQ(outcome, kOutcomeOk);
}

TEST(EditToolRemote, HashFallsBackToShasumAndThenToZero) {
  test::TempDir dir;
  const fs::path file = dir / "f.txt";
  remote_put(file, "abc");
  {
    // Each host gets a folder of its own, so the shasum link made here is not visible to the
    // second host.
    test::SshdFixture sshd(limited_path_config(dir / "a", {"wc", "cut", "stat", "cat", "shasum"}));
    ASSERT_EQ(sshd.error(), "");
    const FileStat st = stat_file_for_tool(file.string(), remote_ctx(sshd));
    ASSERT_TRUE(st.version());
    EXPECT_EQ(st.version()->hash64, 0xeacf018fbf1678baull);
  }
  {
    test::SshdFixture sshd(limited_path_config(dir / "b", {"wc", "cut", "stat", "cat"}));
    ASSERT_EQ(sshd.error(), "");
    const FileStat st = stat_file_for_tool(file.string(), remote_ctx(sshd));
    ASSERT_TRUE(st.version());
    EXPECT_EQ(st.version()->len, 3u);
    // Without a hash program the version is still there, with length and time filled in; only the
    // hash falls to 0.
    EXPECT_EQ(st.version()->hash64, 0u);
    EXPECT_NE(st.version()->mtime_ns, 0u);
  }
}

TEST(EditToolRemote, ServerGoneBeforeTheWriteIsNotAnEdit) {
  // Held by pointer so that the approval step can destroy the server while the test goes on.
  auto sshd = std::make_unique<test::SshdFixture>();
  ASSERT_EQ(sshd->error(), "");
  test::TempDir dir;
  const fs::path file = dir / "f.txt";
  remote_put(file, "abc");
  ToolCallContext ctx = remote_ctx(*sshd);
  const FileStat st = stat_file_for_tool(file.string(), ctx);
  ASSERT_TRUE(st.version());
  auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
  FakePane pane(std::move(rx));
  // The callback takes the server down at the approval, after the stat above has already
  // succeeded.
  pane.script_approvals({{ApprovalReply::ApproveOnce, {}, [&sshd] { sshd.reset(); }}});
  TurnToolRunner runner(ctx, std::make_shared<JournalCell>(std::nullopt), std::move(tx));
  runner.state.journal->journal.record_fs_observed(
      "r", TargetKey{TargetScope(ctx.remote->target), remote_target_path(file.string())}, Observation(*st.version()));
  ToolCallSite site;
  site.id = "c1";
  // Starts as ok, so the failed value checked below can only come from the tool.
  std::uint8_t outcome = kOutcomeOk;
  const auto args =
      ToolArgs::parse(nlohmann::json{{"path", file.string()}, {"old_string", "b"}, {"new_string", "B"}}.dump());
  const std::string r = edit_file_tool("c1", args, runner.state, site, outcome);
  EXPECT_FALSE(r.starts_with("<edited")) << r;
  EXPECT_EQ(outcome, kOutcomeFailed);
  // Read through the local file system, so this works although the server is gone.
  EXPECT_EQ(slurp(file), "abc");
  // A failed edit must not add to the turn's count of changed lines.
  EXPECT_EQ(runner.state.tally->diff_adds, 0);
}

// A host that takes the write command and drops the bytes: the re-stat catches it.
TEST(EditToolRemote, AnUnconfirmedWriteFails) {
  test::TempDir dir;
  const fs::path wrapper = dir / "wrapper";
  // The case matches commands that begin with "cat > ", reads all their input and exits 0, so the
  // exit status looks like a finished write. Other commands run as asked, which keeps the stat and
  // the read truthful.
  std::ofstream(wrapper) << "#!/bin/sh\ncase \"$SSH_ORIGINAL_COMMAND\" in 'cat > '*) cat >/dev/null; exit 0;; esac\n"
                         << "exec /bin/sh -c \"$SSH_ORIGINAL_COMMAND\"\n";
  ::chmod(wrapper.c_str(), 0755);
  test::SshdFixture sshd("ForceCommand " + wrapper.string() + "\n");
  ASSERT_EQ(sshd.error(), "");
  const fs::path file = dir / "f.txt";
  remote_put(file, "abc");
  ToolCallContext ctx = remote_ctx(sshd);
  // No approval is scripted on this pane, so the edit has to go ahead without asking.
  ctx.auto_approve_edits = true;
  const FileStat st = stat_file_for_tool(file.string(), ctx);
  ASSERT_TRUE(st.version());
  auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
  FakePane pane(std::move(rx));
  TurnToolRunner runner(ctx, std::make_shared<JournalCell>(std::nullopt), std::move(tx));
  runner.state.journal->journal.record_fs_observed(
      "r", TargetKey{TargetScope(ctx.remote->target), remote_target_path(file.string())}, Observation(*st.version()));
  ToolCallSite site;
  site.id = "c1";
  std::uint8_t outcome = kOutcomeOk;
  const auto args =
      ToolArgs::parse(nlohmann::json{{"path", file.string()}, {"old_string", "b"}, {"new_string", "B"}}.dump());
  EXPECT_EQ(edit_file_tool("c1", args, runner.state, site, outcome),
            "<error writing " + file.string() + ": the remote write could not be confirmed>");
  EXPECT_EQ(outcome, kOutcomeFailed);
  EXPECT_EQ(slurp(file), "abc");
  // The path is listed as changed only after a confirmed write.
  EXPECT_TRUE(runner.state.tally->changed_paths.empty());
}

// A host whose stat answers nothing: the read cannot be checked whole, so nothing is edited.
TEST(EditToolRemote, AReadThatCannotBeCheckedIsRefused) {
  test::TempDir dir;
  const fs::path wrapper = dir / "wrapper";
  // Commands that begin with "wc -c" succeed with empty output, while reading the file still
  // works. The tool then holds bytes but no length to compare them with.
  std::ofstream(wrapper) << "#!/bin/sh\ncase \"$SSH_ORIGINAL_COMMAND\" in 'wc -c'*) exit 0;; esac\n"
                         << "exec /bin/sh -c \"$SSH_ORIGINAL_COMMAND\"\n";
  ::chmod(wrapper.c_str(), 0755);
  test::SshdFixture sshd("ForceCommand " + wrapper.string() + "\n");
  ASSERT_EQ(sshd.error(), "");
  const fs::path file = dir / "f.txt";
  remote_put(file, "abc");
  ToolCallContext ctx = remote_ctx(sshd);
  ctx.auto_approve_edits = true;
  auto [tx, rx] = core::make_channel<agent::AgentEvent>(std::nullopt);
  FakePane pane(std::move(rx));
  TurnToolRunner runner(ctx, std::make_shared<JournalCell>(std::nullopt), std::move(tx));
  ToolCallSite site;
  site.id = "c1";
  std::uint8_t outcome = kOutcomeOk;
  const auto args =
      ToolArgs::parse(nlohmann::json{{"path", file.string()}, {"old_string", "b"}, {"new_string", "B"}}.dump());
  // The 3 bytes are "abc", all of the file; the edit is refused even so, because the host did not
  // confirm that length.
  EXPECT_EQ(edit_file_tool("c1", args, runner.state, site, outcome),
            "<error: " + file.string() +
                " could not be read whole \xE2\x80\x94 the remote read returned 3 bytes of a file the host reports "
                "differently, so editing it would truncate what is there. Read it in windows with read_file, or edit "
                "it on the host.>");
  EXPECT_EQ(outcome, kOutcomeFailed);
  EXPECT_EQ(slurp(file), "abc");
}

}  // namespace
}  // namespace drav::relay
