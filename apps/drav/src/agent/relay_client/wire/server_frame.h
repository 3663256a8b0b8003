#pragma once
// Every text message the relay sends on the turn channel.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "agent/relay_client/wire/records/end_reason.h"
#include "agent/relay_client/wire/records/word_sets.h"
#include "agent/relay_client/wire/requests.h"
#include "agent/relay_client/wire/session_event.h"
#include "agent/relay_client/wire/status_frame.h"
#include "agent/relay_client/wire/wire_message.h"
#include "drav/core/json/free_value.h"
#include "drav/core/json/record.h"

namespace drav::relay {

namespace frame {
struct Stream {
  StreamPart part = StreamPart::Text;
  std::string text;
  bool operator==(const Stream&) const = default;
};
struct Ping {
  std::uint64_t nonce = 0;
  bool operator==(const Ping&) const = default;
};
struct TurnEnd {
  EndReason reason;
  bool operator==(const TurnEnd&) const = default;
};
struct Rows {
  std::uint32_t at = 0;
  std::vector<WireMessage> rows;
  bool operator==(const Rows&) const = default;
};
}  // namespace frame

struct CatalogRow {
  std::string label;
  std::string id;
  std::uint32_t window = 0;
  std::vector<Modality> modalities;
  bool operator==(const CatalogRow&) const = default;
};
struct CatalogData {
  std::vector<CatalogRow> rows;
  bool operator==(const CatalogData&) const = default;
};

enum class FrameKind : std::uint8_t {
  Event, Stream, Status, ToolRequest, ApprovalRequest, AskRequest, Ping, TurnEnd, Catalog, Rows,
  Journal,
};

struct ServerFrame
    : std::variant<RelaySessionEvent, frame::Stream, Status, ToolRequest, ApprovalRequest, AskRequest,
                   frame::Ping, frame::TurnEnd, CatalogData, frame::Rows, JournalRow> {
  using variant::variant;
  FrameKind kind() const { return static_cast<FrameKind>(index()); }
  // One web-socket text message; keeps no state.
  static json::ReadResult<ServerFrame> deserialize(std::string_view text);
};

// A tool request whose id reads but whose other fields do not: it is answered as failed, so
// the relay does not wait for a result that never comes.
struct UnreadableToolRequest {
  std::string id;
  std::string reason;
  bool operator==(const UnreadableToolRequest&) const = default;
};
// For a text that deserialize refused with `error`: the tool request it still names, if any.
std::optional<UnreadableToolRequest> unreadable_tool_request(std::string_view text, const json::ReadError& error);

// The name of a frame kind as it stands in "type".
std::string_view frame_kind_name(FrameKind k);

const json::TypeDesc& json_desc(json::Tag<CatalogRow>);
const json::TypeDesc& json_desc(json::Tag<CatalogData>);
const json::TypeDesc& json_desc(json::Tag<ServerFrame>);
namespace frame {
const json::TypeDesc& json_desc(json::Tag<Stream>);
const json::TypeDesc& json_desc(json::Tag<Ping>);
const json::TypeDesc& json_desc(json::Tag<TurnEnd>);
const json::TypeDesc& json_desc(json::Tag<Rows>);
}  // namespace frame

}  // namespace drav::relay
