/*
 * Checks the headless browser tools at three levels. The text tests need no browser: they cover
 * the HTML to text conversion, the checks of addresses and paths, the search for the executable
 * and its arguments. The HeadlessBrowser tests start chromium through a wrapper script against a
 * loopback server whose pages the fixture defines, and compare the returned text or the PNG
 * written. The last ones go through the tool dispatcher, where argument reading, approvals and
 * events come in. Profile folders and processes carry this process's id in their names, which is
 * how the hanging-page test finds leftovers.
 */
#include "agent/relay_client/tools/browser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "media_turn.h"
#include "support/file_bytes.h"
#include "support/image_fixtures.h"
#include "support/loopback_server.h"
#include "support/test_dirs.h"

namespace drav::relay {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder for one test, removed with its contents at the end of the scope. The process id
// separates test programs that run at once, and the counter separates folders within one program.
struct TempFolder {
  TempFolder() {
    path = fs::temp_directory_path() / ("drav-browser-test-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(counter()++));
    fs::create_directories(path);
  }
  ~TempFolder() { fs::remove_all(path); }
  static int& counter() {
    static int n = 0;
    return n;
  }
  fs::path path;
};

TEST(HeadlessBrowserText, HtmlToTextRows) {
  // Some rows fix odd results on purpose. "&amp;lt;" is decoded twice, first to "&lt;" and then to
  // "<". A bare "<" opens a tag, so "before a < b" loses all that follows it. "<scripts>" is
  // hidden because its name begins with "script". An entity outside the known ones, such as
  // &copy;, stays as written, and a script that does not close hides the rest.
  const std::pair<std::string, std::string> rows[] = {
      {"<p>a</p><p>b &amp; c</p>", "a\nb & c"},
      {"x&amp;lt;y", "x<y"},
      {"<html><head><title>T</title></head><body></body></html>", ""},
      {"<header>Site</header><main>Body</main>", "Body"},
      {"before a < b", "before a"},
      {"<SCRIPT>var x = '<p>';</SCRIPT>after", "after"},
      {"<script>never closed", ""},
      {"<scripts>hidden</script>shown", "shown"},
      {"<div>one</div>\r\n<div>  two \t  three </div>", "one\ntwo three"},
      {"&nbsp;&quot;q&quot;&#39;&gt;&copy;", "\"q\"'>&copy;"},
      {"<pre>code</pre><path d='x'>y", "code\ny"},
      {"a\xC2\xA0\xC2\xA0" "b\xE2\x80\x83" "c", "a b c"},
      {"<li>one<li>two<br>three", "one\ntwo\nthree"},
      {"<style>p{}</style><svg><p>no</p></svg><noscript>n</noscript>ok", "ok"},
      {"unclosed <tag", "unclosed"},
  };
  for (const auto& [html, text] : rows) EXPECT_EQ(html_to_text(html), text) << html;
}

TEST(HeadlessBrowserText, UrlCheck) {
  EXPECT_EQ(check_browser_url("HTTP://example").error().message, "<browser: url must start with http:// or https://>");
  EXPECT_FALSE(check_browser_url(" ftp://x"));
  EXPECT_EQ(check_browser_url("  https://x.test/a  ").value(), "https://x.test/a");
  EXPECT_EQ(check_browser_url("http://127.0.0.1:1/").value(), "http://127.0.0.1:1/");
}

TEST(HeadlessBrowserText, ScreenshotPaths) {
  TempFolder t;
  const fs::path wf = t.path;
  // With the flag set, a bare file name goes to .drav/shots, and without it to the folder itself.
  // A path that names a folder, relative or absolute, is taken as given.
  EXPECT_EQ(check_screenshot_path("shot.png", wf, true).value(), wf / ".drav" / "shots" / "shot.png");
  EXPECT_EQ(check_screenshot_path("shot.png", wf, false).value(), wf / "shot.png");
  // The path is trimmed and "a/.." cancels out, leaving sub/OUT.PNG. The extension is compared
  // without regard to case, and the name keeps its capitals.
  EXPECT_EQ(check_screenshot_path(" sub/./a/../OUT.PNG ", wf, true).value(), wf / "sub" / "OUT.PNG");
  EXPECT_EQ(check_screenshot_path((wf / "x.png").string(), wf, true).value(), wf / "x.png");
  EXPECT_EQ(check_screenshot_path("", wf, true).error().message, "<browser_screenshot: no path given>");
  EXPECT_EQ(check_screenshot_path("../x.png", wf, true).error().message,
            "<browser_screenshot: refused \u2014 " + (wf.parent_path() / "x.png").string() +
                " is outside the working directory. Write the PNG somewhere under " + wf.string() + ".>");
  EXPECT_EQ(check_screenshot_path("out/page.jpg", wf, true).error().message,
            "<browser_screenshot: refused \u2014 " + (wf / "out" / "page.jpg").string() +
                " is not a .png. A screenshot would overwrite it with image bytes.>");
  // A sibling whose name begins with the folder's name is outside.
  EXPECT_FALSE(check_screenshot_path(wf.string() + "-other/x.png", wf, true));
}

TEST(HeadlessBrowserText, ExecutableResolution) {
  TempFolder t;
  const fs::path bin = t.path / "bin";
  fs::create_directories(bin);
  const fs::path real = bin / "real-browser";
  std::ofstream(real) << "#!/bin/sh\n";
  fs::permissions(real, fs::perms::owner_all);
  fs::create_symlink(real, bin / "linked-browser");
  std::ofstream(bin / "plain") << "x";
  fs::permissions(bin / "plain", fs::perms::owner_read | fs::perms::owner_write);

  EXPECT_EQ(resolve_executable_path(real.string()), real);
  // The link's own path is returned, not its target's. A folder is refused although its execute
  // bit is set.
  EXPECT_EQ(resolve_executable_path((bin / "linked-browser").string()), bin / "linked-browser");
  EXPECT_FALSE(resolve_executable_path(bin.string()));
  EXPECT_FALSE(resolve_executable_path((bin / "missing").string()));

  const char* old_path = std::getenv("PATH");
  // The values are copied because setenv may invalidate the pointers that getenv returned.
  const std::string saved = old_path ? old_path : "";
  const char* old_home = std::getenv("HOME");
  const std::string saved_home = old_home ? old_home : "";
  ::setenv("PATH", ("/nonexistent::" + bin.string()).c_str(), 1);
  ::setenv("HOME", t.path.c_str(), 1);
  // The search passes over the missing folder and the empty entry between the two colons before it
  // reaches bin. The file "plain" lies in the same folder but has no execute permission, so it is
  // not found.
  EXPECT_EQ(resolve_executable_path("linked-browser"), bin / "linked-browser");
  EXPECT_FALSE(resolve_executable_path("plain"));
  EXPECT_FALSE(resolve_executable_path("nowhere"));
  EXPECT_EQ(resolve_executable_path("~/bin/real-browser"), real);
  ::unsetenv("PATH");
  // Without PATH a bare name cannot be resolved, and no default folders are tried for it.
  EXPECT_FALSE(resolve_executable_path("linked-browser"));
  ::setenv("PATH", saved.c_str(), 1);
  ::setenv("HOME", saved_home.c_str(), 1);
}

TEST(HeadlessBrowserText, ArgumentsAndProfile) {
  const fs::path profile = make_profile_dir();
  EXPECT_TRUE(fs::is_directory(profile));
  EXPECT_EQ(profile.parent_path(), fs::temp_directory_path());
  // profile_left and browsers_left search for this same prefix, so a change to it has to be made
  // there too, or they would find nothing and pass.
  EXPECT_TRUE(profile.filename().string().starts_with("drav-browser-" + std::to_string(::getpid()) + "-"));
  fs::remove_all(profile);
  std::vector<std::string> want = {"--headless=new", "--disable-gpu", "--enable-unsafe-swiftshader"};
  // Chromium refuses to start as root with its sandbox on, so the switch is expected for root
  // alone. The vectors are compared in order, which is why it is added at this point.
  if (::geteuid() == 0) want.push_back("--no-sandbox");
  for (const char* a : {"--no-first-run", "--no-default-browser-check", "--disable-extensions", "--user-data-dir=/p"})
    want.push_back(a);
  EXPECT_EQ(headless_browser_args("/p"), want);
}

TEST(HeadlessBrowserText, OneColourCheck) {
  TempFolder t;
  test::write_solid_png(t.path / "one.png", 1, 1, 0x12, 0xAB, 0xFF);
  // The colour is written as six lower-case hex digits: 0x12, 0xAB, 0xFF gives #12abff. A picture
  // of several colours and a file that is no picture both give an empty warning.
  EXPECT_NE(one_colour_warning(t.path / "one.png").find("(#12abff)"), std::string::npos);
  test::write_png(t.path / "many.png", 30, 20, 3);
  EXPECT_EQ(one_colour_warning(t.path / "many.png"), "");
  std::ofstream(t.path / "junk.png") << "junk";
  EXPECT_EQ(one_colour_warning(t.path / "junk.png"), "");
}

// The real browser: Debian's chromium through the wrapper that keeps it on the loopback.
class HeadlessBrowser : public ::testing::Test {
 protected:
  // Runs once, before the first test of this fixture, and sets DRAV_BROWSER before the search. A
  // missing chromium fails the tests with a hint instead of skipping them.
  static void SetUpTestSuite() {
    const std::string wrapper = std::string(test::source_dir()) + "/tests/support/chromium-wrapper";
    ::setenv("DRAV_BROWSER", wrapper.c_str(), 1);
    ASSERT_TRUE(find_browser_executable()) << "chromium (scripts/install-deps) and " << wrapper << " are needed";
    ASSERT_EQ(*find_browser_executable(), fs::path(wrapper));
  }
  void SetUp() override {
    auto& r = server_.routes();
    r.Get("/text", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><head><title>T</title><style>p{color:red}</style></head><body><header>Site</header>"
                      "<main><p>a</p><p>b &amp; c</p></main><script>document.title='x'</script></body></html>",
                      "text/html");
    });
    r.Get("/colour", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body style='margin:0;background:#fff'><div style='width:200px;height:100px;"
                      "background:#c03'></div><p>hello</p></body></html>",
                      "text/html");
    });
    r.Get("/black", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><body style='margin:0;background:#000'></body></html>", "text/html");
    });
    // Serves a paragraph of as many letters as the address asks for, so a test can sit exactly on
    // the limit for page text.
    r.Get(R"(/chars/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content("<html><body><p>" + std::string(std::stoul(req.matches[1]), 'x') + "</p></body></html>",
                      "text/html");
    });
    // Holds its answer until TearDown sets the flag, so the browser is still loading when the
    // tool's limit runs out.
    r.Get("/hang", [this](const httplib::Request&, httplib::Response& res) {
      while (!released_.load()) std::this_thread::sleep_for(20ms);
      res.set_content("late", "text/plain");
    });
    server_.start();
  }
  void TearDown() override {
    // The flag has to be set before the server stops, or the handler of /hang would go on sleeping
    // and keep its thread busy.
    released_ = true;
    server_.stop();
  }
  test::LoopbackServer server_;
  // Atomic because the server's threads read it while the test's thread sets it.
  std::atomic<bool> released_{false};
};

TEST_F(HeadlessBrowser, PageText) {
  EXPECT_EQ(browser_tool(server_.url("/text")), "a\nb & c");
  // Addresses other than http and https are refused, so a page tool cannot be used to read local
  // files.
  EXPECT_EQ(browser_tool("file:///etc/passwd"), "<browser: url must start with http:// or https://>");
}

TEST_F(HeadlessBrowser, PageTextIsCutAt24000Characters) {
  EXPECT_EQ(browser_tool(server_.url("/chars/24000")), std::string(24'000, 'x'));
  // Exactly 24,000 characters pass unchanged. One more brings the cut to 24,000 and the note,
  // which is added on top of the limit and not counted in it.
  EXPECT_EQ(browser_tool(server_.url("/chars/24001")), std::string(24'000, 'x') + "\n\u2026[truncated at 24KB]");
}

TEST_F(HeadlessBrowser, Screenshot) {
  TempFolder t;
  // The folder "deep" does not exist yet, so the tool has to create it before the picture can be
  // written.
  const fs::path shot = t.path / "deep" / "page.png";
  const std::string text = browser_screenshot_tool(server_.url("/colour"), shot, 1280, 800);
  ASSERT_TRUE(fs::exists(shot)) << text;
  EXPECT_EQ(text, "wrote " + shot.string() + " (" + std::to_string(fs::file_size(shot)) +
                      " bytes, 1280x800). Use view_image to look at it.");
  const auto size = test::picture_size_of(test::read_file_bytes(shot));
  EXPECT_EQ(size.width, 1280);
  EXPECT_EQ(size.height, 800);
}

TEST_F(HeadlessBrowser, BlackPageIsFlagged) {
  TempFolder t;
  const fs::path shot = t.path / "black.png";
  const std::string text = browser_screenshot_tool(server_.url("/black"), shot, 1280, 800);
  EXPECT_TRUE(text.starts_with("wrote " + shot.string() + " (")) << text;
  // A page in one colour is still written and reported as such. The warning stands between the
  // size and the hint to look at the picture.
  EXPECT_NE(text.find("1280x800). \u26A0 EVERY PIXEL IS THE SAME COLOUR (#000000) \u2014 nothing rendered."),
            std::string::npos)
      << text;
  EXPECT_TRUE(text.ends_with(" Use view_image to look at it.")) << text;
}

TEST_F(HeadlessBrowser, ScreenshotSizeIsClamped) {
  TempFolder t;
  const std::string text = browser_screenshot_tool(server_.url("/black"), t.path / "tall.png", 0, 10'000);
  // A width of 0 is raised to 1 and a height of 10,000 is lowered to 8,192, and the text reports
  // the sizes used rather than those asked for.
  EXPECT_NE(text.find(" bytes, 1x8192)."), std::string::npos) << text;
}

bool profile_left() {
  // The dash after the process id matters: without it, process 12 would also match the folders of
  // process 123.
  const std::string prefix = "drav-browser-" + std::to_string(::getpid()) + "-";
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
    if (e.path().filename().string().starts_with(prefix)) return true;
  return false;
}

// Processes whose command line names a profile folder of this test process.
int browsers_left() {
  // The needle turns up in a command line through the --user-data-dir argument. Arguments in /proc
  // are separated by NUL bytes, which a string search passes over.
  const std::string needle = "drav-browser-" + std::to_string(::getpid()) + "-";
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc")) {
    // slurp reads a process that ends meanwhile as empty; an ifstream iterator throws.
    if (drav::test::slurp(e.path() / "cmdline").find(needle) != std::string::npos) ++n;
  }
  return n;
}

// The tool's limit is 30 s; a shorter one stands in for it, long enough for the browser to be
// loading the page with its helpers started.
TEST_F(HeadlessBrowser, HangingPageEndsAfterThirtySeconds) {
  // The real limit is checked as a constant, since the run below passes its own limit of 3
  // seconds.
  EXPECT_EQ(kBrowserRunLimit, 30s);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(browser_tool(server_.url("/hang"), 3s), "<browser: page did not finish loading within 3s>");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 3s);
  // Allows 10 seconds beyond the limit for killing the browser and clearing up on a slow machine.
  EXPECT_LT(took, 13s);
  // The profile folder has to be gone by the time the tool returns, while the processes get some
  // more time below.
  EXPECT_FALSE(profile_left());
  // Killed processes may take a moment to leave /proc on a loaded machine.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (browsers_left() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(browsers_left(), 0);
}

TEST_F(HeadlessBrowser, ScreenshotWidthThroughTheDispatcher) {
  TempFolder t;
  for (bool tools : {true, false}) {
    SCOPED_TRACE(tools ? "tools on" : "tools off");
    test_media::MediaTurn turn(test_media::media_ctx(t.path, tools));
    const ToolResult r =
        turn.run("browser_screenshot", {{"url", server_.url("/colour")}, {"path", "w.png"}, {"width", "390px"}});
    EXPECT_EQ(r.outcome, ToolOutcome::Ok);
    // With the tools on, the text "390px" is read as a width of 390 and the height keeps its
    // default of 800. With them off the width has no effect and the picture is 1280x800.
    EXPECT_NE(r.content.find(tools ? "390x800" : "1280x800"), std::string::npos) << r.content;
    ASSERT_TRUE(r.shot);
    EXPECT_EQ(r.shot->media_type, "image/png");
    // The bare name follows the same rule as in check_screenshot_path, with the tools setting as
    // its flag.
    const fs::path where = tools ? t.path / ".drav" / "shots" / "w.png" : t.path / "w.png";
    EXPECT_TRUE(fs::exists(where));
    const auto seen = turn.events();
    // A loopback page is opened without asking and becomes the preview.
    const auto names = test_media::seen_names(seen);
    EXPECT_EQ(std::count(names.begin(), names.end(), "ApprovalAsked"), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), "PreviewPage"), 1);
  }
}

TEST_F(HeadlessBrowser, NavigateNotesUnreadArguments) {
  TempFolder t;
  test_media::MediaTurn turn(test_media::media_ctx(t.path, true));
  // This tool has no use for a width. It still opens the page and adds a note after the text, so
  // the model learns that the argument had no effect and which tool to call.
  const ToolResult r = turn.run("browser_navigate", {{"url", server_.url("/text")}, {"width", 390}});
  EXPECT_EQ(r.outcome, ToolOutcome::Ok);
  EXPECT_NE(r.content.find("a\nb & c\n(note: the argument width is not read by this tool \u2014 Open page has no "
                           "viewport; for a phone-sized capture call browser_screenshot with width and height, then "
                           "view_image it)"),
            std::string::npos)
      << r.content;
}

TEST_F(HeadlessBrowser, RemotePageAsksFirst) {
  TempFolder t;
  test_media::MediaTurn turn(test_media::media_ctx(t.path), {{ApprovalReply::Deny, {}, {}}});
  // The .invalid ending is reserved and does not resolve, so the test could reach no real site
  // even if the denial failed to stop the browser.
  const ToolResult r = turn.run("browser_snapshot", {{"url", "https://example.invalid/"}});
  EXPECT_EQ(r.outcome, ToolOutcome::Denied);
  EXPECT_EQ(r.content, "<the user denied this request>");
  const auto seen = turn.events();
  ASSERT_FALSE(seen.empty());
  // The question is the first event, so nothing was reported as opened before the user was asked.
  EXPECT_EQ(seen.front().name, "ApprovalAsked");
  EXPECT_EQ(seen.front().detail, "open https://example.invalid/ in a browser");
}

}  // namespace
}  // namespace drav::relay
