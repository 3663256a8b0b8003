// The turn channel over a plain stream (loopback relays only).
#include "agent/relay_client/channel/turn_channel_loop.h"

namespace drav::relay::channel_io {

// These overloads fix the handler type to StepDone, so the loop needs no other instantiation of
// the stream's operations.
void async_handshake_step(PlainWs& s, beast::websocket::response_type& res, const std::string& host,
                          const std::string& target, StepDone done) {
  s.async_handshake(res, host, target, done);
}
void async_read_step(PlainWs& s, beast::flat_buffer& buffer, StepDone done) { s.async_read(buffer, done); }
void async_write_step(PlainWs& s, asio::const_buffer data, StepDone done) { s.async_write(data, done); }
void async_close_step(PlainWs& s, StepDone done) { s.async_close(beast::websocket::close_reason(), done); }

Opened open_plain(Channel& ch, beast::tcp_stream stream, const ParsedUrl& p, const std::optional<std::string>& token) {
  // The stream moves into ch and stays there even when the handshake fails.
  ch.plain.emplace(std::move(stream));
  auto r = ws_handshake(ch.ioc, *ch.plain, p, token);
  if (!r) return std::unexpected(r.error());
  // Removes any deadline left on the TCP stream, which would otherwise cut off a long turn.
  beast::get_lowest_layer(*ch.plain).expires_never();
  return *r;
}

// Needs a successful open_plain on the same ch, since ch.plain is dereferenced unchecked.
ChannelStats run_plain(Channel& ch, core::Receiver<OutboundItem> out, core::Sender<InboundItem> in,
                       const ChannelTimeouts& t) {
  IoLoop loop(ch.ioc, *ch.plain, std::move(out), std::move(in), t);
  return loop.run();
}

}  // namespace drav::relay::channel_io
