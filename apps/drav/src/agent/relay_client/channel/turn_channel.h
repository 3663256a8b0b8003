#pragma once
// The web socket one relay-driven turn runs over. A dedicated I/O thread owns the socket;
// the turn side only sees the two queues of the handle.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "agent/relay_client/wire/client_frame.h"
#include "agent/relay_client/wire/server_frame.h"
#include "drav/core/channel.h"
#include "drav/core/result.h"
#include "drav/core/thread.h"

namespace drav::relay {

struct ChannelTimeouts {
  std::uint64_t connect_ms = 10000;
  std::uint64_t relay_dead_ms = 90000;
  std::uint64_t read_poll_ms = 10;
  std::uint64_t write_timeout_ms = 30000;
};

struct OutboundClose {};
struct OutboundItem : std::variant<ClientFrame, OutboundClose> {
  using variant::variant;
};

namespace inbound {
struct Unreadable {
  std::optional<UnreadableToolRequest> tool_request;  // set when the frame still names a request
};
struct Closed {};
struct RelayDead {};
}  // namespace inbound
struct InboundItem : std::variant<ServerFrame, inbound::Unreadable, inbound::Closed, inbound::RelayDead> {
  using variant::variant;
};

struct ChannelStats {
  std::string_view close_reason = "closed_by_client";
  std::uint64_t frames_in = 0;
  std::uint64_t frames_out = 0;
  std::uint64_t pongs = 0;
  std::uint64_t max_silence_ms = 0;
};

struct TurnChannelError {
  enum class Kind : std::uint8_t { Tls, Scheme, BadRequest, Connect, Refused, Handshake };
  Kind kind = Kind::Connect;
  std::string text;          // every kind but Refused
  std::uint16_t status = 0;  // Refused
};
std::string_view turn_channel_error_kind_name(TurnChannelError::Kind k);

class TurnChannel {
 public:
  TurnChannel() = default;
  TurnChannel(TurnChannel&&) noexcept = default;
  TurnChannel& operator=(TurnChannel&&) noexcept;
  TurnChannel(const TurnChannel&) = delete;
  TurnChannel& operator=(const TurnChannel&) = delete;
  // Pushes Close and joins the I/O thread, so it never outlives the handle.
  ~TurnChannel();

  core::Sender<OutboundItem> outbound;
  core::Receiver<InboundItem> inbound;
  std::optional<std::uint32_t> relay_protocol;

  // Pushes Close, joins the I/O thread and returns its statistics (none when already joined).
  std::optional<ChannelStats> close_and_join();

  // Internal: set up by connect_turn_channel.
  core::JoinedThread io;
  std::shared_ptr<ChannelStats> stats;

 private:
  void shut();
};

// "https://host/x" -> "wss://host/x/v1/turn"; the failure carries the scheme text. A plain
// "http://" base is only accepted for a loopback host: the channel carries the token and keys.
Result<std::string> turn_channel_url(std::string_view base);

// Blocking; called on the turn's worker thread.
std::expected<TurnChannel, TurnChannelError> connect_turn_channel(std::string_view url,
                                                                  std::optional<std::string> token,
                                                                  const ChannelTimeouts& timeouts);

// The relay's X-Drav-Protocol answer: visible ASCII or tabs, trimmed, decimal u32 with an
// optional leading "+".
std::optional<std::uint32_t> parse_relay_protocol(std::string_view header);

}  // namespace drav::relay
