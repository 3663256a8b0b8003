/*
 * Drives http_request_tool against two real loopback servers and compares the text it returns,
 * since results, refusals and failures all come back as one string. The fixture registers its
 * routes before either server starts; the first server answers most requests and the second exists
 * to show whether a redirect was followed. The last test needs no server: it pairs a closed port
 * with a finished background job, because the failure text also draws on the job registry.
 */
#include "agent/relay_client/tools/http_tool.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "agent/relay_client/tools/jobs.h"
#include "support/loopback_server.h"
#include "support/temp_home.h"

namespace {

using namespace drav::relay;
using nlohmann::ordered_json;

// A loopback port with nothing listening: bound, then closed.
class HttpTool : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = server.routes();
    r.Get("/ok", [](const httplib::Request& q, httplib::Response& s) {
      s.set_content("agent=" + q.get_header_value("User-Agent"), "text/plain");
    });
    r.Get("/missing", [](const httplib::Request&, httplib::Response& s) {
      s.status = 404;
      s.set_content("no such page", "text/plain");
    });
    // The three-second delay lies far above the 100 ms limit and well below the 15,000 ms the
    // other tests pass, so a timeout here can only come from the smallest limit.
    r.Get("/slow", [](const httplib::Request&, httplib::Response& s) {
      std::this_thread::sleep_for(std::chrono::seconds(3));
      s.set_content("late", "text/plain");
    });
    // other.url is called when the request arrives, not while the route is registered, so it runs
    // after other.start().
    r.Get("/moved", [this](const httplib::Request&, httplib::Response& s) {
      s.status = 302;
      s.set_header("Location", other.url("/target"));
      s.set_content("", "text/plain");
    });
    r.Get("/exact", [](const httplib::Request&, httplib::Response& s) { s.set_content(std::string(24000, 'a'), "text/plain"); });
    r.Get("/over", [](const httplib::Request&, httplib::Response& s) { s.set_content(std::string(24001, 'a'), "text/plain"); });
    r.Post("/echo", [](const httplib::Request& q, httplib::Response& s) {
      std::string names;
      for (const auto& [k, v] : q.headers)
        if (k.starts_with("X-")) names += k + "=" + v + ";";
      s.set_content(q.method + " " + names + " " + q.body, "text/plain");
    });
    other.routes().Get("/target", [this](const httplib::Request&, httplib::Response& s) {
      ++followed;
      s.set_content("followed", "text/plain");
    });
    server.start();
    other.start();
  }
  drav::test::LoopbackServer server, other;
  // Atomic because the /target handler runs on a server thread while the test body reads the
  // count.
  std::atomic<int> followed{0};
};

TEST_F(HttpTool, StatusLineTypeAndBody) {
  EXPECT_EQ(http_request_tool(server.url("/ok"), "get", nullptr, std::nullopt, 15000),
            "HTTP 200  content-type: text/plain\nagent=Drav/" DRAV_VERSION " (linux) agent-http_request");
  EXPECT_EQ(http_request_tool(server.url("/missing"), "GET", nullptr, std::nullopt, 15000),
            "HTTP 404  content-type: text/plain\nno such page");
}

TEST_F(HttpTool, RedirectIsReportedNotFollowed) {
  const auto text = http_request_tool(server.url("/moved"), "GET", nullptr, std::nullopt, 15000);
  EXPECT_TRUE(text.starts_with("HTTP 302")) << text;
  EXPECT_EQ(followed.load(), 0);
}

// The two routes sit on either side of the limit: 24,000 characters come back whole and unmarked,
// while 24,001 lose one character and gain a line that starts with a UTF-8 ellipsis.
TEST_F(HttpTool, BodyCutAfter24000Characters) {
  EXPECT_EQ(http_request_tool(server.url("/exact"), "GET", nullptr, std::nullopt, 15000),
            "HTTP 200  content-type: text/plain\n" + std::string(24000, 'a'));
  EXPECT_EQ(http_request_tool(server.url("/over"), "GET", nullptr, std::nullopt, 15000),
            "HTTP 200  content-type: text/plain\n" + std::string(24000, 'a') + "\n\xE2\x80\xA6[body truncated at 24KB]");
}

TEST_F(HttpTool, SlowAnswerTimesOutAtTheSmallestLimit) {
  // 0 is raised to 100 ms.
  const auto text = http_request_tool(server.url("/slow"), "GET", nullptr, std::nullopt, 0);
  EXPECT_TRUE(text.starts_with("<http_request timed out: ")) << text;
}

// The lower-case method arrives as POST. X-B is given first but X-A is expected first, and X-Num
// is missing from the echo because its value is the number 5, not a string.
TEST_F(HttpTool, HeadersInKeyOrderOnlyStringsAndTheBody) {
  const ordered_json headers = {{"X-B", "2"}, {"X-Num", 5}, {"X-A", "1"}};
  EXPECT_EQ(http_request_tool(server.url("/echo"), "post", headers, std::string("payload"), 15000),
            "HTTP 200  content-type: text/plain\nPOST X-A=1;X-B=2; payload");
}

TEST_F(HttpTool, BadMethodsAreRefusedAsWritten) {
  EXPECT_EQ(http_request_tool(server.url("/ok"), "GE T", nullptr, std::nullopt, 15000),
            "<http_request refused: bad method 'GE T'>");
  EXPECT_EQ(http_request_tool(server.url("/ok"), "", nullptr, std::nullopt, 15000), "<http_request refused: bad method ''>");
}

TEST(HttpToolConnect, ClosedPortSaysCouldNotConnectAndNamesTheDeadJob) {
  drav::test::TempDir dir;
  auto id = start_background_job("conv", "exit 9", dir.path());
  ASSERT_TRUE(id.has_value());
  // The job has to be over before the request, since the note speaks of jobs that are no longer
  // running.
  ASSERT_TRUE(job_await(*id, 20'000, std::nullopt).value().exited);
  const std::string url = "http://127.0.0.1:" + std::to_string(drav::test::closed_loopback_port()) + "/";
  const auto text = http_request_tool(url, "GET", nullptr, std::nullopt, 15000);
  EXPECT_TRUE(text.starts_with("<http_request could not connect (is the server actually listening?): ")) << text;
  EXPECT_NE(text.find("> NOTE: a background job you started is no longer running"), std::string::npos) << text;
  // The first "exit 9" is the job's exit code, the second its command text.
  EXPECT_NE(text.find("job " + std::to_string(*id) + " (exit 9): exit 9"), std::string::npos);
}

}  // namespace
