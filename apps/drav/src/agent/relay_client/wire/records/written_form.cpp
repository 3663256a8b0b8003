/*
 * Hands a type-erased record to the JSON library's text or value writer; d must describe the type
 * that record really points to.
 */
#include "agent/relay_client/wire/records/written_form.h"

#include "drav/core/json/writer.h"

namespace drav::relay {

void write_record(const json::TypeDesc& d, const void* record, std::string& out) {
  json::Writer w(out);
  json::write_text(d, record, w);
}

void record_to_value(const json::TypeDesc& d, const void* record, json::Value& out) {
  json::write_value(d, record, out);
}

}  // namespace drav::relay
