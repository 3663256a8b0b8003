/*
 * Drives one open WebSocket from a single thread, alternating between the outbound queue and the
 * socket. ws_handshake sets the stream up and must succeed before IoLoop::run starts. A pass of
 * run writes what is queued, checks how long the relay has been silent, then lets the io_context
 * run one handler; a finished read goes to on_read, which answers pings itself and passes other
 * readable frames to the inbound queue. At most one read is in flight, tracked by reading_ and
 * read_done_. Every return from run passes through finish, which closes the socket and hands back
 * the statistics.
 */
#pragma once
// The turn channel's WebSocket steps, written once for both kinds of stream; included only by
// the two files that instantiate them (turn_channel_plain.cpp, turn_channel_secure.cpp).
#include <algorithm>
#include <boost/beast/http/field.hpp>
#include <chrono>
#include <string>

#include "agent/relay_client/channel/turn_channel_io.h"

namespace drav::relay::channel_io {

namespace ws = boost::beast::websocket;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

inline constexpr std::size_t kMaxMessage = 32u * 1024u * 1024u;
inline constexpr std::size_t kBufferBytes = 128u * 1024u;

// ParsedUrl holds an IPv6 host without brackets, so they are put back here, and the scheme's
// default port is left out: "::1" on 9000 gives "[::1]:9000", a secure "relay" on 443 gives
// "relay".
inline std::string host_header(const ParsedUrl& p) {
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
  // The stream's own idle limit and pings stay off because run measures silence itself, against
  // relay_dead_ms.
  t.idle_timeout = ws::stream_base::none();
  t.keep_alive_pings = false;
  s.set_option(t);
}

template <class WsStream>
class IoLoop {
 public:
  IoLoop(asio::io_context& ioc, WsStream& s, core::Receiver<OutboundItem> out, core::Sender<InboundItem> in,
         ChannelTimeouts t)
      : ioc_(ioc), ws_(s), out_(std::move(out)), in_(std::move(in)), t_(t) {}

  ChannelStats run() {
    // At least 1 ms, since a zero wait would make the loop spin.
    const auto poll = std::chrono::milliseconds(std::max<std::uint64_t>(1, t_.read_poll_ms));
    last_activity_ = Clock::now();
    // Control frames count as signs of life, so a relay that only sends WebSocket pings is not
    // taken for dead.
    ws_.control_callback([this](ws::frame_type, beast::string_view) { last_activity_ = Clock::now(); });
    for (;;) {
      // Every queued frame is written before the next read.
      for (;;) {
        auto item = out_.try_recv();
        if (!item) {
          if (item.error() == core::TryRecvError::Disconnected) return close_by_client();
          break;
        }
        // Frames queued ahead of the close are written by now: with A, Close, B in the queue, A
        // goes out and B is dropped.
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
        // Both flags are reset before on_read, which may write a pong and so run the context
        // again; no read is in flight during that write.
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
    async_read_step(ws_, buffer_, StepDone{&read_done_, &read_ec_, nullptr});
  }

  // Returns statistics when the loop must end and nothing when it should go on.
  std::optional<ChannelStats> on_read() {
    if (read_ec_ == ws::error::closed) {
      stats_.close_reason = "closed_by_relay";
      (void)in_.send(inbound::Closed{});  // a caller gone already needs no telling
      return finish();
    }
    if (read_ec_) return fail_closed("read_failed");
    const auto now = Clock::now();
    // A binary message shows that the relay is alive but is neither counted nor parsed.
    if (!ws_.got_text()) {
      last_activity_ = now;
      return std::nullopt;
    }
    // Silence runs from the last activity, control frames included: a ping at 20 s and a text at
    // 50 s record 30000 ms.
    const auto silence = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_activity_).count();
    stats_.max_silence_ms = std::max<std::uint64_t>(stats_.max_silence_ms, static_cast<std::uint64_t>(silence));
    last_activity_ = now;
    ++stats_.frames_in;
    auto data = buffer_.cdata();
    std::string_view text(static_cast<const char*>(data.data()), data.size());
    auto frame = ServerFrame::deserialize(text);
    if (!frame) {
      (void)in_.send(inbound::Unreadable{unreadable_tool_request(text, frame.error())});  // a gone caller shows at the next frame's send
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

  // Blocks until the write completes, because the pending operation refers to text, ec and done on
  // this stack. A frame that cannot be serialized is skipped and answered with true, which keeps
  // the channel open.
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
    // When the write ends first, StepDone cancels the timer and this handler leaves on the error.
    // On expiry it cancels the socket's operations, which ends a read in flight too.
    timer.async_wait([&](beast::error_code e) {
      if (e) return;
      timed_out = true;
      beast::get_lowest_layer(ws_).socket().cancel();
    });
    async_write_step(ws_, asio::buffer(text), StepDone{&done, &ec, &timer});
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
    async_close_step(ws_, StepDone{&done, nullptr, &timer});
    // Waits for the pending read as well as the close, since the read's handler writes into this
    // object.
    run_until(ioc_, [&] { return done && (!reading_ || read_done_); });
    return finish();
  }

  // The reason is stored as a view and leaves with the statistics, so pass a string literal.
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
  // The stream keeps the decorator, so the token is captured by value.
  s.set_option(ws::stream_base::decorator([token](ws::request_type& req) {
    req.set("X-Drav-Protocol", std::to_string(TURN_PROTOCOL_VERSION));
    if (token) req.set(http::field::authorization, "Bearer " + *token);
  }));
  ws::response_type res;
  beast::error_code ec;
  bool done = false;
  async_handshake_step(s, res, host_header(p), p.target, StepDone{&done, &ec, nullptr});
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
  // An answer without the header is still a successful handshake, with no protocol known.
  if (it == res.end()) return std::optional<std::uint32_t>{};
  return parse_relay_protocol(std::string_view(it->value().data(), it->value().size()));
}

}  // namespace drav::relay::channel_io
