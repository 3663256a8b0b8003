// The window start-up end to end: a real X server (Xvfb), Mesa, the real start-up order.
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <mutex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "drav/core/json/value.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"
#include "support/test_dirs.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;

struct ProbeRun {
  int status = -1;
  std::string out;
};

class AppMainWindow : public test::TempHomeTest {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so a host without xvfb-run reports a
    // skip and not a failure.
    if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
    fs::create_directories(home() / "work");
  }
  // Runs the probe under its own X server with the given extra environment.
  ProbeRun run(const std::string& env, bool display = true) {
    std::string probe = std::string(DRAV_BINARY_DIR) + "/tests/tools/start_window_probe";
    // A server number of our own (xvfb-run -a alone races with parallel tests), a fake zenity
    // first on PATH (a real one would wait for a click), and a hard limit.
    std::string server = std::to_string(200 + (::getpid() % 700));
    // Variables given to env hold for the whole chain, so the extra settings reach the probe
    // through timeout and xvfb-run. The server number lies between 200 and 899: process 12345 gets
    // 200 + 445 = 645. Without a display, both display variables are removed so that the probe
    // finds no server to connect to.
    std::string cmd = "cd " + (home() / "work").string() + " && env " + fake_zenity() + " " + env + " timeout 60 " +
                      (display ? "xvfb-run -a -n " + server + " -s '-screen 0 1024x768x24' "
                               : "env -u DISPLAY -u WAYLAND_DISPLAY ") +
                      probe + " 2>&1";
    ProbeRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    std::array<char, 4096> buf{};
    while (std::fgets(buf.data(), buf.size(), p) != nullptr) r.out += buf.data();
    int raw = ::pclose(p);
    // A command ended by a signal becomes 128 plus the signal number, so signal 9 reads as 137 and
    // cannot pass for success. A hang shows as well, since timeout exits with 124 when the minute
    // is up.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return r;
  }
  // Reads the support log as one JSON value per line, in the order written, so the first element
  // is the first event of the run.
  std::vector<json::Value> events() {
    std::vector<json::Value> out;
    std::istringstream in(drav::test::slurp(temp_home_.data_home() / "drav" / "support.log"));
    for (std::string line; std::getline(in, line);) out.push_back(json::Value::parse(line));
    return out;
  }
  // A zenity on PATH that records its arguments.
  std::string fake_zenity() {
    auto bin = home() / "bin";
    fs::create_directories(bin);
    // Each argument goes on a line of its own, so tests can match neighbouring options across line
    // breaks. The file appears only once the script has run, and its absence means that no box was
    // opened.
    std::ofstream(bin / "zenity") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                                  << (home() / "zenity.args").string() << "\n";
    ::chmod((bin / "zenity").c_str(), 0755);
    // The system folders stay behind the fake one, so xvfb-run and the shell tools are still
    // found.
    return "PATH=" + bin.string() + ":/usr/bin:/bin";
  }
};

TEST_F(AppMainWindow, DefaultStartLogsStartup) {
  auto r = run("");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("opengl2"), std::string::npos);  // the compatibility renderer is the default
  auto ev = events();
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev[0]["event"], "startup");
  EXPECT_EQ(ev[0]["renderer"], "default");
  EXPECT_EQ(ev[0]["os"], "linux");
}

TEST_F(AppMainWindow, FastRendererFailureFallsBackOnce) {
  // The override makes Mesa report OpenGL 2.1, which is too old for the fast renderer but enough
  // for the compatibility one. The start therefore still succeeds, after one logged failure.
  auto r = run("DRAV_RENDERER=wgpu MESA_GL_VERSION_OVERRIDE=2.1");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("opengl2"), std::string::npos);
  auto ev = events();
  ASSERT_GE(ev.size(), 2u);
  EXPECT_EQ(ev[0]["event"], "startup");
  // The startup event keeps the reason for the first choice; the switch shows only in the event
  // after it.
  EXPECT_EQ(ev[0]["renderer"], "env");
  EXPECT_EQ(ev[1]["event"], "renderer_failed");
  EXPECT_EQ(ev[1]["falling_back"], true);
}

TEST_F(AppMainWindow, NoRendererExplainsInTheBox) {
  // At a reported OpenGL 1.5 even the compatibility renderer cannot start, so nothing is left to
  // fall back to.
  auto r = run("MESA_GL_VERSION_OVERRIDE=1.5");
  EXPECT_EQ(r.status, 1) << r.out;
  auto args = drav::test::slurp(home() / "zenity.args");
  // With --no-markup zenity shows the text as written, so a < or & in an error detail is not read
  // as formatting.
  EXPECT_NE(args.find("--error\n--no-markup\n--title=Drav\n--text=Drav could not start."), std::string::npos)
      << args;
  EXPECT_NE(args.find("DRAV_RENDERER=glow drav"), std::string::npos);
  EXPECT_NE(args.find((temp_home_.data_home() / "drav" / "support.log").string()), std::string::npos);
}

TEST_F(AppMainWindow, NoDisplayExplainsOnStandardError) {
  auto r = run("", false);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Drav could not start."), std::string::npos) << r.out;
  // A dialog needs a display too, so the message goes to standard error and zenity must not be
  // started.
  EXPECT_FALSE(fs::exists(home() / "zenity.args"));
}

TEST_F(AppMainWindow, SelfTestPanicIsNotedAndReported) {
  test::LoopbackServer stub;
  std::vector<std::string> bodies;
  std::mutex lock;
  stub.routes().Post("/api/1/envelope/", [&](const httplib::Request& req, httplib::Response& res) {
    // The handler runs on a server thread while the test reads the list from its own, so both
    // sides take the lock.
    std::lock_guard g(lock);
    bodies.push_back(req.body);
    res.status = 200;
  });
  stub.start();
  // The 1 that ends the DSN is the project number, which is why the report arrives under
  // /api/1/envelope/.
  auto r = run("DRAV_SENTRY_SELFTEST=1 DRAV_SENTRY_DSN=http://k@127.0.0.1:" + std::to_string(stub.port()) + "/1");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out.find("opengl"), std::string::npos);  // no window was shown
  auto ev = events();
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev[0]["event"], "startup");
  std::vector<fs::path> notes;
  for (const auto& e : fs::directory_iterator(temp_home_.data_home() / "drav" / "crash")) notes.push_back(e.path());
  ASSERT_EQ(notes.size(), 1u);
  auto note = drav::test::slurp(notes[0]);
  EXPECT_EQ(note.find("sk-test-"), std::string::npos);
  EXPECT_EQ(note.find("@example.com"), std::string::npos);
  std::lock_guard g(lock);
  ASSERT_EQ(bodies.size(), 1u);
  // The body holds an envelope header line, an item header line and then the event. The inner find
  // gives the first line break, the outer one the second, and the event starts right after it.
  auto event = json::Value::parse(bodies[0].substr(bodies[0].find('\n', bodies[0].find('\n') + 1) + 1));
  EXPECT_EQ(event["level"], "fatal");
  EXPECT_EQ(event["tags"]["renderer"], "default");
  EXPECT_EQ(event["tags"]["os"], "linux");
  EXPECT_FALSE(event.contains("user"));
  EXPECT_EQ(event.dump().find("sk-test-"), std::string::npos);
}

}  // namespace
}  // namespace drav::app
