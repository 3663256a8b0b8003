/*
 * Checks that a settings commit replaces the in-memory snapshot at once while a separate writer
 * thread saves the record later. Tests that look at the disk therefore usually commit, call
 * flush_settings_writes and only then read the file. The store is shared by the whole process, so
 * the fixture resets it before and after a test and works inside a temporary home. Hooks in the
 * commit, the writer and the file operations imitate failing, stuck and slow disks, and forked
 * processes play killed writers and running copies of the program.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>

#include "app/settings/settings_test_env.h"
#include "support/test_dirs.h"
#include "drav/core/atomic_file.h"
#include "drav/core/json/value.h"
#include "drav/platform/opener.h"
#include "settings/unsaved_files.h"

namespace drav::settings {
namespace {
namespace fs = std::filesystem;

class SettingsStore : public test::TempHome {
 protected:
  void SetUp() override {
    TempHome::SetUp();
    testing::reset_settings_store();
  }
  void TearDown() override {
    // TearDown also runs after a failed ASSERT has ended the test early, so a fault or hook set by
    // the test cannot carry over into the next one.
    testing::set_commit_fault({});
    testing::set_write_hook({});
    testing::reset_settings_store();
  }
  fs::path file() const { return config() / "settings.json"; }
  // Defaults with one field changed, so the theme alone tells which commit a test is looking at.
  static DravSettings with_theme(ThemePreference t) {
    DravSettings s = default_settings();
    s.theme = t;
    return s;
  }
};

TEST_F(SettingsStore, NoFileRunsOnDefaultsAndCreatesNothing) {
  EXPECT_EQ(*settings_snapshot(), default_settings());
  // Without a dereference this compares the pointers, so it holds only when both calls return the
  // same object.
  EXPECT_EQ(settings_snapshot(), settings_snapshot()) << "one shared record, no copies";
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(load_settings_file(), default_settings());
}

TEST_F(SettingsStore, FileIsReadOnceAndCommitsReplaceTheSnapshot) {
  write(file(), R"({"theme":"light","max_blocks":7})");
  const SettingsSnapshot before = settings_snapshot();
  EXPECT_EQ(before->theme, ThemePreference::Light);
  EXPECT_EQ(before->max_blocks, 7u);

  write(file(), R"({"theme":"system"})");  // a hand edit while running
  EXPECT_EQ(settings_snapshot()->theme, ThemePreference::Light) << "the file is not read again";
  EXPECT_EQ(load_settings_file().theme, ThemePreference::System) << "direct readers see it";

  // The copy comes from the snapshot, so it carries theme light and max_blocks 7; committing it
  // overwrites the system theme that now stands in the file.
  DravSettings next = *settings_snapshot();
  next.tools_open = true;
  commit_settings(next);
  EXPECT_FALSE(before->tools_open) << "a held snapshot keeps its values";
  EXPECT_TRUE(settings_snapshot()->tools_open);
  flush_settings_writes();
  EXPECT_EQ(load_settings_file(), next) << "the commit wrote the whole record; the hand edit is gone";
  EXPECT_EQ(read(file()), write_settings_text(next));
}

TEST_F(SettingsStore, UnreadableFileIsKeptAsideBeforeTheFirstCommit) {
  write(file(), "{");
  EXPECT_EQ(*settings_snapshot(), default_settings());
  EXPECT_EQ(read(file()), "{") << "unchanged after start-up";

  commit_settings(with_theme(ThemePreference::Light));
  flush_settings_writes();
  EXPECT_EQ(read(config() / "settings.corrupt"), "{");
  EXPECT_EQ(load_settings_file().theme, ThemePreference::Light);

  // This is well-formed JSON, but the reader takes theme names in lower case, so the file counts
  // as unreadable. The first copy already holds settings.corrupt, so this one goes to
  // settings.corrupt.1.
  write(file(), "{\"theme\":\"Light\"}");
  commit_settings(with_theme(ThemePreference::System));
  flush_settings_writes();
  EXPECT_EQ(read(config() / "settings.corrupt"), "{");
  EXPECT_EQ(read(config() / "settings.corrupt.1"), "{\"theme\":\"Light\"}");
  EXPECT_EQ(load_settings_file().theme, ThemePreference::System);

  commit_settings(with_theme(ThemePreference::Dark));  // a readable file is simply replaced
  flush_settings_writes();
  EXPECT_FALSE(fs::exists(config() / "settings.corrupt.2"));
}

TEST_F(SettingsStore, FileStaysWhenEveryCorruptNameIsTaken) {
  write(config() / "settings.corrupt", "old");
  // Together with the plain name this takes 100 names, up to settings.corrupt.99. With no free
  // name left, the writer keeps the unreadable file and drops the write rather than lose its
  // content.
  for (int i = 1; i < 100; ++i) write(config() / ("settings.corrupt." + std::to_string(i)), "old");
  write(file(), "not json");
  commit_settings(with_theme(ThemePreference::Light));
  flush_settings_writes();
  EXPECT_EQ(read(file()), "not json");
  EXPECT_EQ(settings_snapshot()->theme, ThemePreference::Light) << "the running process has the change";
}

TEST_F(SettingsStore, UnwritableFolderStillReplacesTheSnapshot) {
  // config() lies below this path, and no folder can be created under a regular file. Unlike
  // permission bits, this also stops a test run as root.
  write(temp_home_.app_data() / "drav", "a file where the folder belongs");
  commit_settings(with_theme(ThemePreference::Light));
  flush_settings_writes();
  EXPECT_EQ(settings_snapshot()->theme, ThemePreference::Light);
  EXPECT_TRUE(fs::is_regular_file(temp_home_.app_data() / "drav"));
}

TEST_F(SettingsStore, SettingsFilePathWritesOnlyWhenMissing) {
  // No file exists yet, so this call writes the record it was given. The second call finds one and
  // must leave it alone; the odd spacing in "{ }" would not survive a rewrite.
  const fs::path path = settings_file_path(with_theme(ThemePreference::Light));
  EXPECT_EQ(path, file());
  EXPECT_EQ(load_settings_file().theme, ThemePreference::Light);
  write(file(), "{ }");
  EXPECT_EQ(settings_file_path(with_theme(ThemePreference::System)), file());
  EXPECT_EQ(read(file()), "{ }");
}

TEST_F(SettingsStore, UpdatesNeverWriteBackAStaleCopy) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 15; ++i) {
        // The change is applied to the current record inside the store. If each thread read a
        // snapshot, added one and committed it, two threads could start from the same value and
        // one increment would be lost.
        update_settings([t](DravSettings& s) {
          ++s.max_blocks;
          s.connector_consent["thread" + std::to_string(t)] += 1;
        });
      }
    });
  }
  for (auto& th : threads) th.join();
  const auto s = settings_snapshot();
  // 8 threads times 15 updates make 120, on top of the default of 5000. The per-thread counters
  // show in addition that no thread's share was lost.
  EXPECT_EQ(s->max_blocks, 5000u + 120u);
  for (int t = 0; t < 8; ++t) EXPECT_EQ(s->connector_consent.at("thread" + std::to_string(t)), 15u);
  flush_settings_writes();
  EXPECT_EQ(load_settings_file(), *s);
}

// Every field of record i derives from i, so a reader can tell a torn record.
DravSettings numbered(std::uint64_t i) {
  DravSettings s = default_settings();
  s.max_blocks = i;
  s.tools_view = "view-" + std::to_string(i);
  // The remainder keeps the value small enough for a float to hold exactly: record 1005 gets font
  // size 5.
  s.font_size = static_cast<float>(i % 1000);
  s.keybindings["action"] = "ctrl+" + std::to_string(i);
  // The two flags follow different divisors, so neighbouring records differ: record 4 may edit but
  // not run, record 6 may do both.
  s.mcp_folders = {{"/p/" + std::to_string(i), i % 2 == 0, i % 3 == 0}};
  return s;
}

TEST_F(SettingsStore, ReadersNeverSeeATornRecord) {
  // The readers use at(), which throws on a missing key and would end the process from inside a
  // thread, so a numbered record has to be in place before they start.
  commit_settings(numbered(0));
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::atomic<std::uint64_t> reads{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 8; ++r) {
    readers.emplace_back([&] {
      std::uint64_t last = 0;
      while (!done.load()) {
        const SettingsSnapshot s = settings_snapshot();
        // The number read here says what the other fields must hold; a mix of two records would
        // disagree with it.
        const std::uint64_t n = s->max_blocks;
        const bool whole = s->tools_view == "view-" + std::to_string(n) &&
                           s->keybindings.at("action") == "ctrl+" + std::to_string(n) &&
                           s->font_size == static_cast<float>(n % 1000) && s->mcp_folders.size() == 1 &&
                           s->mcp_folders[0].edit == (n % 2 == 0) && s->mcp_folders[0].run == (n % 3 == 0);
        // Commits count upwards, so a smaller number than the one this reader saw last means an
        // older record came back after a newer one.
        if (!whole || n < last) torn.fetch_add(1);
        last = s->max_blocks;
        reads.fetch_add(1);
        std::this_thread::yield();  // the lock prefers readers; leave the committer a gap
      }
    });
  }
  // A commit does not wait for the disk, so readers are let in between every two of them.
  auto let_readers_in = [&] {
    // Returns once the count has moved, that is, after at least one more read by some reader has
    // finished.
    const std::uint64_t seen = reads.load();
    while (reads.load() == seen) std::this_thread::yield();
  };
  for (std::uint64_t i = 1; i <= 100; ++i) {
    let_readers_in();
    commit_settings(numbered(i));
  }
  let_readers_in();
  done.store(true);
  for (auto& th : readers) th.join();
  EXPECT_EQ(torn.load(), 0);
  // 100 waits in the loop and one after it each need a further read, so at least 101 have been
  // counted.
  EXPECT_GT(reads.load(), 100u);
  EXPECT_EQ(settings_snapshot()->max_blocks, 100u);
}

TEST_F(SettingsStore, PoisonedStoreHandsOutFreshDefaults) {
  commit_settings(with_theme(ThemePreference::Light));
  testing::set_commit_fault([] { throw std::runtime_error("failed while holding the lock"); });
  // The fault strikes after the record has gone to the writer and while the lock is held. The
  // exception reaches the caller, and the store stays poisoned for the rest of the test even
  // though the fault is cleared next.
  EXPECT_THROW(commit_settings(with_theme(ThemePreference::System)), std::runtime_error);
  testing::set_commit_fault({});

  const SettingsSnapshot a = settings_snapshot();
  const SettingsSnapshot b = settings_snapshot();
  EXPECT_EQ(*a, default_settings());
  EXPECT_NE(a, b) << "every call builds a new record";
  flush_settings_writes();
  EXPECT_EQ(load_settings_file().theme, ThemePreference::System) << "the file was written before the lock";

  commit_settings(with_theme(ThemePreference::Light));
  flush_settings_writes();
  EXPECT_EQ(load_settings_file().theme, ThemePreference::Light) << "commits still write";
  EXPECT_EQ(*settings_snapshot(), default_settings()) << "but leave the snapshot";

  // Here the snapshot shows the defaults while the file holds the light theme. Starting from the
  // snapshot would write the default theme back over it.
  update_settings([](DravSettings& s) { s.tools_open = true; });
  flush_settings_writes();
  const DravSettings on_disk = load_settings_file();
  EXPECT_EQ(on_disk.theme, ThemePreference::Light) << "a change starts from the file, not from the defaults";
  EXPECT_TRUE(on_disk.tools_open);
}

// Holds the settings writer inside its next write until opened, as a stuck disk would.
class WriterGate {
 public:
  // The hook runs on the writer's thread and uses this object's members, so the gate has to
  // outlive every call of it.
  WriterGate() {
    testing::set_write_hook([this] {
      std::unique_lock lock(mu_);
      // Counted on entry, before the wait, so a test can learn that a write is being held. The
      // wait below releases mu_, which lets the test's thread use the other methods meanwhile.
      ++writes_;
      writer_ = std::this_thread::get_id();
      changed_.notify_all();
      // Bounded, so a commit that wrongly waits for the disk fails the test instead of hanging it.
      changed_.wait_for(lock, std::chrono::seconds(20), [this] { return open_; });
    });
  }
  ~WriterGate() {
    // Opening comes first so that a writer held in the hook can leave it. As a local of the test,
    // the gate is destroyed before TearDown resets the store, also when an ASSERT returns early.
    open();
    testing::set_write_hook({});
  }
  void open() {
    std::lock_guard lock(mu_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits until the writer has entered `n` writes; false after 20 s.
  bool wait_for_writes(int n) {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return writes_ >= n; });
  }
  int writes() {
    std::lock_guard lock(mu_);
    return writes_;
  }
  std::thread::id writer() {
    std::lock_guard lock(mu_);
    return writer_;
  }

 private:
  // Guards open_, writes_ and writer_, which the writer's thread and the test's thread share.
  std::mutex mu_;
  // Serves both directions: the writer waits for open_, the test for writes_. Hence notify_all,
  // with each wait checking its own condition.
  std::condition_variable changed_;
  // Never goes back to false, so once the gate is open later writes pass straight through.
  bool open_ = false;
  int writes_ = 0;
  std::thread::id writer_;
};

DravSettings numbered(std::uint64_t i);

TEST_F(SettingsStore, CommitsReturnWhileTheWriterIsStuckAndTheLastOneIsWritten) {
  WriterGate gate;
  commit_settings(numbered(1));
  // Makes sure record 1 is the one being held. Otherwise the writer might start with a later
  // record, and the count of writes at the end would not be certain.
  ASSERT_TRUE(gate.wait_for_writes(1));
  EXPECT_NE(gate.writer(), std::this_thread::get_id()) << "the file is written off the committing thread";
  EXPECT_EQ(settings_snapshot()->max_blocks, 1u) << "the snapshot does not wait for the disk";
  EXPECT_FALSE(fs::exists(file())) << "the commit returned before its write";

  for (std::uint64_t i = 2; i <= 40; ++i) commit_settings(numbered(i));
  EXPECT_EQ(*settings_snapshot(), numbered(40));
  EXPECT_EQ(load_settings_file(), numbered(40)) << "direct readers see the commit on its way";
  EXPECT_FALSE(fs::exists(file()));

  gate.open();
  flush_settings_writes();
  auto on_disk = read_settings_text(read(file()).value_or(""));
  ASSERT_TRUE(on_disk.has_value());
  EXPECT_EQ(*on_disk, numbered(40));
  // One write is the held record 1, the other is record 40. Records 2 to 39 were each replaced by
  // a newer one before the writer got to them.
  EXPECT_EQ(gate.writes(), 2) << "the commits made during the stuck write cost one write between them";
}

TEST_F(SettingsStore, ConcurrentCommitsLeaveTheLastRecordOnDisk) {
  // Slows the writer so that commits overtake it and pending records are replaced, the case in
  // which an older record could end up last.
  testing::set_write_hook([] { std::this_thread::sleep_for(std::chrono::microseconds(300)); });
  std::vector<std::thread> threads;
  for (std::uint64_t t = 0; t < 6; ++t) {
    threads.emplace_back([t] {
      for (std::uint64_t i = 0; i < 40; ++i) commit_settings(numbered(t * 1000 + i));
    });
  }
  for (auto& th : threads) th.join();
  flush_settings_writes();
  const SettingsSnapshot last = settings_snapshot();
  // Each thread finishes with t * 1000 + 39, such as 3039 for thread 3, so whichever thread
  // committed last, the remainder is 39.
  EXPECT_EQ(last->max_blocks % 1000, 39u) << "some thread's final record";
  auto on_disk = read_settings_text(read(file()).value_or(""));
  ASSERT_TRUE(on_disk.has_value());
  EXPECT_EQ(*on_disk, *last);
}

TEST_F(SettingsStore, OpeningTheFileWaitsForTheCommitOnItsWay) {
  WriterGate gate;
  commit_settings(with_theme(ThemePreference::Light));
  ASSERT_TRUE(gate.wait_for_writes(1));
  // The gate has to be opened from another thread, because settings_file_path below blocks this
  // one until the held write has landed.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    gate.open();
  });
  // No file exists when this call begins. Looking only at the disk would take it for missing and
  // write the dark record passed in.
  EXPECT_EQ(settings_file_path(with_theme(ThemePreference::Dark)), file());
  release.join();
  auto on_disk = read_settings_text(read(file()).value_or(""));
  ASSERT_TRUE(on_disk.has_value());
  EXPECT_EQ(on_disk->theme, ThemePreference::Light) << "the committed record, not the caller's copy";
}

// A writer killed at any moment leaves a settings.json that reads.
TEST_F(SettingsStore, KilledWritersNeverLeaveAnUnreadableFile) {
  // Puts a readable file in place, so a child killed before its first write still leaves something
  // to read.
  commit_settings(numbered(1));
  flush_settings_writes();  // the children write alone
  // The fixed seed repeats the same delays on every run; where in a write the kill lands still
  // depends on scheduling.
  std::mt19937 rng(20261217);
  std::uniform_int_distribution<int> delay_us(0, 3000);
  for (int round = 0; round < 200; ++round) {
    const pid_t kid = ::fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
      // fork copies only the calling thread, so the child has no writer thread and saves directly.
      // The loop has no exit; the kill ends it.
      for (std::uint64_t i = 0;; ++i) save_settings_file(numbered(i));
    }
    ::usleep(static_cast<useconds_t>(delay_us(rng)));
    ::kill(kid, SIGKILL);
    int status = 0;
    // Once the child is reaped it can no longer touch the file, so the read below sees a settled
    // state.
    ASSERT_EQ(::waitpid(kid, &status, 0), kid);
    auto text = read(file());
    ASSERT_TRUE(text.has_value());
    auto record = read_settings_text(*text);
    ASSERT_TRUE(record.has_value()) << "round " << round << ": " << record.error().message;
    // The moment of the kill decides which record is there, so any whole one is accepted: its
    // max_blocks names the record to rebuild and compare in full.
    EXPECT_EQ(*record, numbered(record->max_blocks));
  }
  EXPECT_FALSE(fs::exists(config() / "settings.corrupt"));
}

// Returns names sorted, because directory order is unspecified and the lists are compared. With
// the error_code overloads a missing folder gives an empty list instead of an exception.
std::vector<std::string> temporaries_in(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(".") && name.ends_with(".tmp")) out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Commits killed at random moments by a real separate program leave temporaries; the next
// start of the program removes every one of them and the file still reads.
TEST_F(SettingsStore, TemporariesOfKilledWritersGoAtTheNextStart) {
  const std::string tool = std::string(DRAV_BINARY_DIR) + "/tests/tools/settings_tool";
  std::mt19937 rng(4711);
  std::uniform_int_distribution<int> delay_us(0, 20000);
  // A missing file counts as the earliest possible time, so its first appearance is seen as a
  // change like any later write.
  auto stamp = [&] {
    std::error_code ec;
    auto t = fs::last_write_time(file(), ec);
    return ec ? fs::file_time_type::min() : t;
  };
  std::size_t left_behind = 0, seen_after_kills = 0;
  for (int round = 0; round < 50; ++round) {
    const pid_t kid = ::fork();
    ASSERT_GE(kid, 0);
    if (kid == 0) {
      ::execl(tool.c_str(), "settings_tool", "commit-loop", "100000000", nullptr);
      ::_exit(127);
    }
    // Kill at a random moment once the writer is writing, however slowly it started.
    const auto before = stamp();
    // Polls for at least 1 ms a time and gives up after 1000 tries, so a writer that never starts
    // cannot hang the test.
    for (int i = 0; i < 1000 && stamp() == before; ++i) ::usleep(1000);
    ::usleep(static_cast<useconds_t>(delay_us(rng)));
    ::kill(kid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(kid, &status, 0), kid);
    // If the tool could not be executed, the child exits with 127 and this fails, instead of the
    // round passing without a writer.
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << ": the writer ended by itself";
    // The next writer's start sweeps these, so count them now.
    seen_after_kills += temporaries_in(config()).size();
  }
  left_behind = temporaries_in(config()).size();
  std::printf("kills 50, temporaries seen after the kills %zu, left before the restart %zu\n", seen_after_kills,
              left_behind);
  EXPECT_GT(seen_after_kills, 0u) << "no kill landed inside a write";
  // The last killed writer has been reaped by now, so its temporaries have no living owner when
  // this start sweeps the folder. The quotes keep a tool path with spaces in one piece.
  ASSERT_EQ(std::system(("'" + tool + "' write-defaults").c_str()), 0);
  EXPECT_EQ(temporaries_in(config()), std::vector<std::string>{});
  auto text = read(file());
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(read_settings_text(*text).has_value());
}

// Only temporaries whose writer is gone are removed: this process's own, and those of a
// running copy of this program, stay; a stranger that took a freed pid does not count.
TEST_F(SettingsStore, TemporariesOfRunningCopiesStay) {
  fs::create_directories(config());
  // A fork without exec still runs this test's own executable, which is what makes it a running
  // copy. It pauses so that it is alive during the sweep.
  const pid_t copy = ::fork();
  ASSERT_GE(copy, 0);
  if (copy == 0) {
    ::pause();
    ::_exit(0);
  }
  const pid_t stranger = ::fork();
  ASSERT_GE(stranger, 0);
  if (stranger == 0) {
    ::execl("/bin/sleep", "sleep", "30", nullptr);
    ::_exit(127);
  }
  // The stranger's exec has happened once its command name is the new program's.
  for (int i = 0; i < 200; ++i) {
    std::ifstream comm("/proc/" + std::to_string(stranger) + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name == "sleep") break;
    ::usleep(10000);
  }
  // Reaping the child frees its pid. Without waitpid it would stay a zombie and the pid would
  // still be in use.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const auto name = [](pid_t pid, int n) { return ".settings." + std::to_string(pid) + "." + std::to_string(n) + ".tmp"; };
  // The flag says whether the file must survive. The .repos entry shows that the sweep is not
  // limited to settings files; the last three stay because they lack the leading dot or a numeric
  // pid.
  const std::vector<std::pair<std::string, bool>> cases{
      {name(::getpid(), 3), true},   {name(copy, 0), true},       {name(stranger, 1), false},
      {name(gone, 2), false},        {".repos." + std::to_string(gone) + ".0.tmp", false},
      {"settings.json.tmp", true},   {".settings.x.0.tmp", true}, {".notes.tmp", true},
  };
  for (const auto& [n, stays] : cases) write(config() / n, "{}");
  remove_stale_temporaries(config());
  for (const auto& [n, stays] : cases) EXPECT_EQ(fs::exists(config() / n), stays) << n;
  ::kill(copy, SIGKILL);
  ::kill(stranger, SIGKILL);
  ::waitpid(copy, nullptr, 0);
  ::waitpid(stranger, nullptr, 0);
}

// A settings.json kept elsewhere through a link stays a link; the commit lands in its target.
TEST_F(SettingsStore, LinkedFileStaysALinkAndItsTargetGetsTheCommit) {
  const fs::path dotfiles = home_ / "dotfiles";
  write(dotfiles / "drav-settings.json", R"({"theme":"light"})");
  fs::create_directories(config());
  fs::create_symlink(dotfiles / "drav-settings.json", file());
  ASSERT_EQ(settings_snapshot()->theme, ThemePreference::Light);
  commit_settings(with_theme(ThemePreference::Dark));
  flush_settings_writes();
  // symlink_status looks at the link itself. A check that follows links would pass even if the
  // commit had replaced the link with a plain file.
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file())));
  EXPECT_EQ(fs::read_symlink(file()), dotfiles / "drav-settings.json");
  EXPECT_EQ(read(dotfiles / "drav-settings.json"), write_settings_text(with_theme(ThemePreference::Dark)));
  EXPECT_EQ(temporaries_in(config()), std::vector<std::string>{});
  EXPECT_EQ(temporaries_in(dotfiles), std::vector<std::string>{});
}

// An unreadable file behind the link is kept aside in its own folder; the link stays and the
// commit lands behind it.
TEST_F(SettingsStore, UnreadableLinkedFileIsKeptAsideBesideItself) {
  const fs::path dotfiles = home_ / "dotfiles";
  write(dotfiles / "drav-settings.json", "{");
  fs::create_directories(config());
  fs::create_symlink(dotfiles / "drav-settings.json", file());
  commit_settings(with_theme(ThemePreference::Light));
  flush_settings_writes();
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file())));
  EXPECT_EQ(read(dotfiles / "settings.corrupt"), "{");
  EXPECT_EQ(read(dotfiles / "drav-settings.json"), write_settings_text(with_theme(ThemePreference::Light)));
  // Asked through symlink_status, so even a dangling link of that name would be noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(config() / "settings.corrupt")));
}

TEST(SettingsStoreHelpers, JsonStringItems) {
  auto items = json::parse_value(R"(["a", 1, "b", null, {"c":"d"}, "é"])");
  ASSERT_TRUE(items.has_value());
  std::vector<json::Value> elems(items->begin(), items->end());
  // Items that are not strings are skipped, not converted: 1, null and the object vanish, and the
  // rest keep their order.
  EXPECT_EQ(json_string_items(elems), (std::vector<std::string>{"a", "b", "é"}));
  EXPECT_TRUE(json_string_items({}).empty());
}

}  // namespace
}  // namespace drav::settings

namespace drav::settings {
namespace {

// A commit the disk refuses (full) is told once, naming the file and why; the record stays in
// effect, the next commits on the full disk tell nothing more, and the first that lands writes
// it all; a later failure is told again.
TEST_F(SettingsStore, ACommitTheDiskRefusesIsToldOnceAndLandsWithALaterOne) {
  using Ops = core::AtomicFileOps;
  const Ops& d = core::default_atomic_file_ops();
  // Only the write step is replaced. Opening still works, so the failure comes while the content
  // is written, with errno giving the reason that the notice puts into words.
  const Ops full{d.open, [](int, const void*, std::size_t) -> ssize_t { errno = ENOSPC; return -1; }, d.fsync,
                 d.rename};
  // The record of files already reported outlives a single test, so it is cleared here together
  // with the toasts queued so far; otherwise the first failure might go untold.
  testing::reset_unsaved_files();
  write(file(), "{}");
  (void)platform::take_toasts();
  const std::string notice =
      "Couldn't save settings.json (no space left) \u2014 the change holds for now and is saved with the next one.";

  core::set_atomic_file_ops_for_tests(&full);
  update_settings([](DravSettings& s) { s.zoom = 1.1f; });
  flush_settings_writes();
  EXPECT_EQ(platform::take_toasts(), std::vector<std::string>{notice});
  update_settings([](DravSettings& s) { s.max_blocks = 9; });
  flush_settings_writes();
  EXPECT_TRUE(platform::take_toasts().empty());
  // Comes after the flush, since a write still pending would otherwise reach the real disk. It
  // also has to come before the test ends, because full is a local.
  core::set_atomic_file_ops_for_tests(nullptr);
  EXPECT_EQ(read(file()).value_or(""), "{}");
  EXPECT_FLOAT_EQ(settings_snapshot()->zoom, 1.1f);

  update_settings([](DravSettings& s) { s.max_blocks = 10; });
  flush_settings_writes();
  EXPECT_TRUE(platform::take_toasts().empty());
  auto on_disk = read_settings_text(read(file()).value_or(""));
  ASSERT_TRUE(on_disk);
  // The last update did not touch zoom. The value comes from the snapshot, which kept the change
  // the disk had refused.
  EXPECT_FLOAT_EQ(on_disk->zoom, 1.1f);
  EXPECT_EQ(on_disk->max_blocks, 10u);

  // The write that landed in between makes the notice due again; directly after the first failure
  // this one would have stayed silent.
  core::set_atomic_file_ops_for_tests(&full);
  update_settings([](DravSettings& s) { s.zoom = 1.25f; });
  flush_settings_writes();
  core::set_atomic_file_ops_for_tests(nullptr);
  EXPECT_EQ(platform::take_toasts(), std::vector<std::string>{notice});
}

TEST(UnsavedFiles, TheCauseInPlainWords) {
  struct Case {
    IoKind kind;
    const char* cause;
  };
  // A full disk and a used-up quota share one text. The file name is a parameter, so the sentence
  // is the same for other files.
  for (const Case& c : {Case{IoKind::StorageFull, "no space left"}, Case{IoKind::QuotaExceeded, "no space left"},
                        Case{IoKind::PermissionDenied, "no permission to write its folder"},
                        Case{IoKind::ReadOnlyFilesystem, "the disk is read-only"},
                        Case{IoKind::InputOutputError, "I/O error"}})
    EXPECT_EQ(unsaved_file_notice("tab_settings.json", core::WriteFailure{core::WriteStage::TmpWrite, c.kind, 0}),
              "Couldn't save tab_settings.json (" + std::string(c.cause) +
                  ") \u2014 the change holds for now and is saved with the next one.");
}

}  // namespace
}  // namespace drav::settings
