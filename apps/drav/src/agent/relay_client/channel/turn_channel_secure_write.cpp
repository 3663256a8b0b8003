// The secure stream's write and close, instantiated apart from its read.
#include "agent/relay_client/channel/turn_channel_io.h"

namespace drav::relay::channel_io {

void async_write_step(SecureWs& s, asio::const_buffer data, StepDone done) { s.async_write(data, done); }
void async_close_step(SecureWs& s, StepDone done) { s.async_close(beast::websocket::close_reason(), done); }

}  // namespace drav::relay::channel_io
