/*
 * Exercises atomic file replacement, the update lock and the wording of refusals against real
 * files, links, processes and signals, each test in a temporary folder of its own. A test usually
 * arranges what stands in the writer's way, makes one write, then reads back both the target and
 * the folder listing, so leftover temporaries show up as well as wrong bytes. Crash and contention
 * cases fork children, and a byte through a pipe or a stop signal tells the parent that the child
 * has reached the wanted point. Counter, umask, logger, file operations and lock times are
 * process-wide state, so the tests that change the last four put them back.
 */
#include "drav/core/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <cerrno>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "drav/core/log.h"
#include "support/temp_home.h"

namespace drav::core {
namespace {

namespace fs = std::filesystem;

// A missing file and an empty one both read as "", because a failed open inserts nothing into the
// stream. Where the difference matters, a test also asks fs::exists.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Sorted because directory iteration has no defined order. Comparing the whole list with the
// expected names is how the tests prove that no temporary or lock file was left behind.
std::vector<std::string> folder_names(const fs::path& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The temporary name the next call will use for target.
fs::path next_temp_path(const fs::path& target) {
  // Peeking does not advance the counter, so the name holds only until the next write in this
  // process. The process id is part of it, so a forked child gets a different name.
  return atomic_target_folder(target) / ("." + atomic_temp_stem(target) + "." +
                                         std::to_string(::getpid()) + "." +
                                         std::to_string(peek_atomic_write_counter()) + ".tmp");
}

TEST(CoreAtomicWrite, StemAndFolderOfTargets) {
  struct Case {
    const char* target;
    const char* stem;
    const char* folder;
  };
  // Only the last extension is dropped, so a.b.json gives a.b, and a leading dot does not start an
  // extension, so .bashrc stays whole. Targets with no usable name ("..", "" and "/") fall back to
  // "conversation", and a byte that is not valid UTF-8 becomes the three bytes of U+FFFD.
  for (auto c : {Case{"/d/a.b.json", "a.b", "/d"}, Case{"/d/id.ckpt", "id", "/d"},
                 Case{"x.json", "x", "."}, Case{"/d/.bashrc", ".bashrc", "/d"},
                 Case{"/d/.a.b", ".a", "/d"}, Case{"/d/noext", "noext", "/d"},
                 Case{"/d/sub/", "sub", "/d"}, Case{"/d/..", "conversation", "/d"},
                 Case{"", "conversation", "."}, Case{"/", "conversation", "."},
                 Case{"/d/bad\xFF.json", "bad\xEF\xBF\xBD", "/d"}}) {
    EXPECT_EQ(atomic_temp_stem(c.target), c.stem) << c.target;
    EXPECT_EQ(atomic_target_folder(c.target), fs::path(c.folder)) << c.target;
  }
}

TEST(CoreAtomicWrite, StageNames) {
  EXPECT_EQ(write_stage_name(WriteStage::Serialize), "serialize");
  EXPECT_EQ(write_stage_name(WriteStage::TmpWrite), "tmp_write");
  EXPECT_EQ(write_stage_name(WriteStage::Rename), "rename");
}

TEST(CoreAtomicWrite, WritesAndReplacesLeavingNoTemporary) {
  test::TempDir dir;
  auto target = dir / "a.b.json";
  ASSERT_TRUE(replace_file_atomically(target, "first"));
  EXPECT_EQ(read_file(target), "first");
  // Going from 5 bytes to 200000 and then to none shows that neither a long nor an empty write
  // keeps anything of the earlier content.
  ASSERT_TRUE(replace_file_atomically(target, std::string(200000, 'z')));
  EXPECT_EQ(read_file(target), std::string(200000, 'z'));
  ASSERT_TRUE(replace_file_atomically(target, ""));
  EXPECT_EQ(read_file(target), "");
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"a.b.json"});
}

TEST(CoreAtomicWrite, UsesTheNamedTemporaryBesideTheTarget) {
  // A folder squatting on the expected temporary name makes the write fail at
  // tmp_write, which proves the name: ".a.b.<pid>.<counter>.tmp".
  test::TempDir dir;
  auto target = dir / "a.b.json";
  auto tmp = next_temp_path(target);
  // The expected name is spelled out by hand here, so the test does not rest on next_temp_path
  // alone. Both peeks see the same number because no write lies between them.
  EXPECT_EQ(tmp.filename().string(), ".a.b." + std::to_string(::getpid()) + "." +
                                         std::to_string(peek_atomic_write_counter()) + ".tmp");
  fs::create_directory(tmp);
  auto r = replace_file_atomically(target, "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().stage, WriteStage::TmpWrite);
  EXPECT_EQ(io_kind_name(r.error().kind), "IsADirectory");
  // The failure came before the rename, so nothing may have appeared under the target's name.
  EXPECT_FALSE(fs::exists(target));
  // The counter moved on, so the next call succeeds under another name.
  EXPECT_TRUE(replace_file_atomically(target, "y"));
}

TEST(CoreAtomicWrite, CounterIncreasesByOnePerCall) {
  test::TempDir dir;
  auto before = peek_atomic_write_counter();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(replace_file_atomically(dir / "c.json", "x"));
  (void)replace_file_atomically(dir / "c.json" / "under-a-file", "x");  // failures count too
  // Three good writes and one that fails because c.json is a file, not a folder, make four steps.
  // A failed call uses up its number too, so its temporary name is not handed out again.
  EXPECT_EQ(peek_atomic_write_counter(), before + 4);
}

TEST(CoreAtomicWrite, CreatesMissingFolders) {
  test::TempDir dir;
  auto target = dir / "x" / "y" / "z" / "file.json";
  ASSERT_TRUE(replace_file_atomically(target, "deep"));
  EXPECT_EQ(read_file(target), "deep");
}

TEST(CoreAtomicWrite, FolderThatCannotExistFailsAtTmpWrite) {
  test::TempDir dir;
  ASSERT_TRUE(replace_file_atomically(dir / "plain", "file"));
  // The parent is a regular file, so no temporary can be made beside the target and the failure is
  // reported at tmp_write, before any rename is tried.
  auto r = replace_file_atomically(dir / "plain" / "child.json", "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().stage, WriteStage::TmpWrite);
  EXPECT_EQ(r.error().kind, IoKind::NotADirectory);
}

TEST(CoreAtomicWrite, FailedRenameKeepsTargetAndRemovesTemporary) {
  test::TempDir dir;
  auto target = dir / "busy.json";
  // A folder at the target lets the temporary be written in full and stops only the rename, since
  // a file cannot be renamed over a folder. The listing at the end therefore proves that a
  // finished temporary is cleaned up.
  fs::create_directories(target / "inside");
  std::ofstream(target / "inside" / "keep.txt") << "old";
  auto r = replace_file_atomically(target, "new");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().stage, WriteStage::Rename);
  EXPECT_EQ(io_kind_name(r.error().kind), "IsADirectory");
  EXPECT_EQ(read_file(target / "inside" / "keep.txt"), "old");
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"busy.json"});
}

struct LoggedRecord {
  log::Level level;
  std::string target, message;
};
// The logger callback is a free function with no state of its own, so the records live in a
// function-local static that both it and the test can reach.
std::vector<LoggedRecord>& logged() {
  static std::vector<LoggedRecord> records;
  return records;
}
void keep_record(log::Level level, std::string_view target, std::string_view message) {
  // The views are copied into strings because the text they point at need not outlive the logging
  // call.
  logged().push_back({level, std::string(target), std::string(message)});
}

TEST(CoreAtomicWrite, AnUncheckedWriteThatFailsIsLogged) {
  log::reset_for_tests();
  ASSERT_TRUE(log::set_logger(&keep_record));
  log::set_max_level(5);
  logged().clear();
  test::TempDir dir;
  EXPECT_TRUE(replace_file_or_log(dir / "plain", "file"));
  EXPECT_EQ(read_file(dir / "plain"), "file");
  // Success has to be silent, and checking it here also means the single record counted below can
  // come only from the failing write.
  EXPECT_TRUE(logged().empty());

  // A file where a folder should be: the temporary cannot be made.
  const fs::path under = dir / "plain" / "child.json";
  EXPECT_FALSE(replace_file_or_log(under, "x"));
  ASSERT_EQ(logged().size(), 1u);
  EXPECT_EQ(logged()[0].level, log::Level::Warn);
  EXPECT_EQ(logged()[0].target, "drav::files");
  // The number is built from ENOTDIR because errno values differ between platforms, while the
  // words around it are fixed.
  EXPECT_EQ(logged()[0].message, "could not write " + under.string() + ": tmp_write NotADirectory (os error " +
                                     std::to_string(ENOTDIR) + ")");
  // Takes keep_record out again so that later tests do not log into this list.
  log::reset_for_tests();
}

mode_t mode_of(const fs::path& p) {
  // Zeroed so that a failed stat yields mode 0 after the recorded failure instead of stack
  // garbage. EXPECT is used because ASSERT cannot return from a function with a result.
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions together with setuid, setgid and
  // sticky.
  return st.st_mode & 07777;
}

TEST(CoreAtomicWrite, SecretFilesAreCreatedOwnerOnly) {
  test::TempDir dir;
  // The umask belongs to the whole process. Fixing it at 022 makes the 0644 expected below
  // independent of the shell that started the tests.
  mode_t old_mask = ::umask(022);
  auto plain = dir / "plain.json";
  ASSERT_TRUE(replace_file_atomically(plain, "p"));
  EXPECT_EQ(mode_of(plain), 0644u);

  // Even over a readable old file and a stale readable temporary.
  auto secret = dir / "auth_token";
  ASSERT_TRUE(replace_file_atomically(secret, "old"));
  // Taken right before the secret write, with no other write in between, so this is exactly the
  // name that write will choose. Reusing the planted file with its 0644 bits would leave the token
  // readable by others.
  auto stale = next_temp_path(secret);
  std::ofstream(stale) << "stale";
  ::chmod(stale.c_str(), 0644);
  ASSERT_TRUE(replace_secret_file_atomically(secret, "tok"));
  EXPECT_EQ(mode_of(secret), 0600u);
  EXPECT_EQ(read_file(secret), "tok");
  ::umask(old_mask);
}

TEST(CoreAtomicWrite, DoesNotFollowALinkAtTheTemporaryName) {
  test::TempDir dir;
  auto target = dir / "t.json";
  auto victim = dir / "victim";
  std::ofstream(victim) << "untouched";
  // The link sits where the temporary would be opened. Following it would put the payload into
  // victim, so the write has to fail at tmp_write instead.
  fs::create_symlink(victim, next_temp_path(target));
  auto r = replace_file_atomically(target, "payload");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().stage, WriteStage::TmpWrite);
  EXPECT_EQ(read_file(victim), "untouched");
}

// A target that is a link is written where the link leads, the temporary beside that file;
// the link itself is left as it was. Relative links, chains and a link to a file not yet
// there all end at their last target.
TEST(CoreAtomicWrite, ALinkedTargetIsWrittenThroughItsLink) {
  test::TempDir dir;
  fs::create_directories(dir / "conf");
  fs::create_directories(dir / "dotfiles/sub");
  std::ofstream(dir / "dotfiles/a.json") << "old a";
  std::ofstream(dir / "dotfiles/sub/b.json") << "old b";
  struct Case {
    const char* link;
    fs::path points_to;  // as stored in the link
    fs::path lands_in;
  };
  // A relative link is resolved from the folder that holds it: ../dotfiles/sub/b.json seen from
  // conf leads to dotfiles/sub/b.json. chain.json passes through abs.json and so lands in the same
  // a.json.
  const std::vector<Case> cases{
      {"abs.json", dir / "dotfiles/a.json", dir / "dotfiles/a.json"},
      {"rel.json", "../dotfiles/sub/b.json", dir / "dotfiles/sub/b.json"},
      {"chain.json", "abs.json", dir / "dotfiles/a.json"},
      {"dangling.json", "../dotfiles/new.json", dir / "dotfiles/new.json"},
  };
  for (const auto& c : cases) fs::create_symlink(c.points_to, dir / "conf" / c.link);
  // Each case is checked before the next one writes, since two of them share a.json: it holds "new
  // through abs.json" first and "new through chain.json" later.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const std::string bytes = std::string("new through ") + c.link;
    ASSERT_TRUE(replace_file_atomically(dir / "conf" / c.link, bytes));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "conf" / c.link)));
    EXPECT_EQ(fs::read_symlink(dir / "conf" / c.link), c.points_to);
    EXPECT_EQ(read_file(c.lands_in), bytes);
    EXPECT_EQ(read_file(dir / "conf" / c.link), bytes);
  }
  // Neither the links' folder nor the folders of the real files may keep a temporary. new.json is
  // the one added name, made through the dangling link.
  EXPECT_EQ(folder_names(dir / "conf"), (std::vector<std::string>{"abs.json", "chain.json", "dangling.json", "rel.json"}));
  EXPECT_EQ(folder_names(dir / "dotfiles"), (std::vector<std::string>{"a.json", "new.json", "sub"}));
  EXPECT_EQ(folder_names(dir / "dotfiles/sub"), std::vector<std::string>{"b.json"});
}

// Inside an open folder nothing is followed: a link at the target's name is replaced by the
// file, a link at the temporary's name refuses the write, and the link's target stays as it was.
TEST(CoreAtomicWrite, AWriteInAnOpenFolderFollowsNoLink) {
  test::TempDir dir;
  fs::create_directories(dir / "out");
  std::ofstream(dir / "victim") << "untouched";
  // The folder is passed as an open descriptor, so the writes below are relative to this very
  // folder and not to a path looked up again. O_DIRECTORY makes the open fail on anything that is
  // not a folder.
  const int folder = ::open((dir / "out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  AtomicWriteOptions reuse;
  reuse.reusable_temp = true;

  fs::create_symlink(dir / "victim", dir / "out/report.md");
  // The last argument names the temporary explicitly, which lets the second half of the test plant
  // a link at exactly that name.
  ASSERT_TRUE(replace_file_in_folder(folder, "report.md", "new", reuse, "report.tmp-write"));
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir / "out/report.md")));
  EXPECT_EQ(read_file(dir / "out/report.md"), "new");
  EXPECT_EQ(folder_names(dir / "out"), std::vector<std::string>{"report.md"});

  fs::create_symlink(dir / "victim", dir / "out/report.tmp-write");
  const auto refused = replace_file_in_folder(folder, "report.md", "newer", reuse, "report.tmp-write");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().stage, WriteStage::TmpWrite);
  // ELOOP is what open gives when it is told not to follow links and the last part of the name is
  // one. The refusal therefore comes from the open, before any byte is written.
  EXPECT_EQ(refused.error().os_code, ELOOP);
  EXPECT_EQ(read_file(dir / "out/report.md"), "new");
  EXPECT_EQ(read_file(dir / "victim"), "untouched");

  // One name, never a path out of the folder.
  for (const char* name : {"../escape", "..", "", "a/b"}) EXPECT_FALSE(replace_file_in_folder(folder, name, "x")) << name;
  EXPECT_FALSE(fs::exists(dir / "escape"));
  ::close(folder);
}

// A loop of links is no file to write to: the write fails and the links stay.
TEST(CoreAtomicWrite, ALoopOfLinksFailsAndStays) {
  test::TempDir dir;
  // a leads to b and b back to a, so following them never reaches a file.
  fs::create_symlink("b", dir / "a");
  fs::create_symlink("a", dir / "b");
  auto r = replace_file_atomically(dir / "a", "x");
  EXPECT_FALSE(r.has_value());
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "a")));
  // The link's text is compared as well, because replacing a with a fresh link or a file would
  // also end the loop.
  EXPECT_EQ(fs::read_symlink(dir / "a"), "b");
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"a", "b"}));
}

// Version n of the test file: its number on the first line, then filler whose
// length and byte depend on n, so a torn or mixed file is detectable.
std::string version_bytes(unsigned n) {
  std::string s = std::to_string(n) + "\n";
  // For n = 15 the filler is 2000 + 2 * 7919 = 17838 bytes of 'p', after the line "15". Sizes run
  // from 2000 to 97028 filler bytes, so neighbouring versions differ in both length and letter.
  s.append(2000 + (n % 13) * 7919, static_cast<char>('a' + n % 26));
  return s;
}

// Reads the number from the first line, builds that version again and compares every byte, so a
// cut, a mix of two versions or trailing old bytes all fail. Empty content fails too, having no
// newline, which means a missing target also counts as incomplete.
bool is_complete_version(const std::string& content) {
  auto nl = content.find('\n');
  if (nl == std::string::npos || nl == 0) return false;
  unsigned n = 0;
  for (std::size_t i = 0; i < nl; ++i) {
    if (content[i] < '0' || content[i] > '9') return false;
    n = n * 10 + static_cast<unsigned>(content[i] - '0');
  }
  return content == version_bytes(n);
}

TEST(CoreAtomicWrite, KilledWriterNeverLeavesAPartialTarget) {
  test::TempDir dir;
  auto target = dir / "state.json";
  // Version 0 is written only here. A target that still equals it after a round would mean that
  // round's writes never landed.
  ASSERT_TRUE(replace_file_atomically(target, version_bytes(0)));
  std::mt19937 rng(1234);
  unsigned seen_versions = 0;
  for (int round = 0; round < 100; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves this block only by _exit or a signal, so it never returns into the test
    // framework or runs the destructor of its copy of dir.
    if (pid == 0) {
      ::close(ready[0]);
      for (unsigned n = 1;; ++n) {
        // The offset gives each round its own numbers: round 0 starts at 1, round 3 at 300001.
        // Exit code 3 ends the child without a signal, which the WIFSIGNALED check below turns
        // into a failure.
        if (!replace_file_atomically(target, version_bytes(n + round * 100000u))) ::_exit(3);
        // Sent only after the first replace has returned, so the parent cannot kill the child
        // before one version of this round is in place.
        if (n == 1) (void)!::write(ready[1], "r", 1);
      }
    }
    ::close(ready[1]);
    char c;
    // The parent has closed its write end, so a child that dies early makes this read return 0 and
    // fail instead of blocking for good.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);  // at least one write done this round
    ::close(ready[0]);
    // A delay of 0 to 2999 microseconds spreads the kill over different points of a write. The
    // fixed seed repeats the same delays, though not the same scheduling.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer failed on its own";
    // Read after waitpid has reaped the child, so no writer is still at work on the target.
    std::string content = read_file(target);
    ASSERT_TRUE(is_complete_version(content)) << "round " << round << " size " << content.size();
    if (content != version_bytes(0)) ++seen_versions;
  }
  // Every round has to end on a version other than 0, hence the full count of 100.
  EXPECT_EQ(seen_versions, 100u);
}

TEST(CoreAtomicWrite, ConcurrentWritersAndReaderSeeWholeVersions) {
  test::TempDir dir;
  auto target = dir / "shared.json";
  // The reader starts before the writers and treats a missing file as a bad one, so a whole
  // version has to be there first.
  ASSERT_TRUE(replace_file_atomically(target, version_bytes(0)));
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!done) {
      // Counted in an atomic and checked after the join, so the loop goes on reading through all
      // the writes even after a bad read.
      if (!is_complete_version(read_file(target))) ++bad;
    }
  });
  std::vector<std::thread> writers;
  for (unsigned t = 1; t <= 4; ++t)
    writers.emplace_back([&, t] {
      // Writer 1 uses 1000 to 1014, writer 2 uses 2000 to 2014 and so on, so no two writes carry
      // the same version.
      for (unsigned i = 0; i < 15; ++i) EXPECT_TRUE(replace_file_atomically(target, version_bytes(t * 1000 + i)));
    });
  for (auto& w : writers) w.join();
  // Set only once the writers are joined, so the reader overlaps all their writes, and before its
  // own join, which would otherwise never end.
  done = true;
  reader.join();
  EXPECT_EQ(bad, 0);
  EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"shared.json"});
}

}  // namespace
}  // namespace drav::core

namespace drav::core {
namespace {

// One locked read-change-write: the number in `file` goes up by one. False when it could not.
bool locked_increment(const fs::path& file) {
  // Taken before the read and in scope until the write has returned. Reading first would let two
  // callers see the same number and lose one of the steps.
  auto lock = lock_for_update(file);
  if (!lock) return false;
  const std::string text = read_file(file);
  // A missing file reads as "" and counts as 0, so the first caller creates the file with "1".
  return replace_file_atomically(file, std::to_string((text.empty() ? 0 : std::stoi(text)) + 1)).has_value();
}

TEST(CoreUpdateLock, TheLockFileSitsBesideTheFileTheWritesLandIn) {
  test::TempDir dir;
  EXPECT_EQ(update_lock_path(dir / "mcp.json"), dir / "mcp.json.lock");
  fs::create_directories(dir / "dots");
  fs::create_symlink(dir / "dots" / "real.json", dir / "link.json");
  // A link and its real file share one lock, even while real.json does not exist yet. With a lock
  // beside the link, writers coming by the two names would not exclude each other.
  EXPECT_EQ(update_lock_path(dir / "link.json"), dir / "dots" / "real.json.lock");
  // The folder "new" is not there yet, so taking the lock has to create it along with the lock
  // file.
  auto lock = lock_for_update(dir / "new" / "file.json");
  ASSERT_TRUE(lock) << write_refusal_words(dir / "new" / "file.json", lock.error());
  EXPECT_TRUE(fs::is_regular_file(dir / "new" / "file.json.lock"));
}

// Processes and threads each add one to a shared count many times: none of the changes is lost.
TEST(CoreUpdateLock, ChangesFromProcessesAndThreadsAtOnceAreAllKept) {
  test::TempDir dir;
  const fs::path file = dir / "count";
  constexpr int kProcesses = 4, kThreads = 3, kRounds = 60;
  std::vector<pid_t> children;
  // The children are forked before any thread is started, because fork copies only the calling
  // thread and could leave a mutex held by another one locked in the child.
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kRounds; ++i)
        if (!locked_increment(file)) ::_exit(2);
      ::_exit(0);
    }
    children.push_back(pid);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) EXPECT_TRUE(locked_increment(file));
    });
  for (auto& t : threads) t.join();
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  // (4 + 3) * 60 = 420, counted up from a file that did not exist at the start. One lost update
  // would leave a smaller number.
  EXPECT_EQ(read_file(file), std::to_string((kProcesses + kThreads) * kRounds));
}

// A holder killed with SIGKILL holds nothing: the next writer takes the lock at once.
TEST(CoreUpdateLock, AHolderKilledWithSigkillDoesNotBlockTheNextWriter) {
  test::TempDir dir;
  const fs::path file = dir / "mcp.json";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(ready[0]);
    // Held by the child until it is killed, since the loop below never leaves this scope. No code
    // of the child runs to release it, so only the system can.
    auto lock = lock_for_update(file);
    if (!lock) ::_exit(2);
    (void)!::write(ready[1], "h", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  // While the holder lives, a second writer waits.
  std::atomic<bool> taken{false};
  // The second writer needs a thread of its own, as lock_for_update blocks and the test has to
  // look at the flag meanwhile.
  std::thread waiter([&] {
    auto lock = lock_for_update(file);
    EXPECT_TRUE(lock) << write_refusal_words(file, lock.error());
    taken = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(taken.load()) << "the lock let a second writer in while its holder lived";
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int status = 0;
  // Reaping the child first makes sure it is really gone before the wait for the lock is timed.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!taken && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(taken.load()) << "the killed holder still blocks";
  // A thread blocked in the lock can be neither cancelled nor joined, so the whole test process
  // ends here instead of hanging.
  if (!taken) ::kill(::getpid(), SIGKILL);  // the waiter would never end
  waiter.join();
}

}  // namespace
}  // namespace drav::core

namespace drav::core {
namespace {

// Runs `fn` in a child process that holds no administrator's override (root ignores mode
// bits): as nobody when the test runs as root. Its exit code, or -1 when it did not exit.
template <class Fn>
int run_unprivileged(Fn fn) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    // The group goes first, because after setuid the process no longer has the right to change it.
    // Exit code 100 marks a failed drop, so it is not mistaken for the usual 0 from fn.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    ::_exit(fn());
  }
  int status = 0;
  // Covers a failed fork, a failed wait and a child ended by a signal. Otherwise the result is
  // what fn returned, cut to the 8 bits of an exit status.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A folder nobody may use as its owner would: everything in it belongs to the account the
// unprivileged child runs as.
void give_to_unprivileged(const fs::path& dir) {
  ::chmod(dir.parent_path().c_str(), 0755);
  if (::geteuid() != 0) return;
  // lchown changes a link itself. The tree holds a link to a file that does not exist, on which
  // chown would fail.
  for (const auto& e : fs::recursive_directory_iterator(dir)) ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
}

// Every road through the writer keeps the replaced file's permission bits; a file its owner
// may not write is refused by name and kept byte for byte.
TEST(FileModeKept, AReplacedFileKeepsItsBitsAndAReadOnlyOneIsRefused) {
  struct Road {
    const char* name;
    AtomicWriteOptions options;
  };
  AtomicWriteOptions reusable;
  reusable.reusable_temp = true;
  AtomicWriteOptions new_files_private{0600};
  const Road roads[] = {{"plain", {}}, {"reusable temporary", reusable}, {"owner-only when new", new_files_private}};
  const mode_t old_mask = ::umask(022);
  for (const Road& road : roads) {
    // 0666 is the telling case: under umask 022 a newly created file cannot get those bits from
    // open alone, so they have to be set explicitly. 0444 has no write bit and must be refused,
    // although a rename needs only a writable folder.
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0666), mode_t(0444)}) {
      test::TempDir dir;
      const fs::path file = dir / "mcp.json";
      std::ofstream(file) << "old bytes";
      ASSERT_EQ(::chmod(file.c_str(), mode), 0);
      const auto written = replace_file_atomically(file, "new bytes", road.options);
      EXPECT_EQ(mode_of(file), mode) << road.name << " " << std::oct << mode;
      if (mode == 0444) {
        ASSERT_FALSE(written) << road.name;
        EXPECT_EQ(write_refusal_words(file, written.error()), "mcp.json is read-only");
        EXPECT_EQ(read_file(file), "old bytes") << road.name;
        // The refusal leaves neither a temporary nor any other file beside the target.
        EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"mcp.json"}) << road.name;
      } else {
        EXPECT_TRUE(written) << road.name << " " << std::oct << mode;
        EXPECT_EQ(read_file(file), "new bytes") << road.name;
      }
    }
  }
  // New files keep today's modes; a secret's file is owner-only whatever the old one had.
  test::TempDir dir;
  ASSERT_TRUE(replace_file_atomically(dir / "new.json", "x"));
  EXPECT_EQ(mode_of(dir / "new.json"), 0644u);
  ASSERT_TRUE(replace_file_atomically(dir / "new_private.json", "x", new_files_private));
  EXPECT_EQ(mode_of(dir / "new_private.json"), 0600u);
  std::ofstream(dir / "keys.json") << "{}";
  ASSERT_EQ(::chmod((dir / "keys.json").c_str(), 0644), 0);
  // Unlike the roads above, the secret writer does not carry over the old 0644. The result is 0600
  // even when the replaced file was readable by all.
  ASSERT_TRUE(replace_secret_file_atomically(dir / "keys.json", "{}"));
  EXPECT_EQ(mode_of(dir / "keys.json"), 0600u);
  ::umask(old_mask);
}

TEST(FileModeKept, AReplacedFileKeepsItsGroupWhereTheProcessMay) {
  ASSERT_EQ(::geteuid(), 0u) << "changing a file's group to another needs the administrator here";
  test::TempDir dir;
  const fs::path file = dir / "settings.json";
  std::ofstream(file) << "{}";
  // The test runs as root and gives the file a group other than the process's own, so the
  // replacement can have group 65534 only if it was copied from the old file.
  ASSERT_EQ(::chown(file.c_str(), 0, 65534), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  ASSERT_TRUE(replace_file_atomically(file, "{\"a\":1}"));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Each cause in the user's words, with the file's name: (what stands in the way, the words).
TEST(WriteRefusalWords, EachCauseIsSaidWithTheFilesName) {
  test::TempDir dir;
  const fs::path home = dir / "home";
  fs::create_directories(home / "ro");
  std::ofstream(home / "ro" / "mcp.json") << "{}";
  fs::create_directories(home / "linked");
  // The link leads to a file that is not there. It must be refused for being a link, whatever it
  // points at.
  fs::create_symlink(home / "elsewhere", home / "linked" / "mcp.json.lock");
  fs::create_directories(home / "foldered" / "mcp.json.lock");
  give_to_unprivileged(home);
  // Made read-only last, since the file inside and the change of owner have to be in place first.
  ASSERT_EQ(::chmod((home / "ro").c_str(), 0555), 0);
  struct Case {
    const char* what;
    fs::path file;
    bool lock;  // through lock_for_update, else the write itself
    std::string words;
  };
  const Case cases[] = {
      {"read-only folder, the write", home / "ro" / "mcp.json", false, "mcp.json: no permission to write its folder"},
      {"read-only folder, the lock", home / "ro" / "mcp.json", true, "mcp.json: no permission to write its folder"},
      {"read-only folder, a new file", home / "ro" / "library.json", false,
       "library.json: no permission to write its folder"},
      {"read-only folder, its subfolder", home / "ro" / "sub" / "library.json", false,
       "library.json: no permission to write its folder"},
      {"lock file a link", home / "linked" / "mcp.json", true, "mcp.json: its lock file mcp.json.lock is a link"},
      {"lock file a folder", home / "foldered" / "mcp.json", true, "mcp.json: its lock file mcp.json.lock is a folder"},
  };
  for (const Case& c : cases) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The child sends its words back through the pipe, because results recorded in a forked
    // process do not reach the parent's test report.
    const int code = run_unprivileged([&] {
      ::close(fds[0]);
      // If the operation unexpectedly succeeds, this text reaches the comparison and shows up in
      // the failure message.
      std::string words = "(it worked)";
      if (c.lock) {
        if (auto l = lock_for_update(c.file); !l) words = write_refusal_words(c.file, l.error());
      } else if (auto w = replace_file_atomically(c.file, "x"); !w) {
        words = write_refusal_words(c.file, w.error());
      }
      (void)!::write(fds[1], words.data(), words.size());
      return 0;
    });
    ::close(fds[1]);
    std::string words;
    char buf[512];
    // Reads to the end of the stream, which comes only because the parent has closed its own write
    // end. run_unprivileged has already waited for the child, so the words must fit into the
    // pipe's buffer, as these short lines do.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) words.append(buf, std::size_t(n));
    ::close(fds[0]);
    ASSERT_EQ(code, 0) << c.what;
    EXPECT_EQ(words, c.words) << c.what;
  }
  ::chmod((home / "ro").c_str(), 0755);
  // None of the refused writes in the read-only folder touched the old file.
  EXPECT_EQ(read_file(home / "ro" / "mcp.json"), "{}");

  // A full disk, and a folder or a file in the target's place.
  static const AtomicFileOps full{default_atomic_file_ops().open,
                                  [](int, const void*, std::size_t) -> ssize_t {
                                    // Fails the way write itself does, with errno set and -1
                                    // returned. The other three operations stay real, so the
                                    // temporary is opened before the disk appears full.
                                    errno = ENOSPC;
                                    return -1;
                                  },
                                  default_atomic_file_ops().fsync, default_atomic_file_ops().rename};
  set_atomic_file_ops_for_tests(&full);
  auto no_space = replace_file_atomically(dir / "settings.json", "{}");
  // Put back before the assertion, which leaves the test on failure and would otherwise keep the
  // full disk in force for the tests that follow.
  set_atomic_file_ops_for_tests(nullptr);
  ASSERT_FALSE(no_space);
  EXPECT_EQ(write_refusal_words(dir / "settings.json", no_space.error()), "settings.json: no space left");
  fs::create_directories(dir / "library.json");
  auto folder = replace_file_atomically(dir / "library.json", "{}");
  ASSERT_FALSE(folder);
  EXPECT_EQ(write_refusal_words(dir / "library.json", folder.error()), "library.json: a folder is in its place");
  std::ofstream(dir / "plain") << "x";
  auto under_file = replace_file_atomically(dir / "plain" / "mcp.json", "{}");
  ASSERT_FALSE(under_file);
  EXPECT_EQ(write_refusal_words(dir / "plain" / "mcp.json", under_file.error()),
            "mcp.json: a file is in the place of its folder");
}

// A child that takes the update lock of `file` (or, with `temp`, the reusable temporary's
// lock) and stops itself while holding it.
pid_t stopped_holder(const fs::path& file, bool temp) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int fd = -1;
    std::optional<UpdateLock> lock;
    if (temp) {
      fd = open_locked_temp(reusable_temp_path(file), 0600);
      if (fd < 0) ::_exit(2);
    } else {
      auto l = lock_for_update(file);
      if (!l) ::_exit(2);
      // Moved into the outer optional so that the lock outlives this block and is still held when
      // the child stops itself.
      lock.emplace(std::move(*l));
    }
    ::raise(SIGSTOP);
    ::_exit(0);
  }
  // WUNTRACED makes waitpid return when the child stops, not only when it ends. By then the child
  // has its lock, so the caller needs no pipe or sleep.
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
  EXPECT_TRUE(WIFSTOPPED(status)) << status;
  return pid;
}

// SIGKILL ends a stopped process too, without waking it first, and the wait reaps it so that its
// lock is gone on return.
void end_holder(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// A lock held by a stopped process: the waiting writer names the file once past the notice
// time, gives up at the limit, and changes nothing.
TEST(WriteRefusalWords, AWriterWaitingOnAStoppedHolderSaysSoAndGivesUp) {
  // Notice after 200 ms, giving up after 1000 ms. The short limit keeps the test quick and also
  // shows in the refusal, which says "1 second".
  const LockWaitTimes times{std::chrono::milliseconds(200), std::chrono::milliseconds(1000)};
  set_lock_wait_times_for_tests(&times);
  std::vector<fs::path> told;
  std::mutex told_mu;
  set_lock_wait_notice([&](const fs::path& f) {
    std::lock_guard l(told_mu);
    told.push_back(f);
  });
  // The same wait is tried on both locks: the update lock beside the file and the lock on the
  // reusable temporary, which is met inside the write itself.
  for (const bool temp : {false, true}) {
    test::TempDir dir;
    const fs::path file = dir / "library.json";
    std::ofstream(file) << "old";
    const pid_t holder = stopped_holder(file, temp);
    told.clear();
    const auto start = std::chrono::steady_clock::now();
    std::string words;
    if (temp) {
      AtomicWriteOptions reusable;
      reusable.reusable_temp = true;
      auto w = replace_file_atomically(file, "new", reusable);
      ASSERT_FALSE(w);
      EXPECT_EQ(w.error().stage, WriteStage::Lock);
      words = write_refusal_words(file, w.error());
    } else {
      auto l = lock_for_update(file);
      ASSERT_FALSE(l);
      words = write_refusal_words(file, l.error());
    }
    // Measured before the holder is ended, so the time covers only the blocked call.
    const auto waited = std::chrono::steady_clock::now() - start;
    end_holder(holder);
    EXPECT_GE(waited, std::chrono::milliseconds(1000)) << temp;
    EXPECT_LT(waited, std::chrono::milliseconds(3000)) << temp;
    EXPECT_EQ(words, "library.json: another Drav process kept it locked for 1 second") << temp;
    // Exactly one notice per wait, and it carries the path of the file itself, not that of its
    // lock or temporary.
    EXPECT_EQ(told, std::vector<fs::path>{file}) << temp;
    EXPECT_EQ(read_file(file), "old");
  }
  // The notice refers to told and told_mu, and the times are held by address. All of these end
  // with this function, hence the clearing here.
  set_lock_wait_notice(nullptr);
  set_lock_wait_times_for_tests(nullptr);
  EXPECT_EQ(lock_wait_words("/x/.drav/mcp.json"), "Waiting for mcp.json: another Drav process is changing it.");
  // With the test times cleared the same kind of failure says 30 seconds instead of 1, so the
  // length in the text comes from the limit in force and not from the failure.
  EXPECT_EQ(write_refusal_words("mcp.json", WriteFailure{WriteStage::Lock, IoKind::TimedOut, ETIMEDOUT}),
            "mcp.json: another Drav process kept it locked for 30 seconds");
}

std::vector<std::string> temporaries_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const std::string& n : folder_names(dir))
    if (n.ends_with(".tmp")) out.push_back(n);
  return out;
}

// A writer killed at its rename leaves its temporary; the next write of the file removes it,
// never a live writer's.
TEST(StaleTemporaries, TheNextWriteRemovesADeadWritersTemporaryOnly) {
  test::TempDir dir;
  const fs::path file = dir / "mcp.json";
  ASSERT_TRUE(replace_file_atomically(file, "v0"));
  // Open, write and fsync are the real ones, so the temporary is complete when the process dies.
  // SIGKILL cannot be caught, so no cleanup of the writer gets to run.
  static const AtomicFileOps die_at_rename{default_atomic_file_ops().open, default_atomic_file_ops().write,
                                           default_atomic_file_ops().fsync, [](const char*, const char*, bool) {
                                             ::raise(SIGKILL);
                                             return -1;
                                           }};
  const pid_t killed = ::fork();
  if (killed == 0) {
    set_atomic_file_ops_for_tests(&die_at_rename);
    (void)replace_file_atomically(file, std::string(1 << 20, 'k'));
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(killed, &status, 0), killed);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  // The closing dot matters: without it the prefix for process 12 would also match the temporaries
  // of process 123.
  const std::string left = ".mcp." + std::to_string(killed) + ".";
  ASSERT_EQ(temporaries_in(dir.path()).size(), 1u);
  EXPECT_TRUE(temporaries_in(dir.path())[0].starts_with(left)) << temporaries_in(dir.path())[0];

  // A live writer stuck in its write: its temporary stays through the others' writes.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  static int ready_fd = -1;
  // A lambda without captures can reach only static storage, so the descriptor is stored there,
  // and before the fork so that the child inherits it.
  ready_fd = ready[1];
  static const AtomicFileOps hang_in_write{default_atomic_file_ops().open,
                                           [](int, const void*, std::size_t) -> ssize_t {
                                             (void)!::write(ready_fd, "w", 1);
                                             for (;;) ::pause();
                                           },
                                           default_atomic_file_ops().fsync, default_atomic_file_ops().rename};
  const pid_t live = ::fork();
  if (live == 0) {
    ::close(ready[0]);
    set_atomic_file_ops_for_tests(&hang_in_write);
    (void)replace_file_atomically(file, "live");
    ::_exit(3);
  }
  ::close(ready[1]);
  char c = 0;
  // The byte is sent from inside the replaced write operation, so once it arrives the live
  // writer's temporary exists and is open.
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);
  // A live process's unlocked temporary just made (a writer between its open and its lock),
  // and one of a live process that lies untouched for an hour (its id is another's now).
  const fs::path fresh = dir / (".mcp." + std::to_string(::getppid()) + ".7.tmp");
  const fs::path aged = dir / (".mcp." + std::to_string(::getppid()) + ".8.tmp");
  std::ofstream(fresh) << "f";
  std::ofstream(aged) << "a";
  const timespec hour_ago[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  // Both times are set back 3600 seconds. A living process id does not protect a temporary this
  // old, and it has to be gone after the write.
  ASSERT_EQ(::utimensat(AT_FDCWD, aged.c_str(), hour_ago, 0), 0);
  // Another file's temporary is not this write's to judge.
  const fs::path other = dir / (".settings." + std::to_string(killed) + ".0.tmp");
  std::ofstream(other) << "o";

  ASSERT_TRUE(replace_file_atomically(file, "v1"));
  // The first entry is only a prefix, as the live writer's counter value is not spelled out here.
  // The other two are full names.
  std::vector<std::string> want{".mcp." + std::to_string(live) + "." , fresh.filename().string(), other.filename().string()};
  const std::vector<std::string> now = temporaries_in(dir.path());
  // Of five temporaries, the killed writer's and the aged one go. The live writer's, the fresh one
  // and the one of the other file stay.
  EXPECT_EQ(now.size(), 3u);
  EXPECT_TRUE(std::any_of(now.begin(), now.end(), [&](const std::string& n) { return n.starts_with(want[0]); }))
      << "the live writer's temporary was removed";
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_FALSE(fs::exists(aged));
  for (const std::string& n : now) EXPECT_FALSE(n.starts_with(left)) << "the killed writer's temporary stayed";
  EXPECT_EQ(read_file(file), "v1");
  ::kill(live, SIGKILL);
  ::waitpid(live, nullptr, 0);
}

}  // namespace
}  // namespace drav::core
