// A real child saving and queueing checkpoints is killed at random moments; whatever it left
// must read back, and reopening must pick the right context.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>
#include <set>
#include <thread>

#include "agent/agent_session.h"
#include "agent/saved/checkpoint.h"
#include "agent/saved/restore.h"
#include "app/agent/saved/store_fixture.h"
#include "drav/core/file_read.h"
#include "support/test_dirs.h"
#include "support/writer_forks.h"

// Handed to posix_spawn so that the child runs with this process's environment.
extern char** environ;

namespace drav::agent {
namespace {

using saved_fixture::kAccountA;
namespace fs = std::filesystem;

// The process and the read end of its output pipe. Each one must go through finish() once, which
// reaps the process and closes the pipe.
struct Child {
  pid_t pid = -1;
  int out = -1;
};

std::string writer_tool() { return std::string(drav::test::binary_dir()) + "/tests/tools/store-writer"; }

Child spawn_writer(const char* mode) {
  const std::string tool = writer_tool();
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child's standard output becomes the write end of the pipe, and the child drops its copy of
  // the read end. The parent closes its own write end after the spawn; otherwise a read would
  // never see the end of the output once the child is gone.
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  char* argv[] = {const_cast<char*>(tool.c_str()), const_cast<char*>(kAccountA), const_cast<char*>(mode), nullptr};
  Child c;
  EXPECT_EQ(::posix_spawn(&c.pid, tool.c_str(), &fa, nullptr, argv, environ), 0) << tool;
  posix_spawn_file_actions_destroy(&fa);
  ::close(fds[1]);
  c.out = fds[0];
  return c;
}

// Reads byte by byte, so nothing after the newline is consumed. It blocks until the child has
// written its line; if the child ends first, what came so far is returned, possibly nothing.
std::string first_line(int fd) {
  std::string line;
  char ch;
  while (::read(fd, &ch, 1) == 1 && ch != '\n') line += ch;
  return line;
}

// Returns the raw wait status, to be decoded with WIFEXITED and the like. Without the kill it
// waits until the child ends by itself.
int finish(Child& c, bool kill_it) {
  if (kill_it) ::kill(c.pid, SIGKILL);
  int status = 0;
  ::waitpid(c.pid, &status, 0);
  ::close(c.out);
  return status;
}

class StoreCrash : public saved_fixture::StoreTest {
 protected:
  // Signing in must follow the base SetUp, which clears the account key; folder() depends on the
  // account.
  void SetUp() override {
    StoreTest::SetUp();
    sign_in(kAccountA);
  }
  fs::path folder() const { return settings::account_conversations_dir(); }
};

TEST_F(StoreCrash, EveryFileParsesAfterAHundredKills) {
  // The fixed seed repeats the same delays, 0 to 40 ms, on each run, though where the kill lands
  // in the writer's work still varies.
  std::mt19937 rng(20261217);
  std::uniform_int_distribution<int> delay_us(0, 40000);
  drav::test::WriterForks writers(writer_tool(), true);
  for (int i = 0; i < 100; ++i) {
    // The kill is meant for the saves and checkpoints, not for the program's own start, which
    // can outlast the whole delay on a loaded machine: the writer is ready once its first save
    // is in, which its first line names.
    const pid_t pid = writers.start_when_ready({kAccountA, "loop"});
    ASSERT_GT(pid, 0) << "run " << i << " wrote nothing";
    ASSERT_FALSE(writers.output_line().empty()) << "run " << i << " named no file";
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ::kill(pid, SIGKILL);
    const std::optional<int> status = writers.wait_status();
    // A writer that ended by itself would make the kill meaningless, so the status must show
    // SIGKILL as the cause.
    ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << "run " << i << " ended on its own";
  }
  std::size_t json = 0, ckpt = 0;
  for (const auto& e : fs::directory_iterator(folder())) {
    const auto text = core::read_whole_file(e.path());
    ASSERT_TRUE(text);
    // Temporaries left by a kill end in ".drav-tmp", so neither branch parses them; only files
    // under their final names must be readable.
    if (e.path().extension() == ".json") {
      ++json;
      EXPECT_TRUE(read_saved_conversation(*text)) << e.path();
    } else if (e.path().extension() == ".ckpt") {
      ++ckpt;
      EXPECT_TRUE(read_checkpoint_envelope(*text)) << e.path();
    }
  }
  // Guards against an empty folder, where the loop would pass without checking anything.
  EXPECT_GT(json, 0u);
  EXPECT_GT(ckpt, 0u);
}

// Names in the folder that are a writer's temporary, by the file they stand for.
std::map<std::string, int> store_temporaries(const fs::path& dir) {
  std::map<std::string, int> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string n = e.path().filename().string();
    // Also takes the plain ".tmp" ending, which the stricter name check in the test below then
    // refuses.
    if (n.ends_with(".drav-tmp") || n.ends_with(".tmp")) ++out[n];
  }
  return out;
}

using TempSweepStore = StoreCrash;

TEST_F(TempSweepStore, TwoHundredKilledStoreWritersLeaveAtMostOneTemporaryPerFileAndNoneAfterTheNextStart) {
  std::mt19937 rng(20261219);
  // At most 8 ms after the first save.
  std::uniform_int_distribution<int> delay_us(0, 8000);
  std::set<std::string> files;
  drav::test::WriterForks writers(writer_tool(), true);
  for (int i = 0; i < 200; ++i) {
    const pid_t pid = writers.start_when_ready({kAccountA, "loop"});
    ASSERT_GT(pid, 0) << "run " << i << " wrote nothing";
    const std::string file = writers.output_line();
    ASSERT_FALSE(file.empty()) << "run " << i << " named no file";
    files.insert(fs::path(file).stem().string());
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    ::kill(pid, SIGKILL);
    const std::optional<int> status = writers.wait_status();
    ASSERT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGKILL) << "run " << i << " ended on its own";
  }
  // Each temporary is one conversation's file or checkpoint, under the one name it may have.
  const auto temps = store_temporaries(folder());
  for (const auto& [name, n] : temps) {
    // For ".1-a.json.drav-tmp" the search from position 1 skips the leading dot and finds the next
    // at 4, so three characters are taken: "1-a". That stem must belong to a conversation one of
    // the writers named.
    const std::string stem = name.substr(1, name.find('.', 1) - 1);
    EXPECT_TRUE(name == "." + stem + ".json.drav-tmp" || name == "." + stem + ".ckpt.drav-tmp") << name;
    EXPECT_TRUE(files.contains(stem)) << name;
  }
  // Two for each conversation: one for its file and one for its checkpoint.
  EXPECT_LE(temps.size(), 2 * files.size());
  // This run is left to finish by itself, and a clean exit is required before the folder is
  // checked for leftovers.
  Child start = spawn_writer("start");
  const int status = finish(start, false);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(store_temporaries(folder()).empty());
  for (const auto& e : fs::directory_iterator(folder())) {
    if (e.path().extension() == ".json") {
      EXPECT_TRUE(read_saved_conversation(*core::read_whole_file(e.path()))) << e.path();
    }
  }
}

TEST_F(StoreCrash, MidTurnKillReopensWithTheExactContext) {
  Child c = spawn_writer("turn");
  const fs::path file = first_line(c.out);
  ASSERT_FALSE(file.empty());
  const fs::path ck = fs::path(file).replace_extension("ckpt");
  // Waits up to 500 × 5 ms = 2.5 s for a checkpoint strictly newer than the file. The existence
  // test comes first, so the time is not read from a checkpoint that isn't there yet.
  for (int i = 0; i < 500 && !(fs::exists(ck) && last_write_ticks(ck) > last_write_ticks(file)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  finish(c, true);
  // Read before the restore, so the expected messages are those the killed writer left on disk.
  auto envelope = read_checkpoint_envelope(*core::read_whole_file(ck));
  ASSERT_TRUE(envelope);
  auto s = restore_conversation(file, home(), 1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->history, envelope->msgs);
  EXPECT_EQ(s->items.back().plain_text(), kExactContextNotice);
}

TEST_F(StoreCrash, NormalCloseGivesTheRecapAndOneNoticeAfterTwoReopens) {
  Child c = spawn_writer("close");
  const fs::path file = first_line(c.out);
  const int status = finish(c, false);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // With no checkpoint left after a normal close, the reopen has to rebuild the context from the
  // file.
  EXPECT_FALSE(fs::exists(fs::path(file).replace_extension("ckpt")));
  auto s = restore_conversation(file, home(), 1);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->items.back().plain_text(), kRebuiltContextNotice);
  EXPECT_EQ(s->history.size(), 4u);  // system, "start", the recap of the notice, "message 2"
  s->save_conversation();
  flush_checkpoints(std::chrono::seconds(5));
  auto again = restore_conversation(file, home(), 1);
  ASSERT_TRUE(again);
  std::size_t notices = 0;
  // Both texts are counted together, so a notice of the other kind left from the first reopen
  // would show too.
  for (const auto& i : again->items) notices += i.is_notice() && (i.plain_text() == kRebuiltContextNotice || i.plain_text() == kExactContextNotice);
  EXPECT_EQ(notices, 1u);
}

}  // namespace
}  // namespace drav::agent
