// The turn channel over TLS: the server's name is checked, then the WebSocket handshake; the
// secure stream's WebSocket steps are instantiated in turn_channel_secure_read.cpp (handshake
// and read) and turn_channel_secure_write.cpp (write and close).
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/asio/ssl/verify_mode.hpp>

#include "agent/relay_client/channel/turn_channel_loop.h"

namespace drav::relay::channel_io {
namespace {

// The error overload of make_address reports a name by its code instead of throwing.
bool is_ip_literal(const std::string& host) {
  boost::system::error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

}  // namespace

// The expected server name must be set before the TLS handshake, which checks the certificate
// against it. The token travels in the WebSocket handshake, so it is sent after TLS has succeeded.
Opened open_secure(Channel& ch, beast::tcp_stream stream, asio::ssl::context& tls, const ParsedUrl& p,
                   const std::optional<std::string>& token) {
  ch.secure.emplace(std::move(stream), tls);
  auto* ssl = ch.secure->next_layer().native_handle();
  if (is_ip_literal(p.host)) {
    // An address is matched with the certificate's IP entries and gets no server name extension,
    // which carries host names only.
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), p.host.c_str()) != 1) {
      return std::unexpected(err(TurnChannelError::Kind::Tls, "invalid server name"));
    }
  } else {
    // The first call tells the server which name is wanted; the second makes verification compare
    // the certificate with it.
    if (SSL_set_tlsext_host_name(ssl, p.host.c_str()) != 1 || SSL_set1_host(ssl, p.host.c_str()) != 1) {
      return std::unexpected(err(TurnChannelError::Kind::Tls, "invalid server name"));
    }
  }
  bool done = false;
  beast::error_code hec;
  ch.secure->next_layer().async_handshake(asio::ssl::stream_base::client, [&](beast::error_code e) {
    hec = e;
    done = true;
  });
  run_until(ch.ioc, [&] { return done; });
  if (hec) return std::unexpected(err(TurnChannelError::Kind::Tls, hec.message()));
  auto r = ws_handshake(ch.ioc, *ch.secure, p, token);
  if (!r) return std::unexpected(r.error());
  // As on the plain stream, a leftover deadline would end the turn's reads.
  beast::get_lowest_layer(*ch.secure).expires_never();
  return *r;
}

// Needs a successful open_secure on the same ch.
ChannelStats run_secure(Channel& ch, core::Receiver<OutboundItem> out, core::Sender<InboundItem> in,
                        const ChannelTimeouts& t) {
  IoLoop loop(ch.ioc, *ch.secure, std::move(out), std::move(in), t);
  return loop.run();
}

}  // namespace drav::relay::channel_io
