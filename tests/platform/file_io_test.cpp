/*
 * Runs the file operations on real files, folders, links and pipes, and checks both the returned
 * value or error and what is left on disk. Most tests work in a temporary folder of their own.
 * Small helpers read a mode, set the umask for a scope, and try a lock from a forked process,
 * because sharing between processes can't be seen from one alone.
 */
#include "drav/platform/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <thread>

#include "platform/proc_fixtures.h"

namespace drav::platform {
namespace {

namespace fs = std::filesystem;
using drav::testing::read_file;
using drav::testing::TempDir;
using drav::testing::write_file;

// Uses lstat, so a link would report its own mode. The mask 07777 drops the file type and keeps
// the permission and special bits.
mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

bool closes_on_exec(int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

// Sets the umask for a scope.
class Umask {
 public:
  // umask() returns the mask it replaces, which is kept for the destructor. The setting belongs to
  // the whole process, so leaving it changed would alter the modes of files made by later tests.
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }

 private:
  mode_t old_;
};

// Folders are made part by part through no link; the part in the way is named.
TEST(PlatformFileIo, FoldersAreMadeThroughNoLinkAndThePartInTheWayIsNamed) {
  TempDir dir;
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  std::ofstream(dir / "file") << "x";
  // The path is walked as written: a/b is made although ".." steps back out of it, and then a/c is
  // made beside it.
  auto made = make_folders_no_follow(dir / "a/./b/../c");
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_TRUE(fs::is_directory(dir / "a/b"));
  EXPECT_TRUE(fs::is_directory(dir / "a/c"));
  fs::create_directory_symlink(dir / "real", dir / "a/link");
  // A link is refused in the middle of a path and also as its last part. The message names the
  // part in the way: for link/x that is link, not the whole path.
  const struct {
    fs::path path;
    std::string message;
  } refused[] = {
      {dir / "link/x", link_refusal(dir / "link")},
      {dir / "a/link", link_refusal(dir / "a/link")},
      {dir / "file/x", (dir / "file").string() + " is not a folder"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.path.string());
    auto r = make_folders_no_follow(c.path);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, c.message);
  }
  // Still empty, so nothing was made through the link before the refusal.
  EXPECT_TRUE(fs::is_empty(dir / "real"));
}

TEST(PlatformFileIo, AppendAddsAtTheEndAndCreatesWithTheMode) {
  TempDir d;
  Umask mask(022);
  const fs::path p = d / "journal";
  // Each pass opens the file afresh, so the second line lands after the first only if the open
  // neither empties the file nor starts writing at its beginning.
  for (const char* line : {"one\n", "two\n"}) {
    auto fd = open_for_append(p, 0666);
    ASSERT_TRUE(fd.has_value()) << fd.error().message;
    EXPECT_TRUE(closes_on_exec(fd->get()));
    ASSERT_TRUE(write_all(fd->get(), line).has_value());
    ASSERT_TRUE(sync_file_data(fd->get()).has_value());
    ASSERT_TRUE(close_file(std::move(*fd)).has_value());
  }
  EXPECT_EQ(read_file(p), "one\ntwo\n");
  EXPECT_EQ(mode_of(p), 0644u) << "0666 less the umask";

  auto missing_folder = open_for_append(d / "no" / "file", 0644);
  ASSERT_FALSE(missing_folder.has_value());
  EXPECT_EQ(missing_folder.error().kind, IoKind::NotFound);
}

TEST(PlatformFileIo, WriteOpenEmptiesTheFileFirst) {
  TempDir d;
  // Longer than the new text on purpose: written over without emptying, the file would read
  // "newuch longer old content".
  write_file(d / "f", "a much longer old content");
  auto fd = open_for_write(d / "f", 0644);
  ASSERT_TRUE(fd.has_value());
  EXPECT_TRUE(closes_on_exec(fd->get()));
  ASSERT_TRUE(write_all(fd->get(), "new").has_value());
  ASSERT_TRUE(sync_file(fd->get()).has_value());
  ASSERT_TRUE(close_file(std::move(*fd)).has_value());
  EXPECT_EQ(read_file(d / "f"), "new");
}

TEST(PlatformFileIo, NewFilesArePrivateAndNeverReplaceWhatIsThere) {
  TempDir d;
  Umask mask(0);  // the mode must not depend on a friendly umask
  ASSERT_TRUE(write_new_file(d / "fresh", "secret", 0600).has_value());
  EXPECT_EQ(read_file(d / "fresh"), "secret");
  EXPECT_EQ(mode_of(d / "fresh"), 0600u);

  write_file(d / "taken", "keep");
  fs::create_directories(d / "folder");
  fs::create_symlink(d / "elsewhere", d / "dangling");
  fs::create_symlink(d / "taken", d / "to-taken");
  // The names cover a file, a folder, a link to nothing, a link to a file, and the file that the
  // same call made above. A link holds its name even when its target is missing.
  for (const char* name : {"taken", "folder", "dangling", "to-taken", "fresh"}) {
    SCOPED_TRACE(name);
    auto r = write_new_file(d / name, "planted", 0600);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, IoKind::AlreadyExists);
  }
  EXPECT_EQ(read_file(d / "taken"), "keep");
  EXPECT_EQ(read_file(d / "fresh"), "secret");
  EXPECT_FALSE(fs::exists(d / "elsewhere")) << "a link is not followed to create its target";
}

TEST(PlatformFileIo, WriteAllCarriesEveryBytePastShortWrites) {
  // A pipe takes 64 KiB at a time, so one write call can never take all of this.
  auto pipe = make_pipe();
  ASSERT_TRUE(pipe.has_value());
  std::string bytes(1 << 20, '\0');
  // The bytes vary with their position, so misplaced data fails the comparison even when the size
  // is right.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
  std::string got;
  // The reader needs its own thread, because write_all blocks once the pipe is full and nobody
  // empties it.
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(pipe->first.get(), buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
  });
  auto written = write_all(pipe->second.get(), bytes);
  // Closing the write end lets read() return 0 and ends the reader's loop; without it the join
  // would wait forever. The write result is asserted only after the join, since destroying a
  // running std::thread ends the process.
  pipe->second.reset();
  reader.join();
  ASSERT_TRUE(written.has_value()) << written.error().message;
  EXPECT_EQ(got.size(), bytes.size());
  // Compared as a bool, so a failure doesn't print a megabyte of bytes.
  EXPECT_TRUE(got == bytes);
}

TEST(PlatformFileIo, FailuresCarryTheSystemsError) {
  TempDir d;
  write_file(d / "f", "x");
  // Opened for reading only, which makes the system refuse the write with EBADF.
  const int ro = ::open((d / "f").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(ro, 0);
  auto w = write_all(ro, "y");
  ASSERT_FALSE(w.has_value());
  EXPECT_EQ(w.error().os_code, EBADF);
  ::close(ro);

  auto pipe = make_pipe();
  ASSERT_TRUE(pipe.has_value());
  auto s = sync_file(pipe->second.get());
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().os_code, EINVAL) << "a pipe cannot be flushed to a disk";

  auto folder = sync_folder(d / "missing");
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().kind, IoKind::NotFound);
  EXPECT_TRUE(sync_folder(d.path()).has_value());
  // A path that exists but is a plain file is refused as well, with a different kind than a
  // missing one.
  auto not_folder = sync_folder(d / "f");
  ASSERT_FALSE(not_folder.has_value());
  EXPECT_EQ(not_folder.error().kind, IoKind::NotADirectory);

  // An empty UniqueFd holds no descriptor, and closing it is reported as an error instead of
  // passing as success.
  auto closed = close_file(UniqueFd());
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error().os_code, EBADF);
}

TEST(PlatformFileIo, RenameNeverReplacesAnExistingTarget) {
  TempDir d;
  write_file(d / "a", "from");
  write_file(d / "b", "there first");
  // The link's target doesn't exist, so a check that follows links would think the name free. The
  // rename must still refuse it.
  fs::create_symlink(d / "nowhere", d / "link");
  for (const char* taken : {"b", "link"}) {
    SCOPED_TRACE(taken);
    auto r = rename_no_replace(d / "a", d / taken);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, IoKind::AlreadyExists);
  }
  // A refused rename leaves both sides as they were, which also lets the same source be renamed to
  // a free name next.
  EXPECT_EQ(read_file(d / "a"), "from");
  EXPECT_EQ(read_file(d / "b"), "there first");

  ASSERT_TRUE(rename_no_replace(d / "a", d / "c").has_value());
  EXPECT_FALSE(fs::exists(d / "a"));
  EXPECT_EQ(read_file(d / "c"), "from");
  auto gone = rename_no_replace(d / "a", d / "e");
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().kind, IoKind::NotFound);
}

TEST(PlatformFileIo, SameFileUntilThePathIsReplacedOrRemoved) {
  TempDir d;
  write_file(d / "f", "first");
  auto fd = open_for_append(d / "f", 0644);
  ASSERT_TRUE(fd.has_value());
  EXPECT_TRUE(is_same_file(fd->get(), d / "f"));
  EXPECT_FALSE(is_same_file(fd->get(), d.path()));
  write_file(d / "g", "second");
  // The descriptor stays on the first file, which no longer has a name, while the path now leads
  // to the second.
  fs::rename(d / "g", d / "f");
  EXPECT_FALSE(is_same_file(fd->get(), d / "f")) << "a rename put another file under the name";
  auto again = open_for_append(d / "f", 0644);
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(is_same_file(again->get(), d / "f"));
  // The descriptor is still open, but the path leads nowhere, and that counts as not the same
  // file.
  fs::remove(d / "f");
  EXPECT_FALSE(is_same_file(again->get(), d / "f"));
}

// Whether a fresh process can take the lock on the file right now.
bool lockable_from_another_process(const fs::path& p) {
  const pid_t kid = ::fork();
  // The child opens the file itself, because a descriptor inherited through fork shares the
  // holder's open file and would not compete with it. _exit ends the child without running the
  // test program's exit handlers, and a lock it took ends with it.
  if (kid == 0) {
    auto fd = open_for_append(p, 0644);
    ::_exit(fd && try_lock_exclusive(fd->get()) ? 0 : 1);
  }
  int status = 0;
  // Once this returns, the child's inherited copies of the descriptors are closed too, so they
  // can't keep a lock alive in later steps.
  EXPECT_EQ(::waitpid(kid, &status, 0), kid);
  // A child ended by a signal counts as unable to lock.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(PlatformFileIo, OneLockHolderAtATimeUntilItsFileCloses) {
  TempDir d;
  const fs::path p = d / "events.jsonl";
  auto holder = open_for_append(p, 0644);
  ASSERT_TRUE(holder.has_value());
  ASSERT_TRUE(try_lock_exclusive(holder->get()).has_value());
  EXPECT_TRUE(try_lock_exclusive(holder->get()).has_value()) << "the holder may ask again";

  auto second = open_for_append(p, 0644);
  ASSERT_TRUE(second.has_value());
  auto refused = try_lock_exclusive(second->get());
  ASSERT_FALSE(refused.has_value()) << "a second open in the same process is kept out";
  EXPECT_EQ(refused.error().kind, IoKind::WouldBlock);
  EXPECT_FALSE(lockable_from_another_process(p));

  // Closing another descriptor of the file (what ends fcntl locks) leaves this one alone.
  second->reset();
  EXPECT_FALSE(lockable_from_another_process(p));

  holder->reset();
  EXPECT_TRUE(lockable_from_another_process(p)) << "the lock ends with the holder's file";
  auto third = open_for_append(p, 0644);
  ASSERT_TRUE(third.has_value());
  EXPECT_TRUE(try_lock_exclusive(third->get()).has_value());
}

TEST(PlatformFileIo, CopyTakesEverythingAfterTheOffsetInTheKernelOrByHand) {
  // Between two files the kernel copies; from a pipe it cannot, and the bytes go by hand.
  std::string bytes(300'000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 5);
  // These bytes are read before the copy, which has to start at the source's current position:
  // 300,000 less 1,000 leaves 299,000 to copy.
  constexpr std::size_t kSkip = 1000;
  for (const bool from_pipe : {false, true}) {
    SCOPED_TRACE(from_pipe ? "pipe to file" : "file to file");
    TempDir d;
    UniqueFd from;
    std::thread feeder;
    if (from_pipe) {
      auto pipe = make_pipe();
      ASSERT_TRUE(pipe.has_value());
      from = std::move(pipe->first);
      // The thread owns the write end, so the pipe closes when the thread finishes and the copy
      // sees the end. It must run beside the copy because the data is larger than the pipe.
      feeder = std::thread([w = std::move(pipe->second), &bytes]() mutable { (void)write_all(w.get(), bytes); });
    } else {
      write_file(d / "source", bytes);
      from = UniqueFd(::open((d / "source").c_str(), O_RDONLY | O_CLOEXEC));
      ASSERT_TRUE(from.valid());
    }
    char skipped[kSkip];
    std::size_t at = 0;
    // One read from a pipe may return fewer bytes than asked for, so the loop goes on until
    // exactly kSkip are taken.
    while (at < kSkip) {
      const ssize_t n = ::read(from.get(), skipped + at, kSkip - at);
      ASSERT_GT(n, 0);
      at += static_cast<std::size_t>(n);
    }
    auto to = create_new_file(d / "copy", 0600);
    ASSERT_TRUE(to.has_value());
    auto copied = copy_file_contents(from.get(), to->get());
    // Joined before the ASSERT below can leave the scope with the thread still joinable.
    if (feeder.joinable()) feeder.join();
    ASSERT_TRUE(copied.has_value()) << copied.error().message;
    EXPECT_EQ(*copied, bytes.size() - kSkip);
    to->reset();
    EXPECT_TRUE(read_file(d / "copy") == bytes.substr(kSkip));
  }

  TempDir d;
  write_file(d / "source", "x");
  const UniqueFd source(::open((d / "source").c_str(), O_RDONLY | O_CLOEXEC));
  // The target is open for reading only, so the copy has to fail with the system's error and not
  // report zero bytes.
  const UniqueFd read_only(::open((d / "source").c_str(), O_RDONLY | O_CLOEXEC));
  auto refused = copy_file_contents(source.get(), read_only.get());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().os_code, EBADF);
}

TEST(PlatformFileIo, FileInfoReportsKindModeSizeOwnerAndTime) {
  TempDir d;
  write_file(d / "file", "12345", 0640);
  // The first entry is the access time and the second the modification time. They differ only in
  // nanoseconds, so mixing them up would show.
  const timespec times[2] = {{1'700'000'000, 0}, {1'700'000'000, 123'456'789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (d / "file").c_str(), times, 0), 0);
  fs::create_directory(d / "folder");
  // The umask can take bits away when the folder is made, so the full mode is set afterwards.
  fs::permissions(d / "folder", fs::perms(0777), fs::perm_options::replace);
  fs::create_symlink(d / "file", d / "link");

  struct Case {
    const char* name;
    bool follow;
    FileKind kind;
    std::uint32_t permissions;
  };
  // The link is looked at twice: followed, it gives the file's kind and 0640; by itself, it is a
  // link with 0777.
  for (const Case& c : {Case{"file", true, FileKind::Regular, 0640}, Case{"folder", true, FileKind::Directory, 0777},
                        Case{"link", true, FileKind::Regular, 0640}, Case{"link", false, FileKind::Symlink, 0777}}) {
    SCOPED_TRACE(std::string(c.name) + (c.follow ? " followed" : " itself"));
    auto info = c.follow ? file_info(d / c.name) : link_info(d / c.name);
    ASSERT_TRUE(info.has_value()) << info.error().message;
    EXPECT_EQ(info->kind, c.kind);
    EXPECT_EQ(info->permissions, c.permissions);
    // The bit 02 is write permission for others: set in 0777, clear in 0640.
    EXPECT_EQ(info->others_may_write(), (c.permissions & 02) != 0);
    EXPECT_EQ(info->owner, ::getuid());
    // Size and time are compared just for the regular file, where the test has set both; "12345"
    // gives 5.
    if (c.kind == FileKind::Regular) {
      EXPECT_EQ(info->size, 5u);
      EXPECT_EQ(info->modified_seconds, 1'700'000'000);
      EXPECT_EQ(info->modified_nanoseconds, 123'456'789);
    }
  }

  const UniqueFd open_file(::open((d / "file").c_str(), O_RDONLY | O_CLOEXEC));
  auto by_fd = open_file_info(open_file.get());
  ASSERT_TRUE(by_fd.has_value());
  EXPECT_EQ(by_fd->size, 5u);

  auto missing = file_info(d / "missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().os_code, ENOENT);
}

}  // namespace
}  // namespace drav::platform
