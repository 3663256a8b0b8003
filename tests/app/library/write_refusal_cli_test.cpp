// The built program's writes of the user's files from the command line, run as an unprivileged
// account (root ignores mode bits): a replaced file keeps its mode, and each refused write
// names the file and says the cause in words on standard error, changing nothing.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "drav/core/atomic_file.h"
#include "drav/core/file_read.h"
#include "settings/data_dirs.h"
#include "support/temp_home.h"

namespace drav::write_refusal_cli {
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

struct CliRun {
  std::string out, err;
  int code = -1;
  std::chrono::milliseconds took{0};
};

// What stands in the way of the write.
enum class Cause { ReadOnlyFolder, LockIsALink, LockIsAFolder, FullDisk, StoppedHolder };

// A command line and the user file it writes first.
struct Road {
  const char* name;
  const char* args;
  const char* file;  // in the configuration folder
  // The refusal on standard error, {words} standing for the file's name and the cause.
  std::string (*refusal)(const fs::path& file, const std::string& words);
};

void PrintTo(const Road& road, std::ostream* os) { *os << road.name; }

std::string server_list_refusal(const fs::path&, const std::string& words) {
  return "Drav could not save your server list (" + words + ").\n";
}
std::string library_refusal(const fs::path& file, const std::string& words) {
  return "Drav could not save your Library settings to " + file.string() + " (" + words + ").\n";
}

const Road kRoads[] = {
    {"mcp_add", "mcp add b -- /bin/cat", "mcp.json", server_list_refusal},
    {"mcp_import", "mcp import fx.json", "mcp.json", server_list_refusal},
    {"skill_enable", "skill enable verify", "library.json", library_refusal},
};

class WriteRefusalCli : public drav::test::TempHomeTest {
 protected:
  WriteRefusalCli() {
    const char* bin = std::getenv("DRAV_TEST_BINARY_DIR");
    drav_ = (bin ? fs::path(bin) : fs::path(DRAV_BINARY_DIR)) / "drav";
    conf_ = drav::settings::config_dir();
    fs::create_directories(conf_);
    fs::create_directories(home() / "work");
    std::ofstream(home() / "work" / "fx.json") << R"({"mcpServers":{"x":{"command":"node","args":["srv.js"]}}})";
    // The account the commands run as owns the home, as a user's own home is.
    ::chmod(home().parent_path().c_str(), 0755);
    ::chmod(home().c_str(), 0755);
  }

  // Everything under the home belongs to the unprivileged account.
  void hand_home_over() {
    if (::geteuid() != 0) return;
    for (const auto& e : fs::recursive_directory_iterator(home())) ASSERT_EQ(::lchown(e.path().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(home().c_str(), kNobody, kNobody), 0);
  }

  // Runs `drav ARGS` in ~/work as the unprivileged account; with `full_disk`, the
  // configuration folder is a small file system of the child's own, filled to the last block
  // (with the files it held copied in first).
  CliRun run(const std::string& args, bool full_disk = false) {
    const fs::path out = home() / "out.txt", err = home() / "err.txt";
    const std::string cmd = "cd '" + (home() / "work").string() + "' && PATH=/usr/bin:/bin '" + drav_.string() + "' " +
                            args + " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (full_disk && !fill_folder_on_own_disk(conf_)) ::_exit(120);
      if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(121);
      ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
      ::_exit(122);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    CliRun r{drav::core::read_whole_file(out).value_or(""), drav::core::read_whole_file(err).value_or(""),
             WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    r.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(r.code, 120) << "the child could not be set up: " << r.code;
    return r;
  }

  // A process of the unprivileged account that takes the update lock of `file` and stops.
  pid_t stopped_holder(const fs::path& file) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(2);
      auto lock = drav::core::lock_for_update(file);
      if (!lock) ::_exit(3);
      ::raise(SIGSTOP);
      ::_exit(0);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
    EXPECT_TRUE(WIFSTOPPED(status)) << "the holder ended: " << status;
    return pid;
  }

  std::optional<std::string> bytes_of(const fs::path& file) {
    auto text = drav::core::read_whole_file(file);
    if (!text) return std::nullopt;
    return *text;
  }

  fs::path drav_, conf_;

 private:
  // In a mount namespace of the child's own: a 64 KiB file system over `dir` holding what `dir`
  // held, then filled.
  static bool fill_folder_on_own_disk(const fs::path& dir) {
    const fs::path saved = dir.parent_path() / ".saved-conf";
    std::error_code ec;
    fs::remove_all(saved, ec);
    fs::copy(dir, saved, fs::copy_options::recursive, ec);
    if (ec) return false;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) return false;
    fs::copy(saved, dir, fs::copy_options::recursive, ec);
    if (ec) return false;
    fs::remove_all(saved, ec);
    for (const auto& e : fs::recursive_directory_iterator(dir)) (void)!::lchown(e.path().c_str(), kNobody, kNobody);
    (void)!::chown(dir.c_str(), kNobody, kNobody);
    const int fd = ::open((dir / "fill").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
    return true;
  }
};

class WriteRefusalWords : public WriteRefusalCli, public ::testing::WithParamInterface<Road> {
 protected:
  // The files as a user has them before the command: a server list and Library settings.
  void lay_out() {
    std::ofstream(conf_ / "mcp.json") << "{\n  \"servers\": {\n    \"a\": {\n      \"command\": \"/bin/cat\"\n    }\n  }\n}";
    std::ofstream(conf_ / "library.json") << "{\n  \"disabled\": [],\n  \"enabled\": [],\n  \"imported\": {}\n}";
  }

  // Runs the road's command against the cause; checks its refusal and that nothing changed.
  void refused(Cause cause, const std::string& words) {
    const Road& road = GetParam();
    const fs::path file = conf_ / road.file;
    lay_out();
    const fs::path lock = conf_ / (std::string(road.file) + ".lock");
    if (cause == Cause::LockIsALink) fs::create_symlink(home() / "elsewhere", lock);
    if (cause == Cause::LockIsAFolder) fs::create_directories(lock);
    hand_home_over();
    if (cause == Cause::ReadOnlyFolder) {
      ASSERT_EQ(::chmod(conf_.c_str(), 0555), 0);
    }
    const auto mcp_before = bytes_of(conf_ / "mcp.json"), library_before = bytes_of(conf_ / "library.json");
    std::optional<pid_t> holder;
    if (cause == Cause::StoppedHolder) holder = stopped_holder(file);
    const CliRun r = run(road.args, cause == Cause::FullDisk);
    if (holder) {
      ::kill(*holder, SIGKILL);
      ::waitpid(*holder, nullptr, 0);
    }
    ::chmod(conf_.c_str(), 0755);
    EXPECT_EQ(r.code, 1) << road.name << ": " << r.out << r.err;
    EXPECT_EQ(r.out, "") << road.name;
    std::string err = road.refusal(file, std::string(road.file) + words);
    if (cause == Cause::StoppedHolder) {
      err = "Waiting for " + std::string(road.file) + ": another Drav process is changing it.\n" + err;
      EXPECT_GE(r.took, std::chrono::seconds(30)) << road.name;
      EXPECT_LT(r.took, std::chrono::seconds(31)) << road.name;
    }
    EXPECT_EQ(r.err, err) << road.name;
    if (cause != Cause::FullDisk) {  // the full disk was the child's own; the files here are untouched
      EXPECT_EQ(bytes_of(conf_ / "mcp.json"), mcp_before) << road.name;
      EXPECT_EQ(bytes_of(conf_ / "library.json"), library_before) << road.name;
    }
  }
};

TEST_P(WriteRefusalWords, AReadOnlyFolderIsNoPermissionNeverNotFound) {
  refused(Cause::ReadOnlyFolder, ": no permission to write its folder");
}

TEST_P(WriteRefusalWords, ALockFileThatIsALink) {
  refused(Cause::LockIsALink, ": its lock file " + std::string(GetParam().file) + ".lock is a link");
}

TEST_P(WriteRefusalWords, ALockFileThatIsAFolder) {
  refused(Cause::LockIsAFolder, ": its lock file " + std::string(GetParam().file) + ".lock is a folder");
}

TEST_P(WriteRefusalWords, AFullDisk) { refused(Cause::FullDisk, ": no space left"); }

// Slow (the 30 s limit): one test per road, so they run beside the others.
TEST_P(WriteRefusalWords, ALockHeldByAStoppedProcessIsToldAndGivenUpAfter30Seconds) {
  refused(Cause::StoppedHolder, ": another Drav process kept it locked for 30 seconds");
}

INSTANTIATE_TEST_SUITE_P(Roads, WriteRefusalWords, ::testing::ValuesIn(kRoads),
                         [](const ::testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// `drav mcp add` rewrites mcp.json and `drav skill enable` library.json: each keeps the mode
// its owner gave it; a file its owner made read-only is refused by name and kept byte for byte.
TEST_F(WriteRefusalCli, FileModeKeptByAddAndEnable) {
  struct Case {
    const char* args;
    const char* file;
    std::string read_only_refusal;
    std::string done;
  };
  const Case cases[] = {
      {"mcp add b -- /bin/cat", "mcp.json", "Drav could not save your server list (mcp.json is read-only).\n",
       "Added b \xE2\x80\x94 on. Drav's agent can call it from its next turn.\n"},
      {"skill enable verify", "library.json",
       "Drav could not save your Library settings to " + (conf_ / "library.json").string() + " (library.json is read-only).\n",
       "skill verify is on.\n"},
  };
  for (const Case& c : cases) {
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0444)}) {
      const fs::path file = conf_ / c.file;
      fs::remove(file);
      const std::string before = std::string(c.file) == "mcp.json"
                                     ? "{\n  \"servers\": {\n    \"a\": {\n      \"command\": \"/bin/cat\"\n    }\n  }\n}"
                                     : "{\n  \"disabled\": [\n    \"skill:verify\"\n  ],\n  \"enabled\": [],\n  \"imported\": {}\n}";
      std::ofstream(file) << before;
      hand_home_over();
      ASSERT_EQ(::chmod(file.c_str(), mode), 0);
      const CliRun r = run(c.args);
      EXPECT_EQ(mode_of(file), mode) << c.args << " " << std::oct << mode;
      if (mode == 0444) {
        EXPECT_EQ(r.code, 1) << c.args;
        EXPECT_EQ(r.err, c.read_only_refusal) << c.args;
        EXPECT_EQ(bytes_of(file), before) << c.args;
      } else {
        EXPECT_EQ(r.code, 0) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, c.done) << c.args;
        EXPECT_NE(bytes_of(file), before) << c.args;
      }
    }
  }
}

// A `drav mcp add` killed while it wrote leaves its temporary; the next add removes it.
TEST_F(WriteRefusalCli, StaleTemporariesOfAKilledAddAreRemovedByTheNextAdd) {
  const fs::path file = conf_ / "mcp.json";
  std::ofstream(file) << "{\n  \"servers\": {}\n}";
  // The temporary a killed add (process 2^22 + 1, above any live id's reach here) left.
  const fs::path left = conf_ / ".mcp.4194305.0.tmp";
  std::ofstream(left) << std::string(1 << 20, 'x');
  hand_home_over();
  const CliRun r = run("mcp add b -- /bin/cat");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_FALSE(fs::exists(left));
}

}  // namespace drav::write_refusal_cli
