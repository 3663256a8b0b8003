/*
 * Tests the turn channel, a WebSocket connection to the relay, from address building and the
 * handshake to the ways it can end. Scripts written as JSON tell a fake relay what to send, expect
 * or break on each connection, while the test reads ch.inbound, writes ch.outbound and finally
 * calls close_and_join for the statistics. Those statistics name the reason for the end, which the
 * inbound items alone do not always reveal. Where the relay's log is checked, it is read after the
 * relay has been stopped.
 */
#include "agent/relay_client/channel/turn_channel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "support/fake_relay.h"
#include "support/temp_home.h"
#include "support/loopback_server.h"

namespace {

using namespace drav;
using namespace drav::relay;
using drav::test::FakeRelay;
using drav::test::FakeRelayOptions;
using namespace std::chrono_literals;

// Both arguments are pasted in as JSON text, so they must be well formed on their own.
std::string one_connection(const std::string& upgrade, const std::string& steps) {
  return R"({"connections":[{"upgrade":)" + upgrade + R"(,"steps":)" + steps + "}]}";
}

FakeRelayOptions plain(std::string scenario) {
  FakeRelayOptions o;
  o.scenario_json = std::move(scenario);
  return o;
}

FakeRelayOptions secure(std::string scenario, const std::filesystem::path& cert, const std::filesystem::path& key) {
  FakeRelayOptions o = plain(std::move(scenario));
  o.tls = true;
  o.cert = cert;
  o.key = key;
  return o;
}

// Sets only the connect limit, to five seconds; the other limits keep their defaults unless a test
// changes them.
ChannelTimeouts quick() {
  ChannelTimeouts t;
  t.connect_ms = 5000;
  return t;
}

// Collects inbound items until the channel ends or the wait runs out.
std::vector<std::string> drain(TurnChannel& ch, std::chrono::milliseconds within = 10s) {
  std::vector<std::string> out;
  // One deadline covers the whole collection, so a relay that keeps sending cannot extend the wait
  // with each item.
  const auto deadline = std::chrono::steady_clock::now() + within;
  for (;;) {
    auto item = ch.inbound.recv_deadline(deadline);
    if (!item) break;
    if (auto* f = std::get_if<ServerFrame>(&*item)) out.push_back(std::string(frame_kind_name(f->kind())));
    else if (std::holds_alternative<inbound::Unreadable>(*item)) out.push_back("Unreadable");
    else if (std::holds_alternative<inbound::Closed>(*item)) out.push_back("Closed");
    else out.push_back("RelayDead");
    // Closed and RelayDead are final items. Stopping here avoids another wait for a channel that
    // has ended.
    if (out.back() == "Closed" || out.back() == "RelayDead") break;
  }
  return out;
}

bool log_has(const FakeRelay& relay, const std::string& piece) {
  for (const auto& line : relay.log_lines()) {
    // A plain substring search over raw log lines, so the text passed in must match the log's
    // spacing, as in "kind": "close" with a space after the colon.
    if (line.find(piece) != std::string::npos) return true;
  }
  return false;
}

TEST(TurnChannel, UrlFromRelayBase) {
  struct Case {
    const char* base;
    std::optional<std::string> want;
    std::string scheme;
  };
  const Case cases[] = {
      {"https://relay.example", "wss://relay.example/v1/turn", ""},
      {"  https://relay.example/// ", "wss://relay.example/v1/turn", ""},
      {"https://relay.example/base/", "wss://relay.example/base/v1/turn", ""},
      {"http://127.0.0.1:8080/", "ws://127.0.0.1:8080/v1/turn", ""},
      {"http://localhost:9", "ws://localhost:9/v1/turn", ""},
      {"http://[::1]:9", "ws://[::1]:9/v1/turn", ""},
      // Plain addresses to other hosts would carry the token and keys in clear.
      {"http://relay.example:8080", std::nullopt, "http"},
      {"http://127.0.0.2:8080", std::nullopt, "http"},
      {"HTTPS://relay.example", std::nullopt, "HTTPS"},
      {"ftp://relay.example", std::nullopt, "ftp"},
      {"", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    auto got = turn_channel_url(c.base);
    if (c.want) {
      ASSERT_TRUE(got) << c.base;
      EXPECT_EQ(*got, *c.want);
    } else {
      ASSERT_FALSE(got) << c.base << " -> " << *got;
      EXPECT_EQ(got.error().message, c.scheme);
    }
  }
}

TEST(TurnChannel, RelayProtocolHeader) {
  struct Case {
    const char* value;
    std::optional<std::uint32_t> want;
  };
  // Spaces and tabs around the number are dropped and one plus sign is accepted. 4294967295 is the
  // largest 32-bit value, so 4294967296 is refused rather than wrapped. Other characters, a
  // control character included, make the value unreadable.
  const Case cases[] = {
      {"23", 23u}, {" 24 ", 24u}, {"+23", 23u}, {"\t7\t", 7u}, {"4294967295", 4294967295u},
      {"4294967296", std::nullopt}, {"-1", std::nullopt}, {"2x", std::nullopt}, {"+", std::nullopt},
      {"", std::nullopt}, {"2 3", std::nullopt}, {"23\x01", std::nullopt}, {"++1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_relay_protocol(c.value), c.want) << '"' << c.value << '"';
}

TEST(TurnChannel, HandshakeCarriesVersionAndTokenAndReadsTheAnswer) {
  struct Case {
    const char* protocol_json;
    std::optional<std::uint32_t> want;
  };
  const Case cases[] = {{R"(" 24 ")", 24u}, {R"("+23")", 23u}, {R"("-1")", std::nullopt},
                        {R"("2x")", std::nullopt}, {R"("+")", std::nullopt}, {"null", std::nullopt}};
  // One relay, a connection for each case and a last one without a token: a relay's start is
  // most of a case's time. Each connection's opening request is told apart by its order.
  std::string connections;
  // Each part ends with a comma, which is valid JSON only because the connection without a token
  // is appended after the loop.
  for (const auto& c : cases)
    connections += std::string(R"({"upgrade":{"status":101,"protocol":)") + c.protocol_json +
                   R"(},"steps":[{"expect_close":true}]},)";
  FakeRelay relay(plain(R"({"connections":[)" + connections + R"({"upgrade":{"status":101},"steps":[]}]})"));
  ASSERT_TRUE(relay.started());
  for (const auto& c : cases) {
    auto ch = connect_turn_channel(relay.ws_url(), std::string("t"), quick());
    ASSERT_TRUE(ch) << ch.error().text;
    // An unreadable protocol value does not fail the connection; it only leaves relay_protocol
    // empty.
    EXPECT_EQ(ch->relay_protocol, c.want) << c.protocol_json;
    auto stats = ch->close_and_join();
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->close_reason, "closed_by_client");
  }
  auto ch = connect_turn_channel(relay.ws_url(), std::nullopt, quick());
  ASSERT_TRUE(ch);
  ch->close_and_join();
  EXPECT_EQ(relay.stop(), 0);
  std::vector<std::string> requests;
  for (const auto& line : relay.log_lines())
    if (line.find(R"("event": "request")") != std::string::npos) requests.push_back(line);
  // Six cases and the last connection without a token make seven requests. The size is checked
  // first because the loop below indexes by case.
  ASSERT_EQ(requests.size(), std::size(cases) + 1);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_NE(requests[k].find(R"(["X-Drav-Protocol", "23"])"), std::string::npos) << requests[k];
    EXPECT_NE(requests[k].find(R"(["Authorization", "Bearer t"])"), std::string::npos) << requests[k];
  }
  EXPECT_EQ(requests.back().find("Authorization"), std::string::npos) << requests.back();
}

TEST(TurnChannel, ConnectFailures) {
  // An HTTP answer other than 101 ends the handshake as Refused and passes the status on, so a
  // caller can tell 401 from 503.
  for (int status : {401, 503}) {
    FakeRelay relay(plain(one_connection(R"({"status":)" + std::to_string(status) + "}", "[]")));
    auto ch = connect_turn_channel(relay.ws_url(), std::string("t"), quick());
    ASSERT_FALSE(ch);
    EXPECT_EQ(ch.error().kind, TurnChannelError::Kind::Refused);
    EXPECT_EQ(ch.error().status, status);
  }
  struct Case {
    const char* url;
    TurnChannelError::Kind kind;
    const char* text;
  };
  // When the address has no scheme separator, the whole address is reported as the scheme. The
  // last row expects a connection failure and leaves its text unchecked.
  const Case cases[] = {
      {"http://127.0.0.1:1/v1/turn", TurnChannelError::Kind::Scheme, "http"},
      {"127.0.0.1:1/v1/turn", TurnChannelError::Kind::Scheme, "127.0.0.1:1/v1/turn"},
      {"ws:///v1/turn", TurnChannelError::Kind::BadRequest, "no host"},
      {"wss://localhost:1/v1/turn", TurnChannelError::Kind::Connect, nullptr},
  };
  for (const auto& c : cases) {
    auto ch = connect_turn_channel(c.url, std::nullopt, quick());
    ASSERT_FALSE(ch) << c.url;
    EXPECT_EQ(ch.error().kind, c.kind) << c.url << ": " << ch.error().text;
    if (c.text) {
      EXPECT_EQ(ch.error().text, c.text);
    }
  }
  // A line break in the token would end the Authorization header early, so the token is refused.
  // The kind is BadRequest and not Connect, although the address uses port 1 like the row above.
  auto bearer = connect_turn_channel("ws://127.0.0.1:1/v1/turn", std::string("a\nb"), quick());
  ASSERT_FALSE(bearer);
  EXPECT_EQ(bearer.error().kind, TurnChannelError::Kind::BadRequest);
  EXPECT_EQ(bearer.error().text, "bearer");
}

TEST(TurnChannel, PlainSocketToAnotherHostIsRefusedBeforeConnecting) {
  // Non-blocking, so that the accept at the end returns at once when no connection is waiting
  // instead of hanging the test.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port 0 lets the system choose a free port, which getsockname reads back for the address.
  addr.sin_port = 0;
  inet_pton(AF_INET, "127.0.0.2", &addr.sin_addr);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string url = "ws://127.0.0.2:" + std::to_string(ntohs(addr.sin_port)) + "/v1/turn";
  auto ch = connect_turn_channel(url, std::string("secret"), quick());
  ASSERT_FALSE(ch);
  EXPECT_EQ(ch.error().kind, TurnChannelError::Kind::Scheme);
  // The socket really is listening, so a connection attempt would show up here. A negative result
  // proves that the refusal came before the token could leave the process.
  EXPECT_LT(accept(fd, nullptr, nullptr), 0);  // nobody knocked
  close(fd);
}

TEST(TurnChannel, PingIsAnsweredOnTheIoThread) {
  // The nonce is the largest 64-bit unsigned value; passing through a double would round it, and
  // the expected pong would not match. The pong is awaited before the next frame goes out, so the
  // answer cannot depend on the test reading its inbound queue.
  FakeRelay relay(plain(one_connection(
                       R"({"status":101})",
                       R"([{"send":{"type":"ping","nonce":18446744073709551615}},
                           {"expect":"pong","match":{"nonce":18446744073709551615}},
                           {"send":{"type":"stream","part":"text","text":"hi"}},
                           {"send_text":"{}"},{"send_text":"{\"type\":\"ping\",\"nonce\":1} x"},
                           {"send_binary":"bytes"},
                           {"send":{"type":"stream","part":"text","text":"after"}},
                           {"expect_close":true}])")));
  auto ch = connect_turn_channel(relay.ws_url(), std::nullopt, quick());
  ASSERT_TRUE(ch) << ch.error().text;
  std::vector<std::string> got;
  for (int i = 0; i < 4; ++i) {
    auto item = ch->inbound.recv_timeout(10s);
    ASSERT_TRUE(item);
    if (auto* f = std::get_if<ServerFrame>(&*item)) got.push_back(std::string(frame_kind_name(f->kind())));
    else got.push_back(std::holds_alternative<inbound::Unreadable>(*item) ? "Unreadable" : "other");
  }
  // The ping is answered inside the channel and never queued, and the binary message leaves no
  // item. The empty object and the ping with text after it both arrive as Unreadable, and the
  // channel carries on to the last stream frame.
  EXPECT_EQ(got, (std::vector<std::string>{"stream", "Unreadable", "Unreadable", "stream"}));
  auto stats = ch->close_and_join();
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->close_reason, "closed_by_client");
  // Counted are the ping, two stream frames and two unreadable texts; the binary message is not.
  // The single outgoing frame is the pong.
  EXPECT_EQ(stats->frames_in, 5u);
  EXPECT_EQ(stats->frames_out, 1u);
  EXPECT_EQ(stats->pongs, 1u);
  EXPECT_EQ(relay.stop(), 0);
}

TEST(TurnChannel, QueuedFramesThenCloseAreAllWritten) {
  FakeRelay relay(plain(one_connection(
                       R"({"status":101})",
                       R"([{"expect":"steer","match":{"text":"1"}},{"expect":"steer","match":{"text":"2"}},
                           {"expect":"cancel"},{"expect_close":true}])")));
  auto ch = connect_turn_channel(relay.ws_url(), std::nullopt, quick());
  ASSERT_TRUE(ch);
  ASSERT_TRUE(ch->outbound.send(ClientFrame(client::Steer{"1"})));
  ASSERT_TRUE(ch->outbound.send(ClientFrame(client::Steer{"2"})));
  ASSERT_TRUE(ch->outbound.send(ClientFrame(client::Cancel{})));
  // Closing straight after queuing must not lose frames: the three are written first and the Close
  // follows. The Close itself is not part of frames_out, which stays at 3.
  auto stats = ch->close_and_join();
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->close_reason, "closed_by_client");
  EXPECT_EQ(stats->frames_out, 3u);
  EXPECT_EQ(relay.stop(), 0);
  EXPECT_TRUE(log_has(relay, R"("kind": "close")"));
}

TEST(TurnChannel, RelayEndings) {
  struct Case {
    const char* steps;
    ChannelTimeouts timeouts;
    std::vector<std::string> items;
    std::string_view reason;
  };
  ChannelTimeouts dead = quick();
  // Shortened to 300 ms so that a silent relay is noticed quickly.
  dead.relay_dead_ms = 300;
  // Five seconds of silence exceed the 300 ms limit and give RelayDead. Eight WebSocket pings 100
  // ms apart last about 800 ms without tripping it, so pings count as signs of life. The text of
  // 34603008 bytes is 33 MiB and is refused as a read failure, with the same Closed item as an
  // aborted or cut connection; only close_reason separates these from a normal close.
  const Case cases[] = {
      {R"([{"send":{"type":"stream","part":"text","text":"a"}},{"send":{"type":"stream","part":"text","text":"b"}},
           {"send":{"type":"stream","part":"text","text":"c"}},{"close":true}])",
       quick(), {"stream", "stream", "stream", "Closed"}, "closed_by_relay"},
      {R"([{"sleep_ms":5000}])", dead, {"RelayDead"}, "relay_dead"},
      {R"([{"repeat":8,"steps":[{"ws_ping":"k"},{"sleep_ms":100}]},{"close":true}])", dead, {"Closed"},
       "closed_by_relay"},
      {R"([{"send_text_size":34603008}])", quick(), {"Closed"}, "read_failed"},
      {R"([{"abort":true}])", quick(), {"Closed"}, "read_failed"},
      {R"([{"cut":true}])", quick(), {"Closed"}, "read_failed"},
  };
  // One relay, a connection for each case in turn: a relay's start is most of a case's time.
  std::string connections;
  // The comma goes before each part except the first, since nothing follows the last one here.
  for (const auto& c : cases)
    connections += std::string(connections.empty() ? "" : ",") + R"({"upgrade":{"status":101},"steps":)" + c.steps + "}";
  FakeRelay relay(plain(R"({"connections":[)" + connections + "]}"));
  ASSERT_TRUE(relay.started());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.steps);
    auto ch = connect_turn_channel(relay.ws_url(), std::nullopt, c.timeouts);
    ASSERT_TRUE(ch) << ch.error().text;
    EXPECT_EQ(drain(*ch), c.items);
    auto stats = ch->close_and_join();
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->close_reason, c.reason);
  }
}

TEST(TurnChannel, RelayThatStopsReadingFailsTheWrite) {
  FakeRelay relay(plain(one_connection(R"({"status":101})", R"([{"pause_reading":true},{"sleep_ms":20000}])")));
  ChannelTimeouts t = quick();
  // A short write limit makes the blocked write fail within the test's wait.
  t.write_timeout_ms = 300;
  auto ch = connect_turn_channel(relay.ws_url(), std::nullopt, t);
  ASSERT_TRUE(ch);
  std::this_thread::sleep_for(100ms);  // let the relay stop reading first
  const std::string big(1 << 20, 'x');
  // 64 frames of 1 MiB are meant to outgrow the socket buffers, so a write has to block. The send
  // results are ignored because the channel may end while frames are still being queued.
  for (int i = 0; i < 64; ++i) (void)ch->outbound.send(ClientFrame(client::Steer{big}));
  EXPECT_EQ(drain(*ch, 20s), (std::vector<std::string>{"Closed"}));
  auto stats = ch->close_and_join();
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->close_reason, "write_failed");
}

TEST(TurnChannel, CallerGoneEndsTheChannel) {
  FakeRelay relay(plain(one_connection(
                       R"({"status":101})", R"([{"sleep_ms":200},{"send":{"type":"stream","part":"text","text":"a"}},{"sleep_ms":5000}])")));
  auto ch = connect_turn_channel(relay.ws_url(), std::nullopt, quick());
  ASSERT_TRUE(ch);
  // Assigning an empty receiver destroys the old one. The I/O thread finds out only when it has a
  // frame to deliver, which the relay sends after 200 ms.
  ch->inbound = core::Receiver<InboundItem>();  // the turn side lets go of its end
  // The frame that finds nobody to take it ends the I/O thread on its own, which lets go of
  // the outbound queue.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!ch->outbound.is_disconnected() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(ch->outbound.is_disconnected()) << "the channel kept running with nobody to read it";
  auto stats = ch->close_and_join();
  ASSERT_TRUE(stats);
  EXPECT_EQ(stats->close_reason, "caller_gone");
  // The frame was read and counted although nobody took it.
  EXPECT_EQ(stats->frames_in, 1u);
  // It leaves without a Close frame.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(relay.stop(), 0);
  EXPECT_FALSE(log_has(relay, R"("kind": "close")"));
}

class TurnChannelTls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    certs_ = &drav::test::test_certificates();
    // SSL_CERT_FILE is where OpenSSL looks for its default trusted certificates, so it is set
    // before the first TLS connection. It stays set for the rest of the process.
    setenv("SSL_CERT_FILE", certs_->ca_cert.c_str(), 1);
  }
  // Points at the certificates behind the reference from test_certificates() and does not own
  // them.
  static inline const drav::test::TestCertificates* certs_ = nullptr;
};

TEST_F(TurnChannelTls, TrustedCertificateConnectsAndOtherNameFails) {
  {
    FakeRelay relay(secure(one_connection(R"({"status":101})",
                                          R"([{"send":{"type":"stream","part":"text","text":"s"}},{"expect_close":true}])"),
                           certs_->server_cert, certs_->server_key));
    ASSERT_TRUE(relay.started());
    // The certificate has to match both the numeric address and the name, so the address is built
    // by hand for each host.
    for (const std::string host : {"127.0.0.1", "localhost"}) {
      auto url = "wss://" + host + ":" + std::to_string(relay.port()) + "/v1/turn";
      auto ch = connect_turn_channel(url, std::string("t"), quick());
      ASSERT_TRUE(ch) << url << ": " << ch.error().text;
      auto item = ch->inbound.recv_timeout(10s);
      ASSERT_TRUE(item);
      EXPECT_TRUE(std::holds_alternative<ServerFrame>(*item));
      EXPECT_EQ(ch->close_and_join()->close_reason, "closed_by_client");
    }
  }
  // The relay would accept the upgrade, so the failure comes from the certificate, which names
  // another host. It is reported as Tls and not as a refused handshake.
  FakeRelay other(secure(one_connection(R"({"status":101})", "[]"), certs_->wrong_host_cert, certs_->wrong_host_key));
  ASSERT_TRUE(other.started());
  auto ch = connect_turn_channel(other.ws_url(), std::string("t"), quick());
  ASSERT_FALSE(ch);
  EXPECT_EQ(ch.error().kind, TurnChannelError::Kind::Tls) << ch.error().text;
}

}  // namespace
