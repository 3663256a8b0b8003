#pragma once
// The turn channel's socket side, shared by its own files only: the WebSocket stream types and
// the steps each kind of stream runs. The plain and the secure stream are instantiated in
// files of their own (turn_channel_plain.cpp, turn_channel_secure.cpp), which halves the
// largest compile of the program. No header outside these files may include this one.
#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "agent/relay_client/channel/turn_channel.h"

namespace drav::relay::channel_io {

namespace asio = boost::asio;
namespace beast = boost::beast;

using PlainWs = beast::websocket::stream<beast::tcp_stream>;
using SecureWs = beast::websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

struct ParsedUrl {
  bool secure = false;
  std::string host;  // without brackets
  std::string port;
  std::string target;
};

inline TurnChannelError err(TurnChannelError::Kind k, std::string text) { return {k, std::move(text), 0}; }

struct Channel {
  asio::io_context ioc;
  std::optional<PlainWs> plain;
  std::optional<SecureWs> secure;
};

// Runs the context until `done` holds or it runs dry.
template <class Pred>
void run_until(asio::io_context& ioc, Pred done) {
  ioc.restart();
  while (!done()) {
    if (ioc.run_one() == 0) break;
  }
}

// What an asynchronous step reports when it completes: its error, that it is done, and the
// timer watching it, which it stops. A concrete handler type lets each step be instantiated
// once, in the file that defines it.
struct StepDone {
  bool* done = nullptr;
  beast::error_code* ec = nullptr;
  asio::steady_timer* timer = nullptr;
  void operator()(beast::error_code e, std::size_t = 0) const {
    if (ec) *ec = e;
    *done = true;
    if (timer) timer->cancel();
  }
};

// The WebSocket steps, one set per kind of stream.
void async_handshake_step(PlainWs& s, beast::websocket::response_type& res, const std::string& host,
                          const std::string& target, StepDone done);
void async_read_step(PlainWs& s, beast::flat_buffer& buffer, StepDone done);
void async_write_step(PlainWs& s, asio::const_buffer data, StepDone done);
void async_close_step(PlainWs& s, StepDone done);
void async_handshake_step(SecureWs& s, beast::websocket::response_type& res, const std::string& host,
                          const std::string& target, StepDone done);
void async_read_step(SecureWs& s, beast::flat_buffer& buffer, StepDone done);
void async_write_step(SecureWs& s, asio::const_buffer data, StepDone done);
void async_close_step(SecureWs& s, StepDone done);

// Takes the connected stream into `ch`, shakes hands (TLS first for the secure one) and
// answers the relay's protocol header.
using Opened = std::expected<std::optional<std::uint32_t>, TurnChannelError>;
Opened open_plain(Channel& ch, beast::tcp_stream stream, const ParsedUrl& p, const std::optional<std::string>& token);
Opened open_secure(Channel& ch, beast::tcp_stream stream, asio::ssl::context& tls, const ParsedUrl& p,
                   const std::optional<std::string>& token);

// The I/O thread's loop over the open stream, until either side closes.
ChannelStats run_plain(Channel& ch, core::Receiver<OutboundItem> out, core::Sender<InboundItem> in,
                       const ChannelTimeouts& t);
ChannelStats run_secure(Channel& ch, core::Receiver<OutboundItem> out, core::Sender<InboundItem> in,
                        const ChannelTimeouts& t);

}  // namespace drav::relay::channel_io
