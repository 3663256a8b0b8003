// The preview's browser as a process, with a stand-in browser (tests/support/fake-browser) and
// the scripted DevTools endpoint; every run gets its own temporary folder through TMPDIR.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "drav/platform/process_tree.h"
#include "live_preview/mod.h"
#include "support/fake_cdp.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace drav::live_preview {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every test works in its own temp_ below the temporary home, so a folder found there with the
// profile prefix was made by that test's launch, session or set-up. Tests can therefore wait for
// the whole listing to become empty instead of tracking one name.
class PreviewProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = home_.root() / "tmp";
    fs::create_directories(temp_);
    home_.set_env("TMPDIR", temp_.string());
    home_.set_env("DRAV_BROWSER", fake_browser().string());
    home_.set_env("PATH", "/usr/bin:/bin");
    home_.set_env("DRAV_TOKEN", "tok-secret");
    home_.set_env("DRAV_API_KEY", "key-secret");
  }
  static fs::path fake_browser() { return fs::path(DRAV_SOURCE_DIR) / "tests/support/fake-browser"; }
  // Matches on the name alone, among the direct entries of temp_, so a file or link with the
  // prefix would be listed too.
  std::vector<fs::path> profile_folders() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(temp_))
      if (e.path().filename().string().starts_with("drav-live-preview-")) out.push_back(e.path());
    return out;
  }
  // Polls every 20 ms and asks once more after the deadline, so a condition that turns true during
  // the last sleep still counts and p runs at least once even with a zero limit.
  template <class Pred>
  static bool wait_for(Pred p, std::chrono::seconds limit = 30s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (p()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return p();
  }
  // Whole lines only: the endpoint writes each line at once, but a read may catch one half done.
  static std::vector<std::string> whole_lines(const fs::path& file) {
    std::ifstream in(file);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    std::size_t start = 0;
    // Text after the last newline is dropped: "a\nb" gives only "a". A file that doesn't exist yet
    // reads as empty and gives no lines, so this can be polled before the log appears.
    for (std::size_t nl; (nl = all.find('\n', start)) != std::string::npos; start = nl + 1)
      out.push_back(all.substr(start, nl - start));
    return out;
  }

  test::TempHome home_;
  fs::path temp_;
};

TEST_F(PreviewProcessTest, CommandLineProfileAndEnvironment) {
  const auto args_file = home_.root() / "args.txt";
  home_.set_env("FAKE_BROWSER_ARGS", args_file.string());
  home_.set_env("FAKE_BROWSER_MODE", "pipe");
  // The width of 0 must reach the browser as 1, while 250 stays 250: the scale of 1.25 goes in a
  // flag of its own and isn't multiplied into --window-size.
  auto b = launch_preview_browser({0, 250, 1.25f});
  ASSERT_TRUE(b) << b.error().message;
  // Reached over its pipes, which answered the first command; no address to connect to.
  EXPECT_TRUE(b->devtools.has_value());
  EXPECT_EQ(b->ws_url, "");
  const fs::path dir = b->profile_dir();
  EXPECT_EQ(dir.parent_path(), temp_);
  const std::string name = dir.filename().string();
  // The folder name carries the pid of the process that launched the browser, not the browser's
  // own. The sweep reads that number back to tell whether the owner is gone.
  const std::string own = "drav-live-preview-" + std::to_string(::getpid()) + "-";
  ASSERT_TRUE(name.starts_with(own)) << name;
  EXPECT_EQ(name.substr(own.size()).find_first_not_of("0123456789"), std::string::npos) << name;
  struct stat st {};
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  // The mask drops the file type bits; what is left must give access to the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_TRUE(wait_for([&] { return fs::exists(args_file); }));
  std::ifstream in(args_file);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  std::vector<std::string> want = {"--headless=new", "--remote-debugging-pipe", "--no-first-run",
                                   "--no-default-browser-check", "--disable-extensions", "--disable-sync",
                                   "--disable-background-networking", "--disable-gpu", "--mute-audio",
                                   "--hide-scrollbars", "--force-color-profile=srgb", "--enable-smooth-scrolling",
                                   "--force-device-scale-factor=1.25", "--user-data-dir=" + dir.string(),
                                   "--window-size=1,250"};
  // Chromium won't start its sandbox as root, so the flag is expected just for that user. It has
  // to sit before about:blank because the lists are compared in order.
  if (::geteuid() == 0) want.push_back("--no-sandbox");
  want.push_back("about:blank");
  want.push_back("DRAV_TOKEN=unset DRAV_API_KEY=unset");
  EXPECT_EQ(lines, want);
  // Registered for the window's last clean-up while it runs, and gone with its folder after.
  const auto pid = static_cast<std::uint32_t>(b->child().pid());
  const auto queued = platform::queued_process_trees();
  EXPECT_TRUE(std::any_of(queued.begin(), queued.end(), [&](const auto& q) { return q.pid == pid && q.folder == dir; }));
  // drop() finishes its work before it returns: folder, process and queue entry are checked
  // straight after it, with no waiting.
  b->drop();
  EXPECT_FALSE(fs::exists(dir));
  // Signal 0 delivers nothing and only asks whether the pid exists. An unreaped child would still
  // answer, so a failure here shows that it was both ended and reaped.
  EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0);
  const auto after = platform::queued_process_trees();
  EXPECT_FALSE(std::any_of(after.begin(), after.end(), [&](const auto& q) { return q.pid == pid; }));
}

// The start looks the browser up as the agent's browser tools do: DRAV_BROWSER as a name on PATH
// or a path, refused when it finds nothing; unset, the Chromium-family names on PATH.
TEST_F(PreviewProcessTest, StartLooksTheBrowserUpAsTheToolsDo) {
  home_.set_env("FAKE_BROWSER_MODE", "pipe");
  const fs::path bin = home_.root() / "bin";
  fs::create_directories(bin);
  fs::create_symlink(fake_browser(), bin / "my-browser");
  // This link stays on PATH in every case, so a refused case also proves that there is no fallback
  // to it. A DRAV_BROWSER of blanks counts as set, not as unset, or it would find this one.
  fs::create_symlink(fake_browser(), bin / "chromium");
  const fs::path folder = home_.root() / "not-a-browser";
  fs::create_directories(folder);
  // The fake is a shell script: it needs the system folders after ours.
  home_.set_env("PATH", bin.string() + ":/usr/bin:/bin");
  // nullopt removes the variable, which is a different case from setting it to blanks.
  struct Case {
    std::optional<std::string> drav_browser;
    bool starts;
  };
  const Case cases[] = {
      {"my-browser", true},                            // a bare name on PATH
      {"  " + (bin / "my-browser").string() + " ", true},  // a path, trimmed
      {std::nullopt, true},                            // unset: "chromium" on PATH
      {"no-such-browser", false},                      // set but missing: no other browser instead
      {folder.string(), false},
      {"   ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drav_browser.value_or("(unset)"));
    if (c.drav_browser) home_.set_env("DRAV_BROWSER", *c.drav_browser);
    else home_.unset_env("DRAV_BROWSER");
    auto b = launch_preview_browser({10, 10, 1.0f});
    if (!c.starts) {
      ASSERT_FALSE(b);
      EXPECT_EQ(b.error().message, kNoPreviewBrowser);
      continue;
    }
    ASSERT_TRUE(b) << b.error().message;
    EXPECT_TRUE(b->devtools.has_value());
    b->drop();
  }
}

// Polls until the session has ended and keeps the text of the two closing events, ignoring the
// others. The end is tested between batches, so events that arrive together with it are still
// collected. At the deadline it returns what it has, and a hung session shows up as a wrong list
// instead of a stuck test.
std::vector<std::string> session_messages(LivePreview& p) {
  std::vector<std::string> out;
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!p.ended && std::chrono::steady_clock::now() < until) {
    for (auto& e : poll_live_preview(p)) {
      if (auto* c = std::get_if<event::CouldNotStart>(&e)) out.push_back(c->message);
      if (auto* c = std::get_if<event::Stopped>(&e)) out.push_back(c->message);
    }
    std::this_thread::sleep_for(20ms);
  }
  return out;
}

TEST_F(PreviewProcessTest, LivePreviewSessionLaunchFailures) {
  struct Row {
    const char* mode;
    const char* code;
    const char* want;
  };
  const Row rows[] = {
      {"exit", "3", "The live preview couldn't start: the browser closed as it started (exit status 3)."},
      {"mute", "0", "The live preview couldn't start: the browser didn't open its DevTools port within 15 seconds."},
  };
  for (const auto& r : rows) {
    home_.set_env("FAKE_BROWSER_MODE", r.mode);
    home_.set_env("FAKE_BROWSER_CODE", r.code);
    LiveDeps deps;
    // Shortens the real wait so the mute row ends quickly. The wanted message still says 15
    // seconds, so its number doesn't follow this limit.
    deps.port_wait.limit = 1500ms;
    // Atomic because the callback may run on the session's thread, and declared before p so that
    // it outlives it.
    std::atomic<int> repaints{0};
    auto p = spawn_live_preview_thread([&] { ++repaints; }, "http://127.0.0.1:1/", {100, 100, 1.0f}, deps);
    // Compares the whole list: a failed launch gives exactly one message, with no second event for
    // the stop.
    EXPECT_EQ(session_messages(p), std::vector<std::string>{r.want}) << r.mode;
    EXPECT_GE(repaints.load(), 1);
    // The message may arrive before the clean-up is done, so the folder's removal is waited for.
    EXPECT_TRUE(wait_for([&] { return profile_folders().empty(); })) << r.mode;
  }
}

TEST_F(PreviewProcessTest, LivePreviewSessionDroppedWhileLaunching) {
  test::FakeCdp fake(R"({"auto": true})");
  ASSERT_TRUE(fake.started());
  home_.set_env("FAKE_BROWSER_MODE", "pipe");
  home_.set_env("FAKE_CDP_PORT", std::to_string(fake.port()));
  // Kept outside the inner block: the session's thread goes on after p is destroyed and its
  // callback refers to this counter.
  std::atomic<int> repaints{0};
  { auto p = spawn_live_preview_thread([&] { ++repaints; }, "http://127.0.0.1:1/", {100, 100, 1.0f}); }
  const auto log = fake.log_path();
  // The log is read while the endpoint is still writing to it, hence whole_lines here and
  // log_lines() only after stop().
  ASSERT_TRUE(wait_for([&] {
    for (const auto& l : whole_lines(log))
      if (l.find(R"("method":"Browser.close")") != std::string::npos) return true;
    return false;
  }));
  // The thread ends the browser and removes its folder without a word to anyone.
  EXPECT_TRUE(wait_for([&] { return profile_folders().empty() && platform::queued_process_trees().empty(); }));
  // Read only once folder and queue are empty, when the thread has done its clean-up; a count
  // taken earlier could miss a late repaint.
  EXPECT_EQ(repaints.load(), 0);
  fake.stop();
  const auto lines = fake.log_lines();
  // The start's own first command over the pipe, then the session's.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[1], R"({"id":1,"method":"Browser.getVersion","params":{}})");
  EXPECT_TRUE(lines[2].find(R"("method":"Target.createTarget")") != std::string::npos) << lines[2];
}

TEST_F(PreviewProcessTest, SweepRemovesOnlyFoldersOfGoneOwners) {
  // A pid that is surely gone: a child that has been reaped.
  const pid_t dead = ::fork();
  // _exit skips the exit handlers and buffered output that the child copied from the test process.
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  const std::string d = std::to_string(dead);
  test::FakeCdp fake(R"({"auto": true})");
  ASSERT_TRUE(fake.started());
  // The nested file makes a plain rmdir fail, so the sweep has to remove the tree.
  const auto make = [&](const std::string& name) {
    fs::create_directories(temp_ / name / "Default");
    std::ofstream(temp_ / name / "Default" / "file") << "x";
    return temp_ / name;
  };
  // Three spellings that all name the dead pid: with a number after it, without one, and with a
  // plus sign.
  const auto gone1 = make("drav-live-preview-" + d + "-1234");
  const auto gone2 = make("drav-live-preview-" + d);
  const auto gone3 = make("drav-live-preview-+" + d + "-5");
  // Port on the first line, path on the second, as the browser leaves them. It points at the fake
  // endpoint, so the sweep can reach the "browser" left behind and ask it to close.
  std::ofstream(gone1 / "DevToolsActivePort") << fake.port() << "\n/devtools/browser/left\n";
  const auto live = make("drav-live-preview-" + std::to_string(::getppid()) + "-1");
  const auto mine = make("drav-live-preview-" + std::to_string(::getpid()) + "-1");
  const auto abc = make("drav-live-preview-abc-1");
  const auto bare = make("drav-live-preview-");
  // 99999999999 doesn't fit in 32 bits, so the name has no owner and the folder must stay.
  const auto huge = make("drav-live-preview-99999999999-1");
  const auto target = make("elsewhere");
  // The name alone would qualify for removal, but it is a link: neither the link nor the folder it
  // leads to may be touched.
  const auto link = temp_ / ("drav-live-preview-" + d + "-9");
  fs::create_directory_symlink(target, link);
  const auto other = make("drav-live-preview-" + d + "-77");
  // Only root can give the folder to another user. Then the sweep must leave it; otherwise it
  // stays our own and is removed like the rest, so the check below follows this flag.
  const bool can_chown = ::geteuid() == 0;
  if (can_chown) {
    ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
  }
  sweep_leftover_preview_browsers();
  EXPECT_FALSE(fs::exists(gone1));
  EXPECT_FALSE(fs::exists(gone2));
  EXPECT_FALSE(fs::exists(gone3));
  for (const auto& kept : {live, mine, abc, bare, huge, target}) EXPECT_TRUE(fs::exists(kept)) << kept;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(target / "Default" / "file"));
  EXPECT_EQ(fs::exists(other), can_chown);
  fake.stop();
  const auto lines = fake.log_lines();
  // A single folder had a port file, so there is one connection with one command; the other
  // removals send nothing.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "CONNECT /devtools/browser/left");
  EXPECT_EQ(lines[1], R"({"id":1,"method":"Browser.close","params":{}})");
}

TEST(PreviewProfileFolder, OwnerOfName) {
  // The part up to the next dash must be a number as a whole: "1x" and an empty part give no
  // owner, a leading plus is accepted. 4294967295 is the largest value that fits; one more gives
  // nothing instead of wrapping to 0.
  const std::pair<const char*, std::optional<std::uint32_t>> rows[] = {
      {"drav-live-preview-123-456", 123u}, {"drav-live-preview-123", 123u},  {"drav-live-preview-+7-1", 7u},
      {"drav-live-preview-abc-1", {}},     {"drav-live-preview-", {}},       {"drav-live-preview--1", {}},
      {"drav-live-preview-4294967296", {}}, {"drav-live-preview-4294967295", 4294967295u},
      {"drav-live-preview-1x-2", {}},      {"other-123", {}},
  };
  for (const auto& [name, want] : rows) EXPECT_EQ(profile_folder_owner(name), want) << name;
  EXPECT_EQ(preview_profile_path("/t", 42, 0), fs::path("/t/drav-live-preview-42-0"));
}

}  // namespace
}  // namespace drav::live_preview
