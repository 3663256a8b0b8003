#include "agent/relay_client/turn_channel.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <charconv>
#include <mutex>

#include "agent/relay_client/relay_http.h"

namespace drav::relay {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = boost::beast::websocket;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxMessage = 32u * 1024u * 1024u;
constexpr std::size_t kBufferBytes = 128u * 1024u;

std::string_view trim(std::string_view s) {
  auto ws_char = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && ws_char(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws_char(s.back())) s.remove_suffix(1);
  return s;
}

TurnChannelError err(TurnChannelError::Kind k, std::string text) { return {k, std::move(text), 0}; }

struct ParsedUrl {
  bool secure = false;
  std::string host;  // without brackets
  std::string port;
  std::string target;
};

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
    return std::unexpected(err(TurnChannelError::Kind::Scheme, std::string(url.substr(0, at))));
  }
  auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  if (tail.starts_with("#")) tail = {};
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
    if (ec != std::errc() || ptr != port.data() + port.size() || v > 65535) {
      return std::unexpected(err(TurnChannelError::Kind::BadRequest, "invalid port number"));
    }
    p.port = std::to_string(v);
  } else {
    p.port = p.secure ? "443" : "80";
  }
  for (char c : p.target) {
    if (static_cast<unsigned char>(c) <= 32 || c == 127) {
      return std::unexpected(err(TurnChannelError::Kind::BadRequest, "invalid character in path"));
    }
  }
  return p;
}

// One client context for every secure channel, made on first use.
struct SharedTls {
  std::unique_ptr<asio::ssl::context> ctx;
  std::string failure;
};
const SharedTls& shared_tls() {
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
      ctx->set_verify_mode(asio::ssl::verify_peer);
      t.ctx = std::move(ctx);
    } catch (const std::exception& e) {
      t.failure = e.what();
    }
    return t;
  }();
  return tls;
}

std::string host_header(const ParsedUrl& p) {
  std::string host = p.host.find(':') != std::string::npos ? "[" + p.host + "]" : p.host;
  const bool default_port = (p.secure && p.port == "443") || (!p.secure && p.port == "80");
  return default_port ? host : host + ":" + p.port;
}

template <class WsStream>
void configure(WsStream& s) {
  s.read_message_max(kMaxMessage);
  s.auto_fragment(false);
  s.write_buffer_bytes(kBufferBytes);
  ws::stream_base::timeout t = ws::stream_base::timeout::suggested(beast::role_type::client);
  t.handshake_timeout = std::chrono::seconds(30);
  t.idle_timeout = ws::stream_base::none();
  t.keep_alive_pings = false;
  s.set_option(t);
}

struct Channel {
  asio::io_context ioc;
  std::optional<ws::stream<beast::tcp_stream>> plain;
  std::optional<ws::stream<beast::ssl_stream<beast::tcp_stream>>> secure;
};

// Runs the context until `done` holds or it runs dry.
template <class Pred>
void run_until(asio::io_context& ioc, Pred done) {
  ioc.restart();
  while (!done()) {
    if (ioc.run_one() == 0) break;
  }
}

template <class WsStream>
class IoLoop {
 public:
  IoLoop(asio::io_context& ioc, WsStream& s, core::Receiver<OutboundItem> out, core::Sender<InboundItem> in,
         ChannelTimeouts t)
      : ioc_(ioc), ws_(s), out_(std::move(out)), in_(std::move(in)), t_(t) {}

  ChannelStats run() {
    const auto poll = std::chrono::milliseconds(std::max<std::uint64_t>(1, t_.read_poll_ms));
    last_activity_ = Clock::now();
    ws_.control_callback([this](ws::frame_type, beast::string_view) { last_activity_ = Clock::now(); });
    for (;;) {
      // Every queued frame is written before the next read.
      for (;;) {
        auto item = out_.try_recv();
        if (!item) {
          if (item.error() == core::TryRecvError::Disconnected) return close_by_client();
          break;
        }
        if (std::holds_alternative<OutboundClose>(*item)) return close_by_client();
        if (!write_frame(std::get<ClientFrame>(*item))) return fail_closed("write_failed");
      }
      if (Clock::now() - last_activity_ >= std::chrono::milliseconds(t_.relay_dead_ms)) {
        stats_.close_reason = "relay_dead";
        (void)in_.send(inbound::RelayDead{});  // a caller gone already needs no telling
        return finish();
      }
      if (!reading_) start_read();
      ioc_.restart();
      ioc_.run_one_for(poll);
      if (read_done_) {
        read_done_ = false;
        reading_ = false;
        if (auto stop = on_read()) return *stop;
      }
    }
  }

 private:
  void start_read() {
    reading_ = true;
    read_done_ = false;
    buffer_.clear();
    ws_.async_read(buffer_, [this](beast::error_code ec, std::size_t) {
      read_ec_ = ec;
      read_done_ = true;
    });
  }

  std::optional<ChannelStats> on_read() {
    if (read_ec_ == ws::error::closed) {
      stats_.close_reason = "closed_by_relay";
      (void)in_.send(inbound::Closed{});  // a caller gone already needs no telling
      return finish();
    }
    if (read_ec_) return fail_closed("read_failed");
    const auto now = Clock::now();
    if (!ws_.got_text()) {
      last_activity_ = now;
      return std::nullopt;
    }
    const auto silence = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_activity_).count();
    stats_.max_silence_ms = std::max<std::uint64_t>(stats_.max_silence_ms, static_cast<std::uint64_t>(silence));
    last_activity_ = now;
    ++stats_.frames_in;
    auto data = buffer_.cdata();
    std::string_view text(static_cast<const char*>(data.data()), data.size());
    auto frame = ServerFrame::deserialize(text);
    if (!frame) {
      (void)in_.send(inbound::Unreadable{});  // a gone caller shows at the next frame's send
      return std::nullopt;
    }
    if (auto* ping = std::get_if<frame::Ping>(&*frame)) {
      ++stats_.pongs;
      if (!write_frame(client::Pong{ping->nonce})) return fail_closed("write_failed");
      return std::nullopt;
    }
    if (!in_.send(std::move(*frame))) {
      stats_.close_reason = "caller_gone";
      return finish();
    }
    return std::nullopt;
  }

  bool write_frame(const ClientFrame& f) {
    std::string text;
    text.reserve(128);
    if (!ClientFrame::serialize(f, text)) return true;
    ++stats_.frames_out;
    ws_.text(true);
    bool done = false;
    bool timed_out = false;
    beast::error_code ec;
    asio::steady_timer timer(ioc_, std::chrono::milliseconds(t_.write_timeout_ms));
    timer.async_wait([&](beast::error_code e) {
      if (e) return;
      timed_out = true;
      beast::get_lowest_layer(ws_).socket().cancel();
    });
    ws_.async_write(asio::buffer(text), [&](beast::error_code e, std::size_t) {
      ec = e;
      done = true;
      timer.cancel();
    });
    run_until(ioc_, [&] { return done; });
    // A read that finished meanwhile is handled by the main loop.
    return done && !ec && !timed_out;
  }

  ChannelStats close_by_client() {
    stats_.close_reason = "closed_by_client";
    bool done = false;
    asio::steady_timer timer(ioc_, std::chrono::milliseconds(std::max<std::uint64_t>(t_.connect_ms, 1)));
    timer.async_wait([&](beast::error_code e) {
      if (!e) beast::get_lowest_layer(ws_).socket().cancel();
    });
    ws_.async_close(ws::close_reason(), [&](beast::error_code) {
      done = true;
      timer.cancel();
    });
    run_until(ioc_, [&] { return done && (!reading_ || read_done_); });
    return finish();
  }

  ChannelStats fail_closed(std::string_view reason) {
    stats_.close_reason = reason;
    (void)in_.send(inbound::Closed{});  // a caller gone already needs no telling
    return finish();
  }

  ChannelStats finish() {
    beast::error_code ec;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(ws_).socket().close(ec);
    // Let cancelled handlers run so nothing refers to this frame afterwards.
    ioc_.restart();
    ioc_.poll();
    return stats_;
  }

  asio::io_context& ioc_;
  WsStream& ws_;
  core::Receiver<OutboundItem> out_;
  core::Sender<InboundItem> in_;
  ChannelTimeouts t_;
  ChannelStats stats_;
  Clock::time_point last_activity_;
  beast::flat_buffer buffer_;
  bool reading_ = false;
  bool read_done_ = false;
  beast::error_code read_ec_;
};

template <class WsStream>
std::expected<std::optional<std::uint32_t>, TurnChannelError> ws_handshake(asio::io_context& ioc, WsStream& s,
                                                                           const ParsedUrl& p,
                                                                           const std::optional<std::string>& token) {
  configure(s);
  s.set_option(ws::stream_base::decorator([token](ws::request_type& req) {
    req.set("X-Drav-Protocol", std::to_string(TURN_PROTOCOL_VERSION));
    if (token) req.set(http::field::authorization, "Bearer " + *token);
  }));
  ws::response_type res;
  beast::error_code ec;
  bool done = false;
  s.async_handshake(res, host_header(p), p.target, [&](beast::error_code e) {
    ec = e;
    done = true;
  });
  run_until(ioc, [&] { return done; });
  if (ec) {
    // Only a complete answer other than 101 is a refusal; the default response says 200.
    if (ec == ws::error::upgrade_declined) {
      return std::unexpected(TurnChannelError{TurnChannelError::Kind::Refused, {},
                                              static_cast<std::uint16_t>(res.result_int())});
    }
    return std::unexpected(err(TurnChannelError::Kind::Handshake, ec.message()));
  }
  auto it = res.find("X-Drav-Protocol");
  if (it == res.end()) return std::optional<std::uint32_t>{};
  return parse_relay_protocol(std::string_view(it->value().data(), it->value().size()));
}

bool is_ip_literal(const std::string& host) {
  boost::system::error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

}  // namespace

std::string_view turn_channel_error_kind_name(TurnChannelError::Kind k) {
  static constexpr std::string_view names[] = {"Tls", "Scheme", "BadRequest", "Connect", "Refused", "Handshake"};
  return names[static_cast<std::size_t>(k)];
}

std::optional<std::uint32_t> parse_relay_protocol(std::string_view header) {
  for (char c : header) {
    const auto u = static_cast<unsigned char>(c);
    if (!(c == '\t' || (u >= 32 && u < 127))) return std::nullopt;
  }
  auto v = trim(header);
  if (v.starts_with("+")) v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  std::uint32_t out = 0;
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
  if (ec != std::errc() || ptr != v.data() + v.size()) return std::nullopt;
  return out;
}

Result<std::string> turn_channel_url(std::string_view base) {
  auto b = trim(base);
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
  if (!p.secure && !relay_host_is_loopback(p.host)) {
    return std::unexpected(err(TurnChannelError::Kind::Scheme, "ws"));
  }
  if (token) {
    for (char c : *token) {
      const auto u = static_cast<unsigned char>(c);
      if ((u < 32 && c != '\t') || u == 127) return std::unexpected(err(TurnChannelError::Kind::BadRequest, "bearer"));
    }
  }

  auto ch = std::make_unique<Channel>();
  tcp::resolver resolver(ch->ioc);
  boost::system::error_code ec;
  auto results = resolver.resolve(p.host, p.port, ec);
  if (ec) return std::unexpected(err(TurnChannelError::Kind::Connect, ec.message()));

  const auto connect_ms = std::chrono::milliseconds(std::max<std::uint64_t>(1, timeouts.connect_ms));
  beast::tcp_stream stream(ch->ioc);
  std::string failure = "no address";
  bool connected = false;
  for (const auto& entry : results) {
    stream.expires_after(connect_ms);
    bool done = false;
    beast::error_code cec;
    stream.async_connect(entry.endpoint(), [&](beast::error_code e) {
      cec = e;
      done = true;
    });
    run_until(ch->ioc, [&] { return done; });
    if (!cec) {
      connected = true;
      break;
    }
    failure = cec.message();
    beast::error_code ignored;
    stream.socket().close(ignored);
  }
  if (!connected) return std::unexpected(err(TurnChannelError::Kind::Connect, failure));
  stream.expires_after(connect_ms);

  std::optional<std::uint32_t> relay_protocol;
  if (p.secure) {
    const auto& tls = shared_tls();
    if (!tls.ctx) return std::unexpected(err(TurnChannelError::Kind::Tls, tls.failure));
    ch->secure.emplace(std::move(stream), *tls.ctx);
    auto* ssl = ch->secure->next_layer().native_handle();
    if (is_ip_literal(p.host)) {
      if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), p.host.c_str()) != 1) {
        return std::unexpected(err(TurnChannelError::Kind::Tls, "invalid server name"));
      }
    } else {
      if (SSL_set_tlsext_host_name(ssl, p.host.c_str()) != 1 || SSL_set1_host(ssl, p.host.c_str()) != 1) {
        return std::unexpected(err(TurnChannelError::Kind::Tls, "invalid server name"));
      }
    }
    bool done = false;
    beast::error_code hec;
    ch->secure->next_layer().async_handshake(asio::ssl::stream_base::client, [&](beast::error_code e) {
      hec = e;
      done = true;
    });
    run_until(ch->ioc, [&] { return done; });
    if (hec) return std::unexpected(err(TurnChannelError::Kind::Tls, hec.message()));
    auto r = ws_handshake(ch->ioc, *ch->secure, p, token);
    if (!r) return std::unexpected(r.error());
    relay_protocol = *r;
    beast::get_lowest_layer(*ch->secure).expires_never();
  } else {
    ch->plain.emplace(std::move(stream));
    auto r = ws_handshake(ch->ioc, *ch->plain, p, token);
    if (!r) return std::unexpected(r.error());
    relay_protocol = *r;
    beast::get_lowest_layer(*ch->plain).expires_never();
  }

  auto [out_tx, out_rx] = core::make_channel<OutboundItem>(std::nullopt);
  auto [in_tx, in_rx] = core::make_channel<InboundItem>(std::nullopt);
  TurnChannel handle;
  handle.outbound = std::move(out_tx);
  handle.inbound = std::move(in_rx);
  handle.relay_protocol = relay_protocol;
  handle.stats = std::make_shared<ChannelStats>();
  handle.io = std::thread([ch = std::move(ch), out = std::move(out_rx), in = std::move(in_tx), timeouts,
                           stats = handle.stats]() mutable {
    if (ch->secure) {
      IoLoop loop(ch->ioc, *ch->secure, std::move(out), std::move(in), timeouts);
      *stats = loop.run();
    } else {
      IoLoop loop(ch->ioc, *ch->plain, std::move(out), std::move(in), timeouts);
      *stats = loop.run();
    }
  });
  return handle;
}

void TurnChannel::shut() {
  if (!io.joinable()) return;
  (void)outbound.send(OutboundClose{});  // an I/O thread that has ended already joins at once
  io.join();
}

std::optional<ChannelStats> TurnChannel::close_and_join() {
  if (!io.joinable()) return std::nullopt;
  shut();
  return stats ? std::optional<ChannelStats>(*stats) : std::nullopt;
}

TurnChannel& TurnChannel::operator=(TurnChannel&& other) noexcept {
  if (this != &other) {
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
