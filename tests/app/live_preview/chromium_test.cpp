// The live preview against Debian's chromium (through tests/support/chromium-wrapper, which keeps
// it on the loopback) and pages served on 127.0.0.1.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <map>
#include <set>
#include <thread>

#include "live_preview/mod.h"
#include "support/file_bytes.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace drav::live_preview {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The button fills x 0 to 199 and y 0 to 99, so the tests can read (20, 20) as button and (300,
// 200) as bare page. Its colour changes from blue to red only through onclick, which makes a
// delivered click visible in the picture.
const char* kButtonPage =
    "<html><head><title>b</title></head><body style='margin:0;background:#fff'>"
    "<button id='b' style='position:absolute;left:0;top:0;width:200px;height:100px;border:0;"
    "background:rgb(0,0,255)' onclick=\"this.style.background='rgb(255,0,0)'\">press</button></body></html>";
// With the body margin at 0 the content is exactly 3000 pixels high, the figure TallPageScrolls
// waits for. In a 300 pixel viewport it can scroll as far as 2700.
const char* kTallPage =
    "<html><body style='margin:0'><div style='height:3000px;background:linear-gradient(#fff,#000)'></div>"
    "</body></html>";

// The page turns from magenta to green only if Ctrl, Shift and a lower-case 'p' arrive in one
// keydown, so a lost modifier leaves it magenta.
const char* kKeyPage =
    "<html><body style='margin:0;background:rgb(255,0,255);height:100vh'><script>"
    "addEventListener('keydown', e => { if (e.ctrlKey && e.shiftKey && e.key === 'p')"
    " document.body.style.background = 'rgb(0,255,0)'; });</script></body></html>";

// Each test gets its own home, temporary folder and page server. pump() writes what the preview
// reports into the members at the end, and the conditions passed to it read those members, so a
// test that runs several previews has to reset them between rounds.
class LivePreviewChromium : public ::testing::Test {
 protected:
  void SetUp() override {
    temp_ = home_.root() / "tmp";
    fs::create_directories(temp_);
    // Both variables must be set before a preview is spawned. TMPDIR puts the browser's profile
    // folder inside temp_, where port_file() and the folder checks look for it.
    home_.set_env("TMPDIR", temp_.string());
    home_.set_env("DRAV_BROWSER", std::string(DRAV_SOURCE_DIR) + "/tests/support/chromium-wrapper");
    ASSERT_TRUE(fs::exists("/usr/bin/chromium")) << "chromium comes from scripts/install-deps";
    auto& r = server_.routes();
    r.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content(kButtonPage, "text/html"); });
    r.Get("/keys", [](const httplib::Request&, httplib::Response& res) { res.set_content(kKeyPage, "text/html"); });
    r.Get("/tall", [](const httplib::Request&, httplib::Response& res) { res.set_content(kTallPage, "text/html"); });
    server_.start();
  }

  // Polls as the tab does (a wake every frame) until `done` says so; false after the limit.
  template <class Fn>
  bool pump(LivePreview& p, Fn done, std::chrono::seconds limit = 60s) {
    // `done` is asked after each event, at the preview's end and at the limit, not on entry. A
    // condition that already holds therefore returns with the next event.
    const auto until = Clock::now() + limit;
    while (Clock::now() < until) {
      // The wakes keep the pictures coming: the session stops its screencast when none arrive for
      // a while (see ScreencastStopsWithoutWakes).
      p.wake();
      for (auto& e : poll_live_preview(p)) {
        if (auto* f = std::get_if<event::Frame>(&e)) last_frame_ = f->image;
        if (auto* n = std::get_if<event::Navigated>(&e)) urls_.push_back(n->url);
        if (auto* s = std::get_if<event::Scroll>(&e)) scroll_ = s->metrics;
        // Both kinds of ending go into one member, so a failed assertion can print the preview's
        // own reason in place of a bare timeout.
        if (auto* c = std::get_if<event::Stopped>(&e)) ending_ = c->message;
        if (auto* c = std::get_if<event::CouldNotStart>(&e)) ending_ = c->message;
        if (done()) return true;
      }
      // An ended preview has nothing more to report, so waiting out the limit would only delay the
      // failure.
      if (p.ended) return done();
      std::this_thread::sleep_for(16ms);
    }
    return done();
  }

  // Reads one pixel from rows of four bytes each, without a bounds check: a frame must have
  // arrived and x and y must lie inside it. In a 400 wide frame (20, 20) starts at byte (20 * 400
  // + 20) * 4 = 32080.
  std::array<std::uint8_t, 4> pixel(std::uint32_t x, std::uint32_t y) const {
    const auto i = (static_cast<std::size_t>(y) * last_frame_->width + x) * 4;
    return {last_frame_->rgba[i], last_frame_->rgba[i + 1], last_frame_->rgba[i + 2], last_frame_->rgba[i + 3]};
  }
  // Compares whole strings, so the trailing slash of an address counts.
  bool has_url(const std::string& u) const { return std::find(urls_.begin(), urls_.end(), u) != urls_.end(); }

  // Gives the path where the browser would write its port, whether or not that file exists. An
  // empty path means that no profile folder is left, and the tests use this to see that clean-up
  // is done. It takes the first matching folder, so previews must not overlap in temp_.
  fs::path port_file() const {
    for (const auto& e : fs::directory_iterator(temp_))
      if (e.path().filename().string().starts_with("drav-live-preview-")) return e.path() / "DevToolsActivePort";
    return {};
  }

  // Members are destroyed in reverse order, so the home outlives the server. A preview is local to
  // its test body and is gone before either of them.
  test::TempHome home_;
  fs::path temp_;
  test::LoopbackServer server_;
  // Empty until the first picture; pixel() dereferences it without asking.
  std::optional<PreviewImage> last_frame_;
  std::vector<std::string> urls_;
  std::optional<ScrollMetrics> scroll_;
  std::optional<std::string> ending_;
};

TEST_F(LivePreviewChromium, FramesNavigationAndClick) {
  const auto started = Clock::now();
  // At scale 1 one CSS pixel is one picture pixel, so the page's coordinates can be used directly
  // in pixel().
  auto p = spawn_live_preview_thread({}, server_.url("/"), {400, 300, 1.0f});
  ASSERT_TRUE(pump(p, [&] { return last_frame_.has_value(); })) << ending_.value_or("no frame");
  const auto first_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  std::printf("first frame after %lld ms\n", static_cast<long long>(first_ms));
  ASSERT_TRUE(pump(p, [&] { return has_url(server_.url("/")); })) << ending_.value_or("no Navigated");
  // The page at 400 x 300 CSS pixels, scale 1: the button's blue near its corner, clear of the
  // label's dark text at its middle.
  ASSERT_TRUE(pump(p, [&] {
    // The colours are compared with a margin because streamed frames are JPEG. White also has a
    // high blue value, so the low red value is what tells the button from an empty page.
    const auto px = pixel(20, 20);
    return last_frame_->width == 400 && last_frame_->height == 300 && px[0] < 60 && px[2] > 200;
  })) << "the button never showed blue";
  // A click needs both the press and the release on the button; (100, 50) is its centre.
  p.send(command::Input{input::MouseButton{0, true, 100, 50, 1, 0}});
  p.send(command::Input{input::MouseButton{0, false, 100, 50, 1, 0}});
  ASSERT_TRUE(pump(p, [&] {
    const auto px = pixel(20, 20);
    return px[0] > 200 && px[1] < 60 && px[2] < 60;
  })) << "the button never showed red";
  // Outside the button the page stays white.
  const auto white = pixel(300, 200);
  // This guards against a picture that turned red as a whole, which the check at (20, 20) alone
  // would accept.
  EXPECT_GT(white[0], 240);
  EXPECT_GT(white[2], 240);
}

TEST_F(LivePreviewChromium, KeysReachThePage) {
  auto p = spawn_live_preview_thread({}, server_.url("/keys"), {300, 200, 1.0f});
  // Magenta shows that the page has been drawn before any input is sent. The `last_frame_ &&` must
  // come first, since other events reach this condition before the first picture does.
  ASSERT_TRUE(pump(p, [&] { return last_frame_ && pixel(150, 100)[1] < 60 && pixel(150, 100)[0] > 200; }))
      << ending_.value_or("no magenta frame");
  p.send(command::Input{input::MouseMove{false, 150, 100}});
  p.send(command::Input{input::MouseButton{0, true, 150, 100, 1, 0}});
  p.send(command::Input{input::MouseButton{0, false, 150, 100, 1, 0}});
  // A key press without a release is enough, as the page listens for keydown.
  p.send(command::Input{input::Key{true, "p", "KeyP", std::nullopt, 80, kModCtrl | kModShift}});
  ASSERT_TRUE(pump(p, [&] { return pixel(150, 100)[1] > 200 && pixel(150, 100)[0] < 60; })) << "the page never turned green";
}

TEST_F(LivePreviewChromium, TallPageScrolls) {
  auto p = spawn_live_preview_thread({}, server_.url("/tall"), {400, 300, 1.0f});
  // A slow start can report the blank page's metrics first; the tall page's follow.
  ASSERT_TRUE(pump(p, [&] { return scroll_.has_value() && scroll_->content_height == 3000.0f; }))
      << (scroll_ ? std::to_string(scroll_->content_height) : ending_.value_or("no Scroll"));
  // A 300 pixel high preview leaves 2700 pixels to scroll, so both 1200 and a further 300 are
  // within reach and are not cut short at the end.
  EXPECT_EQ(scroll_->viewport_height, 300.0f);
  EXPECT_EQ(scroll_->scroll_y, 0.0f);
  p.send(command::Input{input::ScrollTo{1200}});
  ASSERT_TRUE(pump(p, [&] { return scroll_->scroll_y == 1200.0f; })) << scroll_->scroll_y;
  // The wheel turns at the middle of the 400 x 300 view. From 1200 a full step of 300 would end at
  // 1500; the check accepts anything from 1400, so it doesn't depend on the exact final position.
  p.send(command::Input{input::Wheel{200, 150, 0, 300}});
  ASSERT_TRUE(pump(p, [&] { return scroll_->scroll_y >= 1400.0f; })) << scroll_->scroll_y;
}

TEST_F(LivePreviewChromium, ClosedPortNavigatesToItsAddress) {
  // Nothing listens on this port, so the browser shows its own error page. The preview must still
  // report the address that was asked for, and go on running.
  const std::string dead = "http://127.0.0.1:" + std::to_string(test::closed_loopback_port()) + "/";
  auto p = spawn_live_preview_thread({}, dead, {400, 300, 1.0f});
  ASSERT_TRUE(pump(p, [&] { return has_url(dead); })) << ending_.value_or("no Navigated");
  EXPECT_FALSE(p.ended);
}

TEST_F(LivePreviewChromium, CrashedAndClosedPages) {
  const std::pair<const char*, const char*> rows[] = {
      {"crash", "The live preview stopped: the page crashed."},
      {"close", "The live preview stopped: the page closed."},
  };
  // The page is poked from a second DevTools client, through a port only the test opens.
  home_.set_env("DRAV_TEST_CDP_PORT", "1");
  for (const auto& [action, want] : rows) {
    // The last round's message and address would otherwise satisfy this round's waits at the first
    // event.
    ending_.reset();
    urls_.clear();
    auto p = spawn_live_preview_thread({}, server_.url("/"), {300, 200, 1.0f});
    // Once the page has been reached the browser is running and its profile folder exists, which
    // port_file() below relies on.
    ASSERT_TRUE(pump(p, [&] { return has_url(server_.url("/")); })) << ending_.value_or("no Navigated");
    const std::string cmd = "/usr/bin/python3 " + std::string(DRAV_SOURCE_DIR) + "/tests/support/cdp_poke.py --port-file '" +
                            port_file().string() + "' --action " + action + " >/dev/null";
    // Status 0 means that the helper ran and reported success; without it the wait for an ending
    // would fail for an unrelated reason.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    ASSERT_TRUE(pump(p, [&] { return ending_.has_value(); })) << action;
    EXPECT_EQ(*ending_, want) << action;
    // The thread ends its browser and removes the folder.
    const auto until = Clock::now() + 30s;
    while (Clock::now() < until && !port_file().empty()) std::this_thread::sleep_for(50ms);
    // The handle `p` is still in scope here, so the folder went because the session ended, not
    // because the handle was dropped. The next round's port_file() also needs the old folder gone.
    EXPECT_TRUE(port_file().empty()) << action;
  }
}

struct ProcessInfo {
  int parent = 0;
  unsigned long long start = 0;  // clock ticks after boot: tells a reused pid apart
  // The one-letter state from /proc; 'Z' is a process that has ended but has not been reaped by
  // its parent.
  char state = 0;
};

// Every process now, from /proc.
std::map<int, ProcessInfo> processes() {
  std::map<int, ProcessInfo> out;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    // Only the names made up wholly of digits are processes; /proc also holds entries such as
    // "net" and "self".
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string text = drav::test::slurp(e.path() / "stat");
    // The second field is the program's name in parentheses, and the name may itself contain
    // spaces or ')'. For "42 (a) b) S 7" only the last ')' leads to the right remainder, "S 7". A
    // text without one, or with nothing after it, is skipped.
    const auto close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) continue;
    std::istringstream rest(text.substr(close + 2));
    ProcessInfo p;
    std::string skip;
    rest >> p.state >> p.parent;
    // State and parent are fields 3 and 4. Skipping the 17 fields from 5 to 21 leaves the stream
    // at field 22, the start time.
    for (int field = 5; field < 22; ++field) rest >> skip;
    rest >> p.start;
    out[std::stoi(name)] = p;
  }
  return out;
}

std::string command_line(int pid) {
  std::string text = drav::test::slurp("/proc/" + std::to_string(pid) + "/cmdline");
  // The arguments are separated by NUL bytes, which would otherwise end up in the failure message.
  std::replace(text.begin(), text.end(), '\0', ' ');
  return text.substr(0, 120);
}

// A host killed with SIGKILL runs no code of its own: its browser dies with its thread
// (PR_SET_PDEATHSIG) and takes its helpers along; the folder left behind is the next sweep's.
TEST_F(LivePreviewChromium, KilledHostLeavesNoBrowserBehind) {
  // The host is told this path and the test waits for the file, since it has no other sign that
  // the browser is up.
  const fs::path ready = home_.root() / "ready";
  const std::string host_tool = std::string(DRAV_BINARY_DIR) + "/tests/tools/preview-host";
  const std::string url = server_.url("/");
  // The strings are built before the fork because the child of a process with several threads
  // should make nothing but async-signal-safe calls until it runs the new program.
  const pid_t host = ::fork();
  if (host == 0) {
    // A test that fails before its kill must not leave the host holding the test's output open.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::execl(host_tool.c_str(), "preview-host", url.c_str(), ready.c_str(), nullptr);
    ::_exit(127);
  }
  // This must stop the test when fork fails: kill() with a pid of -1 would signal every process
  // the user may signal.
  ASSERT_GT(host, 0);
  const auto until = Clock::now() + 60s;
  while (Clock::now() < until && !fs::exists(ready)) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(fs::exists(ready)) << "no picture from preview-host";
  // The browser with its zygotes, renderer and helpers, as they stand before the kill.
  const auto before = processes();
  std::vector<std::pair<int, unsigned long long>> tree;
  // A breadth-first walk from the host: the list grows while it is being read, so the outer loop
  // goes by index, which stays valid when the vector reallocates. The host itself is not put in
  // `tree`.
  std::vector<int> parents{host};
  for (std::size_t k = 0; k < parents.size(); ++k)
    for (const auto& [pid, p] : before)
      if (p.parent == parents[k]) {
        parents.push_back(pid);
        tree.emplace_back(pid, p.start);
      }
  // With an empty tree the check after the kill would pass without having looked at anything.
  ASSERT_GE(tree.size(), 3u) << "the browser and its helpers";
  ASSERT_EQ(::kill(host, SIGKILL), 0);
  // Until it is reaped the host remains as a zombie that still holds its pid, and so would not yet
  // look gone to the sweep.
  ASSERT_EQ(::waitpid(host, nullptr, 0), host);
  // Counts a process as alive only if the pid still has the start time from the snapshot, so a
  // reused pid is not mistaken for the old process. Zombies are left out: they have ended and
  // merely wait to be reaped.
  const auto alive = [&] {
    std::vector<int> out;
    const auto now = processes();
    for (const auto& [pid, start] : tree) {
      auto it = now.find(pid);
      if (it != now.end() && it->second.start == start && it->second.state != 'Z') out.push_back(pid);
    }
    return out;
  };
  const auto gone_by = Clock::now() + 30s;
  while (Clock::now() < gone_by && !alive().empty()) std::this_thread::sleep_for(50ms);
  for (int pid : alive()) ADD_FAILURE() << "still running after the host was killed: " << pid << " " << command_line(pid);

  // Its profile folder (0700) is left, and the next sweep, seeing the owner gone, removes it.
  std::vector<fs::path> left;
  // The dash after the pid matters: without it host 12 would also match the folder of host 123.
  for (const auto& e : fs::directory_iterator(temp_))
    if (e.path().filename().string().starts_with("drav-live-preview-" + std::to_string(host) + "-")) left.push_back(e.path());
  ASSERT_EQ(left.size(), 1u);
  // The mask drops the set-id and sticky bits, so just the nine read, write and execute bits are
  // compared.
  EXPECT_EQ(fs::status(left[0]).permissions() & fs::perms::all, fs::perms::owner_all);
  sweep_leftover_preview_browsers();
  EXPECT_FALSE(fs::exists(left[0]));
}

// The socket inodes of every listening TCP socket, from /proc/net/tcp and tcp6.
std::set<std::string> listening_socket_inodes() {
  std::set<std::string> out;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
      std::istringstream f(line);
      // The queue and timer columns each hold two values joined by a colon, so they read as one
      // word, and the inode is the tenth word. It stays text because it is compared with the text
      // of a link.
      std::string slot, local, remote, state, queues, timer, retr, uid, timeout, inode;
      f >> slot >> local >> remote >> state >> queues >> timer >> retr >> uid >> timeout >> inode;
      // The table writes the state in hexadecimal, and 0A is LISTEN.
      if (state == "0A") out.insert(inode);
    }
  }
  return out;
}

// The TCP sockets the browser's processes (this test's descendants) hold that are listening.
std::vector<std::string> browser_listening_sockets() {
  const auto all = processes();
  std::set<int> tree{::getpid()};
  // Passes are repeated until one adds nothing. The map is in pid order, and a child can have a
  // lower pid than its parent once pids have wrapped round, so a single pass could miss it.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, p] : all)
      if (tree.contains(p.parent) && !tree.contains(pid)) grew = tree.insert(pid).second;
  }
  // The test's own page server listens too and must not be counted as the browser's.
  tree.erase(::getpid());
  const auto listening = listening_socket_inodes();
  std::vector<std::string> out;
  for (int pid : tree) {
    std::error_code ec;
    // With the error code, a process that has ended since the snapshot gives an empty listing
    // instead of an exception.
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
      const std::string target = fs::read_symlink(fd.path(), ec).string();
      // A socket's link reads like "socket:[12345]", 14 characters. Skipping the first 8 and
      // taking 14 - 9 = 5 leaves "12345", without the closing bracket.
      if (target.starts_with("socket:[") && listening.contains(target.substr(8, target.size() - 9)))
        out.push_back(std::to_string(pid) + " " + command_line(pid) + " " + target);
    }
  }
  return out;
}

// The preview drives its browser over private pipes: while it shows a page, nothing of the
// browser listens on TCP. The same check finds the port the test wrapper opens on request.
TEST_F(LivePreviewChromium, TheBrowserListensOnNoPort) {
  // The plain round has to come first, because the variable stays set once the second round has
  // set it. The second round shows that the check can find a port at all, which gives the empty
  // result of the first its meaning.
  for (const bool test_port : {false, true}) {
    SCOPED_TRACE(test_port ? "with the test port" : "as shipped");
    if (test_port) home_.set_env("DRAV_TEST_CDP_PORT", "1");
    urls_.clear();
    auto p = spawn_live_preview_thread({}, server_.url("/"), {300, 200, 1.0f});
    ASSERT_TRUE(pump(p, [&] { return has_url(server_.url("/")) && last_frame_.has_value(); }))
        << ending_.value_or("no frame");
    const auto sockets = browser_listening_sockets();
    if (test_port) {
      EXPECT_FALSE(sockets.empty());
    } else {
      // The message is evaluated only when the check fails, so front() is not called on an empty
      // list.
      EXPECT_TRUE(sockets.empty()) << sockets.front();
      EXPECT_FALSE(fs::exists(port_file()));
    }
    // Closing and then waiting for the folder to go keeps port_file() from finding this round's
    // folder in the next one.
    p.send(command::Close{});
    const auto until = Clock::now() + 30s;
    while (Clock::now() < until && !port_file().empty()) std::this_thread::sleep_for(50ms);
    // The next round must wait for a picture of its own.
    last_frame_.reset();
  }
}

}  // namespace
}  // namespace drav::live_preview
