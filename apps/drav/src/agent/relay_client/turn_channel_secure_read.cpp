// The secure stream's read, instantiated apart: it is the heaviest of the channel's steps.
#include "agent/relay_client/turn_channel_io.h"

namespace drav::relay::channel_io {

void async_read_step(SecureWs& s, beast::flat_buffer& buffer, StepDone done) { s.async_read(buffer, done); }

}  // namespace drav::relay::channel_io
