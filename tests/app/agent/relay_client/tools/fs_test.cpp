/*
 * Exercises the atomic file writer and the file stat used by the tools, largely against real files
 * in temporary folders. A write goes to a hidden sibling of the target, which is then renamed over
 * it, so the writer tests look at the target and at the sibling's name, which atomic_temp_path
 * gives. The stat tests compare a version made of length, time in nanoseconds and a 64-bit hash,
 * and hold the local and the remote form to the same expected hash. The last test checks that an
 * unreachable host also leaves its line in the support log.
 */
#include "agent/relay_client/tools/fs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include <openssl/sha.h>

#include "agent/relay_client/tools/turn_executor.h"
#include "support/file_bytes.h"
#include "support/writer_forks.h"
#include "support/support_log_capture.h"
#include "support/temp_home.h"

namespace drav::relay {
namespace {
namespace fs = std::filesystem;

using drav::test::slurp;

// lstat looks at a link itself rather than at what it points to. The mask drops the file type and
// keeps the permission, setuid, setgid and sticky bits. A failed lstat fails the test but still
// returns 0, as the struct starts zeroed.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Helper programs are found from the running test binary, not from the working folder: one parent
// step drops the file name, the second its folder. A binary at /b/tests/run and the name x give
// /b/tools/x.
fs::path tool(const char* name) {
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" / name;
}

TEST(SafeWriter, CreatesMissingFoldersAndLeavesNoSibling) {
  test::TempDir dir;
  const fs::path target = dir / "a" / "b" / "main.py";
  ASSERT_TRUE(write_file_atomic(target, "print(1)\n"));
  EXPECT_EQ(slurp(target), "print(1)\n");
  EXPECT_FALSE(fs::exists(dir / "a" / "b" / ".main.py.drav-tmp"));
  // Counting the entries catches a leftover under another name than the expected sibling's.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "a" / "b"), fs::directory_iterator()), 1);
}

// A rename onto the link's own path would put a plain file in the link's place, so the link has to
// be resolved first. The mode has to be carried over as well, because a rename brings the
// sibling's mode along with its bytes.
TEST(SafeWriter, KeepsPermissionsAndWritesThroughALinkedTarget) {
  test::TempDir dir;
  const fs::path real = dir / "secret.env";
  std::ofstream(real) << "old";
  ::chmod(real.c_str(), 0600);
  fs::create_symlink(real, dir / "link.env");
  ASSERT_TRUE(write_file_atomic(dir / "link.env", "new"));
  EXPECT_EQ(slurp(real), "new");
  EXPECT_EQ(mode_of(real), 0600u);
  EXPECT_TRUE(fs::is_symlink(dir / "link.env"));
}

// ELOOP is what open reports for a symlink under O_NOFOLLOW. The write therefore stops before a
// byte goes through the link, and neither the target nor the file behind the link changes.
TEST(SafeWriter, ALinkAtTheTemporaryNameFailsTheWrite) {
  test::TempDir dir;
  const fs::path target = dir / "t.txt";
  const fs::path elsewhere = dir / "elsewhere.txt";
  std::ofstream(target) << "old";
  std::ofstream(elsewhere) << "keep";
  fs::create_symlink(elsewhere, dir / ".t.txt.drav-tmp");
  auto r = write_file_atomic(target, "new");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().os_code, ELOOP);
  EXPECT_EQ(slurp(target), "old");
  EXPECT_EQ(slurp(elsewhere), "keep");
}

TEST(SafeWriter, AFullDiskLeavesTheOldContent) {
  test::TempDir dir;
  const fs::path target = dir / "t.txt";
  std::ofstream(target) << "old content";
  // Replaces the write call alone and keeps the real fsync. Like write(2), it returns -1 with
  // errno set, so the error path is reached without filling a disk.
  AtomicWriteLayer full{[](int, const void*, std::size_t) -> ssize_t {
                          errno = ENOSPC;
                          return -1;
                        },
                        system_write_layer().fsync};
  auto r = write_file_atomic(target, "new content", full);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().os_code, ENOSPC);
  EXPECT_EQ(slurp(target), "old content");
  // The next write reuses the sibling.
  ASSERT_TRUE(write_file_atomic(target, "again"));
  EXPECT_EQ(slurp(target), "again");
  EXPECT_FALSE(fs::exists(dir / ".t.txt.drav-tmp"));
}

// The bytes FF FE are not valid UTF-8, so that name becomes "out". A bare file name has no folder
// part, and its sibling is placed under "./".
TEST(SafeWriter, TemporaryNameFallsBackToOut) {
  EXPECT_EQ(atomic_temp_path("/x/main.py"), fs::path("/x/.main.py.drav-tmp"));
  EXPECT_EQ(atomic_temp_path("/x/\xFF\xFE"), fs::path("/x/.out.drav-tmp"));
  EXPECT_EQ(atomic_temp_path("plain"), fs::path("./.plain.drav-tmp"));
}

// Entries of `dir` that others may read or write, while a writer renames under it: an entry
// gone between the listing and the look is no finding.
std::vector<std::string> open_to_others(const fs::path& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // The error_code forms keep a folder that changes during the walk from throwing; an error ends
  // the walk with the entries found so far.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    // 077 covers the group and other bits: 0600 passes, 0640 is reported.
    if (::lstat(it->path().c_str(), &st) == 0 && (st.st_mode & 077) != 0) out.push_back(it->path().filename());
  }
  return out;
}

// Killed at random moments among its writes, the target is always one whole version and
// nothing in the folder is ever open to others, looked at over and over until the kill.
TEST(SafeWriter, SurvivesKillsMidWrite) {
  test::TempDir dir;
  const fs::path target = dir / "big.bin";
  constexpr std::size_t kSize = 4u << 20;
  constexpr int kRounds = 60;
  std::ofstream(target, std::ios::binary) << std::string(kSize, 'Z');
  ::chmod(target.c_str(), 0600);
  // The fixed seed repeats the same delays in each run, though where a kill lands in the writer
  // still depends on scheduling.
  std::mt19937 rng(20261217);
  std::uniform_int_distribution<int> delay_us(0, 20'000);
  int killed_mid_write = 0;
  drav::test::WriterForks writers(tool("atomic-write-loop").string());
  for (int round = 0; round < kRounds; ++round) {
    // The kill's moment counts from the writer's first finished version, so it lands among writes.
    const pid_t pid = writers.start_when_ready({target.string(), std::to_string(kSize)});
    ASSERT_GT(pid, 0) << "the writer never finished its first version, round " << round;
    const auto kill_at = std::chrono::steady_clock::now() + std::chrono::microseconds(delay_us(rng));
    // The look comes before the clock is read, so a round with a delay of 0 still inspects the
    // folder once.
    do {
      const auto open = open_to_others(dir.path());
      ASSERT_TRUE(open.empty()) << open.front() << " round " << round;
    } while (std::chrono::steady_clock::now() < kill_at);
    ::kill(pid, SIGKILL);
    const std::optional<int> status = writers.wait_status();
    ASSERT_TRUE(status) << "round " << round;
    // A writer that ended by itself would show an exit status instead of a signal, and the round
    // would prove nothing about a kill.
    ASSERT_TRUE(WIFSIGNALED(*status)) << "the writer stopped by itself, status " << *status;
    const std::string now = slurp(target);
    ASSERT_EQ(now.size(), kSize) << "round " << round;
    // The check relies on a version being one byte repeated: a target torn between two versions
    // would hold a byte that differs from its first.
    ASSERT_EQ(now.find_first_not_of(now[0]), std::string::npos) << "round " << round;
    ASSERT_EQ(mode_of(target), 0600u);
    // A sibling still present means the kill fell after it was made and before its rename; the
    // bool adds 0 or 1.
    killed_mid_write += fs::exists(atomic_temp_path(target));
  }
  // Kills that all fell between two writes would say nothing about a torn target.
  EXPECT_GE(killed_mid_write, kRounds / 4);
  std::printf("kill rounds %d, killed mid-write %d\n", kRounds, killed_mid_write);
}

// Reads the first eight digest bytes as a little-endian number: the loop runs from byte 7 down, so
// d[0] ends up lowest. The digest of "abc" starts ba 78 16 bf 8f 01 cf ea, which gives
// 0xeacf018fbf1678ba.
std::uint64_t sha_hash64(std::string_view s) {
  unsigned char d[32];
  SHA256(reinterpret_cast<const unsigned char*>(s.data()), s.size(), d);
  std::uint64_t h = 0;
  for (int i = 7; i >= 0; --i) h = (h << 8) | d[i];
  return h;
}

TEST(FileStat, LocalFileGivesLengthTimeAndHash) {
  test::TempDir dir;
  std::ofstream(dir / "a.txt") << "abc";
  const FileStat s = stat_local_file(dir / "a.txt");
  ASSERT_TRUE(s.version());
  EXPECT_EQ(s.version()->len, 3u);
  EXPECT_EQ(s.version()->hash64, sha_hash64("abc"));
  // The literal pins the byte order on its own, so a matching change in the helper and the code
  // would still be noticed.
  EXPECT_EQ(s.version()->hash64, 0xeacf018fbf1678baull);
  struct stat st {};
  ::stat((dir / "a.txt").c_str(), &st);
  // The cast comes before the multiplication, so the product is formed in 128 bits.
  EXPECT_EQ(s.version()->mtime_ns,
            static_cast<unsigned __int128>(st.st_mtim.tv_sec) * 1000000000u + st.st_mtim.tv_nsec);
  // A folder counts as absent, just like a path that does not exist.
  EXPECT_EQ(stat_local_file(dir.path()), FileStat(file_stat::Absent{}));
  EXPECT_EQ(stat_local_file(dir / "missing"), FileStat(file_stat::Absent{}));
}

// The answer is read as lines: length, hex digest, time in whole seconds. The first 16 hex digits,
// BA7816BF8F01CFEA, give the same hash as the local file, and 1700000000 is scaled to nanoseconds.
// Carriage returns, upper case, blanks and a plus sign are accepted. An unreadable digest or time
// becomes 0, while an unreadable length makes the whole file absent.
TEST(FileStat, ParseRemoteStatTable) {
  struct Case {
    const char* answer;
    FileStat want;
  } cases[] = {
      {"<ssh failed: no such program>", file_stat::Unreachable{}},
      {"", file_stat::Absent{}},
      {"abc\n", file_stat::Absent{}},
      {"12\r\nBA7816BF8F01CFEA414140DE5DAE2223\r\n1700000000\r\n",
       file_stat::Present{FileVersion{12, static_cast<unsigned __int128>(1700000000) * 1000000000u,
                                      0xeacf018fbf1678baull}}},
      {" +5 \n\n\n", file_stat::Present{FileVersion{5, 0, 0}}},
      {"5\nxyz\nnot-a-time\n", file_stat::Present{FileVersion{5, 0, 0}}},
      // No digest program: the time is the second line.
      {"5\n1700000000\n", file_stat::Present{FileVersion{5, static_cast<unsigned __int128>(1700000000) * 1000000000u, 0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_remote_stat(c.answer), c.want) << c.answer;
}

class FileStatLog : public test::SupportLogCapture {};

// An empty search path keeps ssh from being found by name, and "-F /dev/null" keeps the user's own
// ssh settings out of the result.
TEST_F(FileStatLog, UnreachableHostWritesTheLedgerLine) {
  ToolCallContext env;
  env.cwd = "/";
  // ssh on a port nobody listens on answers in its own words; a missing ssh gives "<ssh".
  env.remote = RemoteTarget{"127.0.0.1", {"-F", "/dev/null", "-o", "ProxyCommand=/nonexistent-proxy-%h"}};
  const char* old_path = std::getenv("PATH");
  // The value is copied because setenv may invalidate the pointer getenv returned. PATH is put
  // back straight after the call, ahead of the checks.
  const std::string saved = old_path ? old_path : "";
  ::setenv("PATH", "/nonexistent", 1);
  const FileStat s = stat_file_for_tool("a.txt", env);
  ::setenv("PATH", saved.c_str(), 1);
  EXPECT_TRUE(s.unreachable());
  // The four fragments are joined with "and" inside one line and with "or" across lines, so pieces
  // scattered over different records do not count.
  bool seen = false;
  for (const auto& l : lines())
    seen |= l.find(R"("event":"fs_ledger")") != std::string::npos &&
            l.find(R"("kind":"unreachable")") != std::string::npos &&
            l.find(R"("records":0)") != std::string::npos && l.find(R"("stage":"remote")") != std::string::npos;
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace drav::relay
