#include "drav/core/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> folder_names(const fs::path& dir) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The temporary name the next call will use for target.
fs::path next_temp_path(const fs::path& target) {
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
  EXPECT_EQ(tmp.filename().string(), ".a.b." + std::to_string(::getpid()) + "." +
                                         std::to_string(peek_atomic_write_counter()) + ".tmp");
  fs::create_directory(tmp);
  auto r = replace_file_atomically(target, "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().stage, WriteStage::TmpWrite);
  EXPECT_EQ(io_kind_name(r.error().kind), "IsADirectory");
  EXPECT_FALSE(fs::exists(target));
  // The counter moved on, so the next call succeeds under another name.
  EXPECT_TRUE(replace_file_atomically(target, "y"));
}

TEST(CoreAtomicWrite, CounterIncreasesByOnePerCall) {
  test::TempDir dir;
  auto before = peek_atomic_write_counter();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(replace_file_atomically(dir / "c.json", "x"));
  (void)replace_file_atomically(dir / "c.json" / "under-a-file", "x");  // failures count too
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
  auto r = replace_file_atomically(dir / "plain" / "child.json", "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().stage, WriteStage::TmpWrite);
  EXPECT_EQ(r.error().kind, IoKind::NotADirectory);
}

TEST(CoreAtomicWrite, FailedRenameKeepsTargetAndRemovesTemporary) {
  test::TempDir dir;
  auto target = dir / "busy.json";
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
std::vector<LoggedRecord>& logged() {
  static std::vector<LoggedRecord> records;
  return records;
}
void keep_record(log::Level level, std::string_view target, std::string_view message) {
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
  EXPECT_TRUE(logged().empty());

  // A file where a folder should be: the temporary cannot be made.
  const fs::path under = dir / "plain" / "child.json";
  EXPECT_FALSE(replace_file_or_log(under, "x"));
  ASSERT_EQ(logged().size(), 1u);
  EXPECT_EQ(logged()[0].level, log::Level::Warn);
  EXPECT_EQ(logged()[0].target, "drav::files");
  EXPECT_EQ(logged()[0].message, "could not write " + under.string() + ": tmp_write NotADirectory (os error " +
                                     std::to_string(ENOTDIR) + ")");
  log::reset_for_tests();
}

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(CoreAtomicWrite, SecretFilesAreCreatedOwnerOnly) {
  test::TempDir dir;
  mode_t old_mask = ::umask(022);
  auto plain = dir / "plain.json";
  ASSERT_TRUE(replace_file_atomically(plain, "p"));
  EXPECT_EQ(mode_of(plain), 0644u);

  // Even over a readable old file and a stale readable temporary.
  auto secret = dir / "auth_token";
  ASSERT_TRUE(replace_file_atomically(secret, "old"));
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
  const std::vector<Case> cases{
      {"abs.json", dir / "dotfiles/a.json", dir / "dotfiles/a.json"},
      {"rel.json", "../dotfiles/sub/b.json", dir / "dotfiles/sub/b.json"},
      {"chain.json", "abs.json", dir / "dotfiles/a.json"},
      {"dangling.json", "../dotfiles/new.json", dir / "dotfiles/new.json"},
  };
  for (const auto& c : cases) fs::create_symlink(c.points_to, dir / "conf" / c.link);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    const std::string bytes = std::string("new through ") + c.link;
    ASSERT_TRUE(replace_file_atomically(dir / "conf" / c.link, bytes));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "conf" / c.link)));
    EXPECT_EQ(fs::read_symlink(dir / "conf" / c.link), c.points_to);
    EXPECT_EQ(read_file(c.lands_in), bytes);
    EXPECT_EQ(read_file(dir / "conf" / c.link), bytes);
  }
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
  const int folder = ::open((dir / "out").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  AtomicWriteOptions reuse;
  reuse.reusable_temp = true;

  fs::create_symlink(dir / "victim", dir / "out/report.md");
  ASSERT_TRUE(replace_file_in_folder(folder, "report.md", "new", reuse, "report.tmp-write"));
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(dir / "out/report.md")));
  EXPECT_EQ(read_file(dir / "out/report.md"), "new");
  EXPECT_EQ(folder_names(dir / "out"), std::vector<std::string>{"report.md"});

  fs::create_symlink(dir / "victim", dir / "out/report.tmp-write");
  const auto refused = replace_file_in_folder(folder, "report.md", "newer", reuse, "report.tmp-write");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().stage, WriteStage::TmpWrite);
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
  fs::create_symlink("b", dir / "a");
  fs::create_symlink("a", dir / "b");
  auto r = replace_file_atomically(dir / "a", "x");
  EXPECT_FALSE(r.has_value());
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "a")));
  EXPECT_EQ(fs::read_symlink(dir / "a"), "b");
  EXPECT_EQ(folder_names(dir.path()), (std::vector<std::string>{"a", "b"}));
}

// Version n of the test file: its number on the first line, then filler whose
// length and byte depend on n, so a torn or mixed file is detectable.
std::string version_bytes(unsigned n) {
  std::string s = std::to_string(n) + "\n";
  s.append(2000 + (n % 13) * 7919, static_cast<char>('a' + n % 26));
  return s;
}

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
  ASSERT_TRUE(replace_file_atomically(target, version_bytes(0)));
  std::mt19937 rng(1234);
  unsigned seen_versions = 0;
  for (int round = 0; round < 100; ++round) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(ready[0]);
      for (unsigned n = 1;; ++n) {
        if (!replace_file_atomically(target, version_bytes(n + round * 100000u))) ::_exit(3);
        if (n == 1) (void)!::write(ready[1], "r", 1);
      }
    }
    ::close(ready[1]);
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);  // at least one write done this round
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "writer failed on its own";
    std::string content = read_file(target);
    ASSERT_TRUE(is_complete_version(content)) << "round " << round << " size " << content.size();
    if (content != version_bytes(0)) ++seen_versions;
  }
  EXPECT_EQ(seen_versions, 100u);
}

TEST(CoreAtomicWrite, ConcurrentWritersAndReaderSeeWholeVersions) {
  test::TempDir dir;
  auto target = dir / "shared.json";
  ASSERT_TRUE(replace_file_atomically(target, version_bytes(0)));
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!done) {
      if (!is_complete_version(read_file(target))) ++bad;
    }
  });
  std::vector<std::thread> writers;
  for (unsigned t = 1; t <= 4; ++t)
    writers.emplace_back([&, t] {
      for (unsigned i = 0; i < 15; ++i) EXPECT_TRUE(replace_file_atomically(target, version_bytes(t * 1000 + i)));
    });
  for (auto& w : writers) w.join();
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
  auto lock = lock_for_update(file);
  if (!lock) return false;
  const std::string text = read_file(file);
  return replace_file_atomically(file, std::to_string((text.empty() ? 0 : std::stoi(text)) + 1)).has_value();
}

TEST(CoreUpdateLock, TheLockFileSitsBesideTheFileTheWritesLandIn) {
  test::TempDir dir;
  EXPECT_EQ(update_lock_path(dir / "mcp.json"), dir / "mcp.json.lock");
  fs::create_directories(dir / "dots");
  fs::create_symlink(dir / "dots" / "real.json", dir / "link.json");
  EXPECT_EQ(update_lock_path(dir / "link.json"), dir / "dots" / "real.json.lock");
  auto lock = lock_for_update(dir / "new" / "file.json");
  ASSERT_TRUE(lock) << lock.error().message;
  EXPECT_TRUE(fs::is_regular_file(dir / "new" / "file.json.lock"));
}

// Processes and threads each add one to a shared count many times: none of the changes is lost.
TEST(CoreUpdateLock, ChangesFromProcessesAndThreadsAtOnceAreAllKept) {
  test::TempDir dir;
  const fs::path file = dir / "count";
  constexpr int kProcesses = 4, kThreads = 3, kRounds = 60;
  std::vector<pid_t> children;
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
  std::thread waiter([&] {
    auto lock = lock_for_update(file);
    EXPECT_TRUE(lock) << lock.error().message;
    taken = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(taken.load()) << "the lock let a second writer in while its holder lived";
  ASSERT_EQ(::kill(pid, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!taken && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(taken.load()) << "the killed holder still blocks";
  if (!taken) ::kill(::getpid(), SIGKILL);  // the waiter would never end
  waiter.join();
}

}  // namespace
}  // namespace drav::core
