// The secure stream's handshake and read, instantiated apart from the rest of the channel.
#include "agent/relay_client/channel/turn_channel_io.h"

namespace drav::relay::channel_io {

void async_handshake_step(SecureWs& s, beast::websocket::response_type& res, const std::string& host,
                          const std::string& target, StepDone done) {
  s.async_handshake(res, host, target, done);
}

void async_read_step(SecureWs& s, beast::flat_buffer& buffer, StepDone done) { s.async_read(buffer, done); }

}  // namespace drav::relay::channel_io
