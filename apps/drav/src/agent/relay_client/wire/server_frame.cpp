/*
 * Reads a text from the relay into a ServerFrame, whose "type" word picks one of eleven payloads.
 * The event and journal payloads use adjusted copies of their types' descriptions, so the rules of
 * a frame do not leak into other uses of those types. For a text that failed to read,
 * unreadable_tool_request parses it once more and, if it is plainly a tool request, recovers its
 * id and a message that names the field where reading stopped.
 */
#include "agent/relay_client/wire/server_frame.h"

#include <array>

#include "drav/core/json/document.h"
#include "drav/core/json/value.h"

namespace drav::relay {
namespace {

// Indexed by FrameKind without a bounds check, so the order must follow that enum; it is also the
// order of the tags in the ServerFrame description below.
constexpr std::array<std::string_view, 11> kKindNames = {
    "event", "stream", "status", "tool_request", "approval_request", "ask_request", "ping",
    "turn_end", "catalog", "rows", "journal",
};

// In a frame an event's tag may also be its position; a journal row has no array form.
const json::TypeDesc& frame_event_desc() {
  static const json::TypeDesc d = [] {
    // The change is made on a copy, and finish() comes after it; the description that json_desc
    // returns keeps its own setting.
    json::TypeDesc t = json_desc(json::Tag<RelaySessionEvent>{});
    t.positions = true;
    t.finish();
    return t;
  }();
  return d;
}
const json::TypeDesc& frame_record_event_desc() {
  static const json::TypeDesc d = [] {
    json::TypeDesc t = json_desc(json::Tag<RecordEvent>{});
    t.positions = true;
    t.finish();
    return t;
  }();
  return d;
}
const json::TypeDesc& frame_journal_row_desc() {
  static const json::TypeDesc d = [] {
    // A row in a frame differs twice from the plain one: the row itself has no array form, and its
    // event may be tagged by position.
    json::TypeDesc t = json_desc(json::Tag<JournalRow>{});
    t.array_form = false;
    // The field is found by its JSON key, so renaming that key in JournalRow would leave the event
    // on its ordinary description without any build error.
    for (auto& f : t.fields)
      if (f.key == "event") f.type = &frame_record_event_desc;
    t.finish();
    return t;
  }();
  return d;
}

}  // namespace

std::string_view frame_kind_name(FrameKind k) { return kKindNames[static_cast<std::size_t>(k)]; }

namespace frame {

const json::TypeDesc& json_desc(json::Tag<Stream>) {
  static const json::TypeDesc d =
      json::record<Stream>("Stream").field<&Stream::part>("part").field<&Stream::text>("text").done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<Ping>) {
  static const json::TypeDesc d = json::record<Ping>("Ping").field<&Ping::nonce>("nonce").done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<TurnEnd>) {
  static const json::TypeDesc d =
      json::record<TurnEnd>("TurnEnd").field<&TurnEnd::reason>("reason").done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<Rows>) {
  static const json::TypeDesc d =
      json::record<Rows>("Rows").field<&Rows::at>("at").field<&Rows::rows>("rows").done();
  return d;
}

}  // namespace frame

const json::TypeDesc& json_desc(json::Tag<CatalogRow>) {
  // None of the four keys is defaulted, so a row lacking one fails to read.
  static const json::TypeDesc d = json::record<CatalogRow>("CatalogRow")
                                      .field<&CatalogRow::label>("label")
                                      .field<&CatalogRow::id>("id")
                                      .field<&CatalogRow::window>("window")
                                      .field<&CatalogRow::modalities>("modalities")
                                      .done();
  return d;
}
const json::TypeDesc& json_desc(json::Tag<CatalogData>) {
  static const json::TypeDesc d =
      json::record<CatalogData>("CatalogData").field<&CatalogData::rows>("rows").done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<ServerFrame>) {
  static const json::TypeDesc d = [] {
    json::TypeDesc t = json::tagged<ServerFrame>("ServerFrame", "type")
                           .carries<0>("event")
                           .carries<1>("stream")
                           .carries<2>("status")
                           .carries<3>("tool_request")
                           .carries<4>("approval_request")
                           .carries<5>("ask_request")
                           .carries<6>("ping")
                           .carries<7>("turn_end")
                           .carries<8>("catalog")
                           .carries<9>("rows")
                           .carries<10>("journal")
                           .done();
    for (auto& v : t.variants) {
      // Alternative 0 is the event and 10 the journal row; the other nine keep their types'
      // ordinary descriptions. These numbers must move with the carries list above.
      if (v.alt == 0) v.type = &frame_event_desc;
      if (v.alt == 10) v.type = &frame_journal_row_desc;
    }
    t.finish();
    return t;
  }();
  return d;
}

json::ReadResult<ServerFrame> ServerFrame::deserialize(std::string_view text) {
  return json::from_json<ServerFrame>(text);
}

// error must come from reading this same text, since its line and column are looked up in it.
// nullopt means the text could not be tied to exactly one tool request.
std::optional<UnreadableToolRequest> unreadable_tool_request(std::string_view text, const json::ReadError& error) {
  json::Document doc;
  auto root = doc.parse(text);
  if (!root || !(*root)->is_object()) return std::nullopt;
  const json::Node* type = nullptr;
  const json::Node* id = nullptr;
  for (const auto& m : (*root)->object()) {
    // A repeated key leaves it open which value was meant.
    const json::Node** slot = m.key == "type" ? &type : m.key == "id" ? &id : nullptr;
    // Other keys may repeat here, since only type and id decide whose request this is.
    if (!slot) continue;
    if (*slot) return std::nullopt;
    *slot = &m.value;
  }
  if (!type || !type->is_string() || type->str != "tool_request") return std::nullopt;
  // An empty id is treated like a missing one. The id is copied into the result because doc and
  // its nodes end with this function.
  if (!id || !id->is_string() || id->str.empty()) return std::nullopt;
  if (error.line == 0) return UnreadableToolRequest{std::string(id->str), error.text()};
  // The reader's position says where it stopped; the member holding that place names the field.
  std::size_t consumed = 0;
  for (std::size_t line = 1; line < error.line && consumed < text.size(); ++consumed)
    if (text[consumed] == '\n') ++line;
  consumed += error.column;
  const json::Member* at = nullptr;
  for (const auto& m : (*root)->object())
    if (m.value.offset < consumed && (!at || m.value.offset > at->value.offset)) at = &m;
  // No value starts before the stop, so there is no field to name.
  if (!at) return UnreadableToolRequest{std::string(id->str), error.text()};
  return UnreadableToolRequest{std::string(id->str), "`" + std::string(at->key) + "`: " + error.message};
}

}  // namespace drav::relay
