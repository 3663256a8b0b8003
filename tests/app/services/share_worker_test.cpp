/*
 * Tests sharing a conversation over HTTP against a local Python server. The fixture starts that
 * server, reads its port from the first line it prints and points DRAV_RELAY_URL at it. One test
 * calls the upload directly and checks the outcome and its wording. The other starts shares
 * through the app, runs frames until the pending receiver is gone, then looks at the clipboard and
 * the window notice.
 */
#include "app/services/share_worker.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <thread>

#include "app/window/frame_loop.h"
#include "app/tabs/tab_ops.h"
#include "drav/platform/command.h"
#include "support/app_window.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"
#include "support/loopback_server.h"

namespace drav::app {
namespace {

// The loopback share server of tests/relay, one per test.
class FakeShareRelay {
 public:
  // port_ stays 0 when the server cannot be spawned, closes its output early or prints no usable
  // line within 20 seconds; SetUp turns that into a failed assertion.
  FakeShareRelay() {
    platform::Command cmd("/usr/bin/python3");
    cmd.arg(std::string(DRAV_SOURCE_DIR) + "/tests/relay/fake_share_relay.py");
    cmd.set_stdin(platform::Stdio::null()).set_stdout(platform::Stdio::piped()).set_stderr(platform::Stdio::inherit());
    auto child = cmd.spawn();
    if (!child) return;
    child_ = std::move(*child);
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline && line.find('\n') == std::string::npos) {
      pollfd p{child_.stdout_pipe.get(), POLLIN, 0};
      // The 200 ms limit brings the loop back to its deadline even while the server stays silent.
      if (poll(&p, 1, 200) <= 0) continue;
      char buf[64];
      const ssize_t n = read(child_.stdout_pipe.get(), buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, std::size_t(n));
    }
    // The prefix is ten characters long, so "listening 4321" is parsed from offset 10 and gives
    // 4321.
    if (line.starts_with("listening ")) port_ = std::atoi(line.c_str() + 10);
  }
  ~FakeShareRelay() {
    // The constructor may have returned before a child was stored, so there may be nothing to
    // stop.
    if (child_.pid() > 0) {
      ::kill(child_.pid(), SIGTERM);
      (void)child_.wait();
    }
  }
  int port() const { return port_; }

 private:
  platform::Child child_;
  int port_ = 0;
};

// A port nothing listens on: bound, then closed.
using drav::test::RecordingWindow;

class ShareWorker : public drav::test::TempHomeTest {
 protected:
  void SetUp() override {
    ASSERT_GT(relay_.port(), 0);
    temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(relay_.port()));
  }
  FakeShareRelay relay_;
};

// The title selects the server's answer, so each row drives one outcome through the upload to its
// final wording.
TEST_F(ShareWorker, OutcomesOfTheShareEndpoint) {
  const std::string base = "http://127.0.0.1:" + std::to_string(relay_.port());
  const std::pair<const char*, std::string> cases[] = {
      {"ok", "Share link copied: " + base + "/s/abc \u2014 public for 30 days; anyone with the link can read it"},
      {"auth", "Sign in to share a conversation."},
      {"big", "This conversation is too large to share."},
      {"refuse", "Could not share: 500: share store is down"},
      {"nourl", "Could not share: relay returned no url"},
  };
  for (const auto& [title, notice] : cases)
    EXPECT_EQ(relay::share_outcome_text(relay::upload_share_transcript(title, "# Conversation\n\nhello")), notice)
        << title;
  // The title "ok" would succeed; the blank transcript alone decides this outcome.
  EXPECT_TRUE(std::holds_alternative<relay::share::NothingToShare>(relay::upload_share_transcript("ok", "  \n ")));
  temp_home_.set_env("DRAV_RELAY_URL", "http://127.0.0.1:" + std::to_string(drav::test::closed_loopback_port()));
  const relay::ShareOutcome down = relay::upload_share_transcript("ok", "text");
  EXPECT_TRUE(std::holds_alternative<relay::share::Unreachable>(down));
  EXPECT_TRUE(relay::share_outcome_text(down).starts_with("Could not reach the relay: "));
}

// Runs frames without drawing until done() holds or 30 seconds pass. A timeout is not reported
// here, so the caller's next assertions have to catch it. done() is asked before each frame.
void frames_until(App& app, RecordingWindow& window, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  FrameInput input;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    FrameEnv env{input};
    env.draw = false;
    env.window = &window;
    frame_before_toolkit(app, env);
    frame_after_toolkit(app, env);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST_F(ShareWorker, TheLinkGoesToTheClipboardAndOnlyTheNewestShareIsHeard) {
  App app = App::make();
  RecordingWindow window;
  start_share(app.window, app.window_notice.pending, "ok", "transcript");
  EXPECT_EQ(app.window_notice.pending, "Sharing conversation\u2026");
  // The receiver exists while an answer is awaited; the frame that takes the answer clears it.
  frames_until(app, window, [&] { return !app.window.share_receiver.has_value(); });
  const std::string url = "http://127.0.0.1:" + std::to_string(relay_.port()) + "/s/abc";
  EXPECT_EQ(window.clipboard, url);
  EXPECT_EQ(app.window_notice.text(),
            "Share link copied: " + url + " \u2014 public for 30 days; anyone with the link can read it");
  // Two quick shares: the first answers later than the second would, and is never heard.
  window.clipboard.clear();
  start_share(app.window, app.window_notice.pending, "slow-3", "first");
  start_share(app.window, app.window_notice.pending, "slow-1", "second");
  frames_until(app, window, [&] { return !app.window.share_receiver.has_value(); });
  EXPECT_TRUE(window.clipboard.ends_with("/s/1")) << window.clipboard;
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int frames = 0;
  // The counter reaches 6 on the sixth check, so exactly five more frames run, enough to show that
  // a late first answer leaves the clipboard alone.
  frames_until(app, window, [&] { return ++frames > 5; });
  EXPECT_TRUE(window.clipboard.ends_with("/s/1")) << window.clipboard;
}

}  // namespace
}  // namespace drav::app
