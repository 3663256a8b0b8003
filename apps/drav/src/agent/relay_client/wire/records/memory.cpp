/*
 * Describes the memory records to the JSON layer and reads lists of memory items from an answer's
 * text. The list reader finds the array in the body and passes it on to the item reader, which
 * reads each element through the MemoryItem descriptor. Neither reports an error: input that
 * cannot be used gives an empty or shorter list.
 */
#include "agent/relay_client/wire/records/memory.h"

#include <nlohmann/json.hpp>

#include "drav/core/json/value.h"
#include "drav/core/json/writer.h"

namespace drav::relay {

const json::TypeDesc& json_desc(json::Tag<MemoryObligation>) {
  static const json::TypeDesc d = json::record<MemoryObligation>("MemoryObligation")
                                      .field<&MemoryObligation::what>("what")
                                      .field<&MemoryObligation::at>("at")
                                      .done();
  return d;
}

namespace memory_outcome {

const json::TypeDesc& json_desc(json::Tag<Stored>) {
  static const json::TypeDesc d =
      json::record<Stored>("Stored").field<&Stored::what>("what").field<&Stored::at>("at").done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<Impossible>) {
  static const json::TypeDesc d = json::record<Impossible>("Impossible")
                                      .field<&Impossible::what>("what")
                                      .field<&Impossible::reason>("reason")
                                      .field<&Impossible::at>("at")
                                      .done();
  return d;
}

}  // namespace memory_outcome

const json::TypeDesc& json_desc(json::Tag<MemoryOutcome>) {
  // The indices name alternatives of MemoryOutcome by position, so reordering that variant means
  // renumbering these words too.
  static const json::TypeDesc d = json::tagged<MemoryOutcome>("MemoryOutcome", "outcome")
                                      .fields<0>("stored")
                                      .fields<1>("impossible")
                                      .done();
  return d;
}

const json::TypeDesc& json_desc(json::Tag<MemoryItem>) {
  // Each field is marked defaulted, unlike those of the records above, so an item lacking some
  // keys can still be read.
  static const json::TypeDesc d = json::record<MemoryItem>("MemoryItem")
                                      .field<&MemoryItem::id>("id", json::defaulted)
                                      .field<&MemoryItem::project_id>("project_id", json::defaulted)
                                      .field<&MemoryItem::note>("note", json::defaulted)
                                      .field<&MemoryItem::author>("author", json::defaulted)
                                      .field<&MemoryItem::created_at>("created_at", json::defaulted)
                                      .field<&MemoryItem::pinned>("pinned", json::defaulted)
                                      .field<&MemoryItem::mem_type>("mem_type", json::defaulted)
                                      .done();
  return d;
}

std::vector<MemoryItem> read_memory_items(const json::Value& items) {
  std::vector<MemoryItem> out;
  // Anything but an array gives an empty list, which a caller cannot tell apart from an array with
  // no items.
  if (!items.is_array()) return out;
  out.reserve(items.size());
  for (const auto& element : items) {
    // An element that does not read is skipped and the rest keep their order. With a bad second
    // element out of three, the result has two items, so positions here need not match those in
    // the array.
    if (auto item = json::from_json_value<MemoryItem>(element)) out.push_back(std::move(*item));
  }
  return out;
}

std::vector<MemoryItem> read_memory_list(std::string_view body) {
  const auto answer = json::parse_value(body);
  // Covers text that does not parse as well as valid JSON of another shape, such as a bare array
  // of items.
  if (!answer || !answer->is_object()) return {};
  const auto it = answer->find("items");
  if (it == answer->end()) return {};
  // The type of "items" is not checked here: a null or a string reaches read_memory_items, which
  // turns it into an empty list.
  return read_memory_items(*it);
}

}  // namespace drav::relay
