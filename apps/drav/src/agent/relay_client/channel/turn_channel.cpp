/*
 * Opens the relay's turn channel over ws or wss and hands it to a thread of its own.
 * turn_channel_url makes the URL from the relay's base address; connect_turn_channel parses it,
 * resolves the host, tries the addresses in order and runs the opening step of channel_io, all on
 * the calling thread. Once that has succeeded, an I/O thread takes over the connection and trades
 * items with the TurnChannel handle through two queues. Closing, overwriting or destroying the
 * handle sends OutboundClose and joins that thread, and its stats may be read only after the join.
 */
#include "agent/relay_client/channel/turn_channel.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/verify_mode.hpp>
#include <charconv>
#include <chrono>

#include "agent/relay_client/channel/relay_http.h"
#include "agent/relay_client/channel/turn_channel_io.h"
#include "drav/core/unicode.h"

namespace drav::relay {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using channel_io::Channel;
using channel_io::err;
using channel_io::ParsedUrl;
using channel_io::run_until;

std::expected<ParsedUrl, TurnChannelError> parse_url(std::string_view url) {
  ParsedUrl p;
  std::string_view rest;
  if (url.starts_with("wss://")) {
    p.secure = true;
    rest = url.substr(6);
  } else if (url.starts_with("ws://")) {
    rest = url.substr(5);
  } else {
    auto at = url.find("://");
    // Without "://" at is npos, so the error carries the whole text instead of a scheme.
    return std::unexpected(err(TurnChannelError::Kind::Scheme, std::string(url.substr(0, at))));
  }
  auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  if (tail.starts_with("#")) tail = {};
  // The target must begin with a slash: a tail of "?a=1" becomes "/?a=1", and an empty one becomes
  // "/". The fragment is cut below because it is never sent to a server.
  p.target = tail.empty() || tail.front() != '/' ? "/" + std::string(tail) : std::string(tail);
  if (auto hash = p.target.find('#'); hash != std::string::npos) p.target.resize(hash);
  if (authority.find('@') != std::string_view::npos) {
    return std::unexpected(err(TurnChannelError::Kind::BadRequest, "user information is not allowed"));
  }
  std::string_view port;
  if (authority.starts_with("[")) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) {
      return std::unexpected(err(TurnChannelError::Kind::BadRequest, "invalid IPv6 address"));
    }
    // The brackets are dropped, so "[::1]:8080" gives the host "::1", the form that
    // relay_host_is_loopback compares with, and the port "8080".
    p.host = std::string(authority.substr(1, close - 1));
    auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::unexpected(err(TurnChannelError::Kind::BadRequest, "invalid port"));
      port = after.substr(1);
    }
  } else {
    auto colon = authority.rfind(':');
    p.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (p.host.empty()) return std::unexpected(err(TurnChannelError::Kind::BadRequest, "no host"));
  if (!port.empty()) {
    unsigned v = 0;
    auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), v);
    // The whole text must be digits: "80x" stops early and fails the ptr test, and a number too
    // large for unsigned sets ec. Leading zeros vanish, so "0080" becomes "80". An empty port, as
    // in "host:", takes the scheme's default instead.
    if (ec != std::errc() || ptr != port.data() + port.size() || v > 65535) {
      return std::unexpected(err(TurnChannelError::Kind::BadRequest, "invalid port number"));
    }
    p.port = std::to_string(v);
  } else {
    p.port = p.secure ? "443" : "80";
  }
  // The target goes into the HTTP request line, where a space or line break would end it early.
  for (char c : p.target) {
    if (static_cast<unsigned char>(c) <= 32 || c == 127) {
      return std::unexpected(err(TurnChannelError::Kind::BadRequest, "invalid character in path"));
    }
  }
  return p;
}

// One client context for every secure channel, made on first use.
struct SharedTls {
  // Null when the setup failed; failure then holds the reason.
  std::unique_ptr<asio::ssl::context> ctx;
  std::string failure;
};
const SharedTls& shared_tls() {
  // The static is initialized once, even when several threads connect at the same time. A failed
  // setup is kept as well, so later secure connects report the same failure without another try.
  static const SharedTls tls = [] {
    SharedTls t;
    try {
      auto ctx = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
      boost::system::error_code ec;
      ctx->set_default_verify_paths(ec);
      if (ec) {
        t.failure = ec.message();
        return t;
      }
      // OpenSSL's default lets a client handshake go on with a certificate that does not verify;
      // verify_peer makes it fail.
      ctx->set_verify_mode(asio::ssl::verify_peer);
      t.ctx = std::move(ctx);
    } catch (const std::exception& e) {
      t.failure = e.what();
    }
    return t;
  }();
  return tls;
}

}  // namespace

std::string_view turn_channel_error_kind_name(TurnChannelError::Kind k) {
  // Indexed by the enum's value, so the order must follow the declaration of Kind, and a new kind
  // needs its name here.
  static constexpr std::string_view names[] = {"Tls", "Scheme", "BadRequest", "Connect", "Refused", "Handshake"};
  return names[static_cast<std::size_t>(k)];
}

std::optional<std::uint32_t> parse_relay_protocol(std::string_view header) {
  for (char c : header) {
    const auto u = static_cast<unsigned char>(c);
    if (!(c == '\t' || (u >= 32 && u < 127))) return std::nullopt;
  }
  auto v = core::ascii_trim(header);
  // One plus sign is allowed because from_chars accepts none: "+3" gives 3, while "++3", "-1",
  // "3x" and 4294967296 give none.
  if (v.starts_with("+")) v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  std::uint32_t out = 0;
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (ec != std::errc() || ptr != v.data() + v.size()) return std::nullopt;
  return out;
}

// On failure the error text is the scheme that was turned down: "ftp" for an ftp address, "http"
// for a plain one to another machine, and empty when there is no "://".
Result<std::string> turn_channel_url(std::string_view base) {
  auto b = core::ascii_trim(base);
  while (b.ends_with("/")) b.remove_suffix(1);
  if (b.starts_with("https://")) return "wss://" + std::string(b.substr(8)) + "/v1/turn";
  if (b.starts_with("http://")) {
    // Without TLS only a loopback relay may receive the token, keys and conversation.
    if (!relay_host_is_loopback(relay_host_of(b))) return fail("http");
    return "ws://" + std::string(b.substr(7)) + "/v1/turn";
  }
  auto at = b.find("://");
  return fail(std::string(at == std::string_view::npos ? std::string_view() : b.substr(0, at)));
}

std::expected<TurnChannel, TurnChannelError> connect_turn_channel(std::string_view url,
                                                                  std::optional<std::string> token,
                                                                  const ChannelTimeouts& timeouts) {
  auto parsed = parse_url(url);
  if (!parsed) return std::unexpected(parsed.error());
  const ParsedUrl& p = *parsed;
  // The rule of turn_channel_url is applied again because this function takes any URL, not just
  // one made there.
  if (!p.secure && !relay_host_is_loopback(p.host)) {
    return std::unexpected(err(TurnChannelError::Kind::Scheme, "ws"));
  }
  if (token) {
    for (char c : *token) {
      const auto u = static_cast<unsigned char>(c);
      // An HTTP header value may hold a tab but no other control character. Checking here rejects
      // the token before any connection is made.
      if ((u < 32 && c != '\t') || u == 127) return std::unexpected(err(TurnChannelError::Kind::BadRequest, "bearer"));
    }
  }

  auto ch = std::make_unique<Channel>();
  tcp::resolver resolver(ch->ioc);
  boost::system::error_code ec;
  // This lookup blocks the caller, and the connect deadline starts only after it.
  auto results = resolver.resolve(p.host, p.port, ec);
  if (ec) return std::unexpected(err(TurnChannelError::Kind::Connect, ec.message()));

  const auto connect_ms = std::chrono::milliseconds(std::max<std::uint64_t>(1, timeouts.connect_ms));
  beast::tcp_stream stream(ch->ioc);
  std::string failure = "no address";
  bool connected = false;
  for (const auto& entry : results) {
    // Every address gets the full time: with connect_ms at 5000, three silent addresses can take
    // 15 seconds. A connect_ms of 0 counts as 1.
    stream.expires_after(connect_ms);
    bool done = false;
    beast::error_code cec;
    // The handler writes to locals of this loop pass, so the pass must not end before done is set.
    stream.async_connect(entry.endpoint(), [&](beast::error_code e) {
      cec = e;
      done = true;
    });
    run_until(ch->ioc, [&] { return done; });
    if (!cec) {
      connected = true;
      break;
    }
    // Only the last address's failure is reported; "no address" remains when the lookup gave none.
    failure = cec.message();
    beast::error_code ignored;
    // Asio opens a closed socket for the family of the next endpoint, so an IPv4 address can
    // follow a failed IPv6 one.
    stream.socket().close(ignored);
  }
  if (!connected) return std::unexpected(err(TurnChannelError::Kind::Connect, failure));
  // The connect has used up part of its deadline, so the stream gets a fresh one before the
  // opening step.
  stream.expires_after(connect_ms);

  channel_io::Opened relay_protocol;
  if (p.secure) {
    const auto& tls = shared_tls();
    if (!tls.ctx) return std::unexpected(err(TurnChannelError::Kind::Tls, tls.failure));
    relay_protocol = channel_io::open_secure(*ch, std::move(stream), *tls.ctx, p, token);
  } else {
    relay_protocol = channel_io::open_plain(*ch, std::move(stream), p, token);
  }
  if (!relay_protocol) return std::unexpected(relay_protocol.error());

  auto [out_tx, out_rx] = core::make_channel<OutboundItem>(std::nullopt);
  auto [in_tx, in_rx] = core::make_channel<InboundItem>(std::nullopt);
  TurnChannel handle;
  handle.outbound = std::move(out_tx);
  handle.inbound = std::move(in_rx);
  handle.relay_protocol = *relay_protocol;
  handle.stats = std::make_shared<ChannelStats>();
  // The thread owns the connection and the far ends of both queues. The stats are shared with the
  // handle, so they stay in place when the handle moves, and are written once, when the run
  // function returns.
  auto io = core::spawn_joined("turn-channel", [ch = std::move(ch), out = std::move(out_rx), in = std::move(in_tx),
                                                timeouts, stats = handle.stats]() mutable {
    *stats = ch->secure ? channel_io::run_secure(*ch, std::move(out), std::move(in), timeouts)
                        : channel_io::run_plain(*ch, std::move(out), std::move(in), timeouts);
  });
  if (!io) return std::unexpected(err(TurnChannelError::Kind::Connect, io.error().message));
  handle.io = std::move(*io);
  return handle;
}

void TurnChannel::shut() {
  // Nothing is left to end when the thread never started, was joined before or was moved to
  // another handle.
  if (!io.joinable()) return;
  (void)outbound.send(OutboundClose{});  // an I/O thread that has ended already joins at once
  // The close must be queued before this, since the join waits for the thread to finish.
  io.join();
}

std::optional<ChannelStats> TurnChannel::close_and_join() {
  if (!io.joinable()) return std::nullopt;
  shut();
  // The join in shut orders the thread's write to the stats before this read. A second call
  // returns none above.
  return stats ? std::optional<ChannelStats>(*stats) : std::nullopt;
}

TurnChannel& TurnChannel::operator=(TurnChannel&& other) noexcept {
  if (this != &other) {
    // This handle's own thread must end before outbound is replaced, because the close travels
    // through that queue. Without the self test, assigning a handle to itself would close a live
    // channel.
    shut();
    outbound = std::move(other.outbound);
    inbound = std::move(other.inbound);
    relay_protocol = other.relay_protocol;
    io = std::move(other.io);
    stats = std::move(other.stats);
  }
  return *this;
}

TurnChannel::~TurnChannel() { shut(); }

}  // namespace drav::relay
