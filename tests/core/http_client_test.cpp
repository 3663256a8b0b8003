/*
 * Sends requests to a loopback server and checks which outcomes come back as responses and which
 * as typed errors. The CoreHttp fixture starts one server per test, with routes that echo, stall,
 * redirect or send large bodies; the HTTPS tests start their own server with test certificates.
 * Because requests on one thread share a transfer handle, several tests send in a chosen order to
 * show that options, headers, bodies and cancel flags do not carry over. The last tests swap the
 * curl library for the whole process and must put it back before they check anything.
 */
#include "drav/core/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "support/loopback_server.h"

namespace drav::core {
namespace {

using namespace std::chrono_literals;

// These three settings replace whatever the caller passed in, so a test that needs a shorter limit
// sets it on the request, which takes precedence.
HttpClient local_client(HttpClientOptions o = {}) {
  o.use_env_proxy = false;  // loopback only, whatever the developer's proxy
  o.connect_timeout = 5000ms;
  o.total_timeout = 10000ms;
  return HttpClient(std::move(o));
}

// Registers the routes before the server starts, so the handlers are in place before any request
// arrives. Handlers run on the server's threads while the test body runs on its own, so the flag
// they share is atomic.
class CoreHttp : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& r = server_.routes();
    r.Get("/status/(\\d+)", [](const httplib::Request& req, httplib::Response& res) {
      res.status = std::stoi(req.matches[1]);
      // A 204 response carries no body, so the handler also leaves out the content type; the
      // status test relies on its absence.
      if (res.status != 204) res.set_content("status body", "text/plain");
    });
    r.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
      // The body is needed for the echo, so the method and the test header travel back as response
      // headers.
      res.set_header("X-Method", req.method);
      res.set_header("X-Got", req.get_header_value("X-Test"));
      res.set_content(req.body, "application/octet-stream");
    });
    r.Put("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.method + ":" + req.body, "text/plain");
    });
    r.Delete("/echo", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.method, "text/plain");
    });
    // What one request brought: method, X-Test and body.
    auto seen = [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.method + " " + req.get_header_value("X-Test") + " [" + req.body + "]", "text/plain");
    };
    r.Get("/seen", seen);
    r.Post("/seen", seen);
    r.Put("/seen", seen);
    r.Delete("/seen", seen);
    r.Get("/agent", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(req.get_header_value("User-Agent"), "text/plain");
    });
    r.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(100000, 'b'), "text/plain");
    });
    r.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
      // Ten pieces of 10000 bytes make 100000, the same size as /big but without a Content-Length.
      // One limit can therefore test both a body of announced size and one that must be counted as
      // it arrives.
      res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
        std::string piece(10000, 'c');
        for (int i = 0; i < 10; ++i) sink.write(piece.data(), piece.size());
        sink.done();
        return true;
      });
    });
    r.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      // Five seconds is longer than the 3 s bound of the timeout test but shorter than the
      // client's 10 s limit, so a request that is neither cancelled nor timed out ends with a
      // normal answer.
      auto until = std::chrono::steady_clock::now() + 5s;
      while (!release_ && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
      res.set_content("late", "text/plain");
    });
    // The address is built when a request comes in, by which time the server is running.
    r.Get("/redirect", [this](const httplib::Request&, httplib::Response& res) {
      res.set_redirect(server_.url("/status/200"));
    });
    r.Get("/redirect-ftp", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("ftp://127.0.0.1:1/file");
    });
    r.Get("/redirect-file", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("file:///etc/hostname");
    });
    // Redirects to itself, so the client can only stop by its own redirect limit.
    r.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
    server_.start();
  }
  void TearDown() override {
    // Must come before stop(): a /slow handler still waiting would otherwise hold its thread for
    // up to five seconds.
    release_ = true;
    server_.stop();
  }

  test::LoopbackServer server_;
  std::atomic<bool> release_{false};
};

TEST_F(CoreHttp, StatusesComeBackAsResponses) {
  auto client = local_client();
  // Error statuses such as 404 and 503 are still responses: the result holds a value, and the
  // caller has to look at the status.
  for (int status : {200, 201, 204, 404, 500, 503}) {
    auto r = client.get(server_.url("/status/" + std::to_string(status)));
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->status, status);
    if (status != 204) {
      EXPECT_EQ(r->body, "status body");
    }
    EXPECT_EQ(r->header("content-type").value_or("none"), status == 204 ? "none" : "text/plain");
  }
}

TEST_F(CoreHttp, MethodsBodiesAndHeaders) {
  auto client = local_client();
  std::string payload(300000, 'p');  // large enough that curl would ask "Expect: 100-continue"
  auto r = client.post(server_.url("/echo"), payload,
                       {{"X-Test", "yes"}, {"Content-Type", "application/octet-stream"}});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(r->body.size(), payload.size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print two bodies of 300000 bytes; the
  // size check above reports the lengths.
  EXPECT_TRUE(r->body == payload);
  EXPECT_EQ(r->header("X-Method").value_or(""), "POST");
  // The server set this header as "X-Got", so the lookup must ignore case.
  EXPECT_EQ(r->header("x-got").value_or(""), "yes");

  HttpRequest put;
  put.method = "PUT";
  put.url = server_.url("/echo");
  put.body = "data";
  EXPECT_EQ(client.send(put)->body, "PUT:data");
  HttpRequest del;
  // The lower-case method must reach the server as DELETE; the route answers with the method it
  // saw.
  del.method = "delete";
  del.url = server_.url("/echo");
  EXPECT_EQ(client.send(del)->body, "DELETE");
}

// A thread that gives its share of the stack back can still send: the next send makes a new
// handle and sets it up from the client's options again.
TEST_F(CoreHttp, AThreadThatReleasedItsHandleSendsAgainWithItsOptions) {
  HttpClientOptions o;
  o.user_agent = "drav-test/1";
  auto client = local_client(o);
  std::vector<std::string> agents;
  std::thread worker([&] {
    // The second round is the one that matters: the handle was released at the end of the first,
    // so the user agent has to be set up afresh.
    for (int i = 0; i < 2; ++i) {
      auto r = client.get(server_.url("/agent"));
      agents.push_back(r ? r->body : "error: " + r.error().message);
      release_thread_http();
    }
  });
  worker.join();
  // Only the worker writes to the list, and join() comes before this read, so no lock is needed.
  EXPECT_EQ(agents, (std::vector<std::string>{"drav-test/1", "drav-test/1"}));
}

TEST_F(CoreHttp, HeaderWithLineBreakIsRefused) {
  // The line break would end X-Test and turn the rest of the value into a header of its own, so
  // the request is refused as invalid.
  auto r = local_client().get(server_.url("/status/200"), {{"X-Test", "a\r\nX-Injected: 1"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpErrorKind::InvalidRequest);
}

TEST_F(CoreHttp, SlowAnswerPastTheLimitTimesOut) {
  HttpClientOptions o;
  auto client = local_client(o);
  HttpRequest req;
  req.url = server_.url("/slow");
  // The limit on the request wins over the client's 10 s.
  req.total_timeout = 200ms;
  auto start = std::chrono::steady_clock::now();
  auto r = client.send(req);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpErrorKind::Timeout);
  // The route holds its answer for 5 s, so finishing under 3 s shows that the client gave up by
  // itself and did not wait for the server.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST_F(CoreHttp, CancelFlagStopsATransfer) {
  std::atomic<bool> cancel{false};
  HttpRequest req;
  req.url = server_.url("/slow");
  // The request holds only a pointer, so the flag has to outlive the send.
  req.cancel = &cancel;
  std::thread canceller([&] {
    std::this_thread::sleep_for(50ms);
    cancel = true;
  });
  auto r = local_client().send(req);
  // Joined before the checks because a failing ASSERT returns from the test, and destroying a
  // thread that is still joinable terminates the program.
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpErrorKind::Aborted);
}

TEST(CoreHttpNoServer, ClosedPortIsAConnectError) {
  auto r = local_client().get("http://127.0.0.1:" + std::to_string(test::closed_loopback_port()) + "/");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpErrorKind::Connect);
  EXPECT_FALSE(r.error().message.empty());
}

TEST_F(CoreHttp, DisallowedSchemesAreRefusedAlsoOnRedirect) {
  auto client = local_client();
  struct Case {
    std::string url;
    HttpErrorKind kind;
  };
  // The first three fail on the URL as given. The last three start at an allowed http address and
  // fail on where the redirects lead, so the scheme rule also has to hold for each new target.
  for (const auto& c : std::vector<Case>{
           {"ftp://127.0.0.1/x", HttpErrorKind::SchemeNotAllowed},
           {"file:///etc/hostname", HttpErrorKind::SchemeNotAllowed},
           {"127.0.0.1/no-scheme", HttpErrorKind::InvalidUrl},
           {server_.url("/redirect-ftp"), HttpErrorKind::SchemeNotAllowed},
           {server_.url("/redirect-file"), HttpErrorKind::SchemeNotAllowed},
           {server_.url("/loop"), HttpErrorKind::TooManyRedirects},
       }) {
    auto r = client.get(c.url);
    ASSERT_FALSE(r) << c.url;
    EXPECT_EQ(r.error().kind, c.kind) << c.url << ": " << r.error().message;
  }
  HttpClientOptions https_only;
  // The list replaces the default schemes and does not add to them, so the plain http address of
  // this server is refused.
  https_only.allowed_schemes = {"HTTPS"};
  auto r = local_client(https_only).get(server_.url("/status/200"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpErrorKind::SchemeNotAllowed);
}

TEST_F(CoreHttp, RedirectsAreFollowedOrNot) {
  auto client = local_client();
  auto r = client.get(server_.url("/redirect"));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  // The response carries the address that finally answered, not the one asked for.
  EXPECT_EQ(r->url, server_.url("/status/200"));
  HttpRequest req;
  req.url = server_.url("/redirect");
  req.follow_redirects = false;
  // With following turned off, the redirect itself is a successful result, and its target is left
  // in the Location header.
  r = client.send(req);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 302);
  EXPECT_EQ(r->header("Location").value_or(""), server_.url("/status/200"));
}

TEST_F(CoreHttp, BodyCapRefusesLargerBodies) {
  auto client = local_client();
  for (const char* path : {"/big", "/chunked"}) {
    HttpRequest req;
    req.url = server_.url(path);
    req.max_body_bytes = 100000;
    auto ok = client.send(req);
    ASSERT_TRUE(ok) << path;
    EXPECT_EQ(ok->body.size(), 100000u);
    // The cap is inclusive: 100000 bytes pass a limit of 100000, and one less is refused. For
    // /chunked the excess shows only while the body is arriving.
    req.max_body_bytes = 99999;
    auto r = client.send(req);
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error().kind, HttpErrorKind::BodyTooLarge) << path;
  }
}

TEST_F(CoreHttp, StreamedBodyArrivesInPiecesAndCanStop) {
  auto client = local_client();
  std::size_t total = 0;
  HttpRequest req;
  req.url = server_.url("/chunked");
  // Returning true asks for more. Pieces go to the callback in place of the response, so the body
  // stays empty at the end.
  req.on_body = [&](std::string_view piece) {
    total += piece.size();
    return true;
  };
  auto r = client.send(req);
  ASSERT_TRUE(r);
  EXPECT_EQ(total, 100000u);
  EXPECT_TRUE(r->body.empty());
  // Returning false ends the transfer with the same error kind as the cancel flag.
  req.on_body = [](std::string_view) { return false; };
  r = client.send(req);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpErrorKind::Aborted);
}

TEST_F(CoreHttp, OneClientServesManyThreadsAtOnce) {
  auto local = local_client();
  std::atomic<int> ok{0};
  std::vector<std::thread> ts;
  for (int t = 0; t < 8; ++t)
    ts.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        auto r = local.post(server_.url("/echo"), std::to_string(i));
        // Counts a reply only if it echoes the number this loop just sent, so a failed send or a
        // body from a different iteration lowers the total below 8 * 25 = 200.
        if (r && r->status == 200 && r->body == std::to_string(i)) ++ok;
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(ok, 200);
}

// One thread's requests share a transfer handle: nothing of one may reach the next.
TEST_F(CoreHttp, RequestsOnOneThreadLeaveNothingToTheNext) {
  auto client = local_client();
  // Sets no cancel flag, limit or callback, so each request depends on the client's defaults for
  // those.
  auto request = [&](std::string method, std::string body, HttpHeaders headers) {
    HttpRequest r;
    r.method = std::move(method);
    r.url = server_.url("/seen");
    r.body = std::move(body);
    r.headers = std::move(headers);
    return r;
  };
  struct Case {
    HttpRequest req;
    std::string body;
  };
  // The order is the test. The GET after the POST would show a header or body left behind, and the
  // GET after HEAD would come back empty if "no body" stuck to the handle. The two spaces in "GET
  // []" surround an empty X-Test value.
  const std::vector<Case> cases = {
      {request("POST", "a", {{"X-Test", "one"}}), "POST one [a]"},
      {request("GET", "", {}), "GET  []"},
      {request("PUT", "b", {}), "PUT  [b]"},
      {request("HEAD", "", {{"X-Test", "two"}}), ""},
      {request("GET", "", {}), "GET  []"},
      {request("POST", "c", {}), "POST  [c]"},
      {request("DELETE", "", {}), "DELETE  []"},
  };
  for (const auto& c : cases) {
    auto r = client.send(c.req);
    ASSERT_TRUE(r) << c.req.method << ": " << r.error().message;
    EXPECT_EQ(r->status, 200) << c.req.method;
    EXPECT_EQ(r->body, c.body) << c.req.method;
  }

  // The flag is set before the send, so the request has to end as aborted however fast the server
  // is.
  std::atomic<bool> stop{true};
  HttpRequest cancelled = request("GET", "", {});
  cancelled.cancel = &stop;
  auto r = client.send(cancelled);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpErrorKind::Aborted);
  // The flag is still true here, so this request would abort as well if the handle had kept the
  // pointer.
  EXPECT_EQ(client.get(server_.url("/seen"))->body, "GET  []");

  HttpRequest followed;
  followed.url = server_.url("/redirect");
  followed.follow_redirects = true;
  EXPECT_EQ(client.send(followed)->status, 200);
  // Follows a request that did follow redirects, so the setting must be turned off again, not only
  // turned on.
  followed.follow_redirects = false;
  EXPECT_EQ(client.send(followed)->status, 302);
}

// Clients with their own options take turns on one thread.
TEST_F(CoreHttp, ClientsTakingTurnsKeepTheirOwnOptions) {
  HttpClientOptions a;
  a.user_agent = "agent-a";
  HttpClientOptions b;
  b.user_agent = "agent-b";
  b.follow_redirects = false;
  auto first = local_client(a);
  auto second = local_client(b);
  // The second round matters for the first client: the handle last served the other one, whose
  // agent differs and which does not follow redirects.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(first.get(server_.url("/agent"))->body, "agent-a");
    EXPECT_EQ(second.get(server_.url("/agent"))->body, "agent-b");
    EXPECT_EQ(first.get(server_.url("/redirect"))->status, 200);
    EXPECT_EQ(second.get(server_.url("/redirect"))->status, 302);
  }
}

// A request sent from inside another's body callback, on the same thread.
TEST_F(CoreHttp, SendFromInsideABodyCallback) {
  auto client = local_client();
  std::string inner;
  HttpRequest outer;
  outer.url = server_.url("/big");
  std::size_t got = 0;
  outer.on_body = [&](std::string_view piece) {
    // Runs while the outer transfer is still in progress on this thread, so the inner request
    // cannot reuse the state of the busy one. The check for an empty string limits it to the first
    // piece.
    if (inner.empty()) inner = client.post(server_.url("/seen"), "x", {{"X-Test", "in"}})->body;
    got += piece.size();
    return true;
  };
  auto r = client.send(outer);
  ASSERT_TRUE(r) << r.error().message;
  // All bytes of the outer body still arrive, so the nested request did not disturb it.
  EXPECT_EQ(got, 100000u);
  EXPECT_EQ(inner, "POST in [x]");
  // Neither the inner header and body nor the outer callback may reach the next plain request.
  EXPECT_EQ(client.get(server_.url("/seen"))->body, "GET  []");
}

TEST(CoreHttps, TrustedTestCaIsAccepted) {
  const auto& certs = test::test_certificates();
  test::LoopbackServer server(certs.server_cert, certs.server_key);
  server.routes().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("secure", "text/plain");
  });
  server.start();
  HttpClientOptions o;
  // This CA file is the only difference from the second client below, so it alone decides whether
  // the server is accepted.
  o.ca_file = certs.ca_cert;
  auto r = local_client(o).get(server.url("/"));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->body, "secure");
  // Without the test CA the same server is not trusted.
  auto untrusted = local_client().get(server.url("/"));
  ASSERT_FALSE(untrusted);
  EXPECT_EQ(untrusted.error().kind, HttpErrorKind::Tls);
}

TEST(CoreHttps, CertificateForAnotherHostIsRefused) {
  const auto& certs = test::test_certificates();
  test::LoopbackServer server(certs.wrong_host_cert, certs.wrong_host_key);
  server.routes().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("should not be read", "text/plain");
  });
  server.start();
  HttpClientOptions o;
  // The client trusts the same CA file as in the test above, so what differs here is the
  // certificate the server presents.
  o.ca_file = certs.ca_cert;
  auto r = local_client(o).get(server.url("/"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpErrorKind::Tls) << r.error().message;
}

// libcurl is opened on the first send; a library that does not serve is reported, not a crash.
TEST(CoreHttpLibrary, OnlyALibraryWithCurlsCallsServes) {
  struct Case {
    const char* soname;
    std::string says;  // empty: it serves
  };
  // The three cases are a library that works, one that cannot be opened, and one that opens but
  // lacks the curl functions.
  const Case cases[] = {
      {"libcurl.so.4", ""},
      {"libcurl-absent.so.4", "cannot open shared object file"},
      {"libz.so.1", "libz.so.1 has no curl_global_init"},
  };
  for (const Case& c : cases) {
    const std::string problem = testing::curl_library_problem(c.soname);
    if (c.says.empty()) {
      EXPECT_EQ(problem, "") << c.soname;
    } else {
      // Looks for a part of the text only, since the loader may put more around it.
      EXPECT_NE(problem.find(c.says), std::string::npos) << c.soname << ": " << problem;
    }
  }
}

TEST(CoreHttpLibrary, ASendWithoutLibcurlIsATransportErrorWithTheLoadersReason) {
  const std::string url = "http://127.0.0.1:" + std::to_string(test::closed_loopback_port()) + "/";
  testing::use_curl_library("libcurl-absent.so.4");
  auto r = local_client().get(url);
  // Put back before the first ASSERT: a failure there returns from the test and would leave later
  // ones with a library that does not load.
  testing::use_curl_library("libcurl.so.4");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, HttpErrorKind::Transport);
  EXPECT_NE(r.error().message.find("could not load libcurl: "), std::string::npos) << r.error().message;
  EXPECT_NE(r.error().message.find("libcurl-absent.so.4"), std::string::npos) << r.error().message;
  // With the library back the same send reaches the network.
  auto again = local_client().get(url);
  ASSERT_FALSE(again);
  // Nothing listens on the port, so a connect error is the good outcome: the library was loaded
  // and tried the network.
  EXPECT_EQ(again.error().kind, HttpErrorKind::Connect) << again.error().message;
}

TEST(CoreHttpNames, ErrorKindsAndSchemes) {
  EXPECT_EQ(http_error_kind_name(HttpErrorKind::Timeout), "timeout");
  EXPECT_EQ(http_error_kind_name(HttpErrorKind::SchemeNotAllowed), "scheme_not_allowed");
  EXPECT_EQ(url_scheme("HTTPS://x"), "https");
  // Whatever precedes the first colon counts as a scheme if it is well formed, so a drive letter
  // does too. A scheme cannot start with a digit, which is why "1http" gives an empty string.
  EXPECT_EQ(url_scheme("c:\\x"), "c");
  EXPECT_EQ(url_scheme("no scheme"), "");
  EXPECT_EQ(url_scheme("1http://x"), "");
}

}  // namespace
}  // namespace drav::core
