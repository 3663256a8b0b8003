#pragma once
// The checks every record fuzz target makes: what reads from text writes back to text that
// reads again as an equal record, and the parsed-value path agrees with the text path.
#include <cstdlib>
#include <string>
#include <string_view>

#include "drav/core/json/document.h"
#include "drav/core/json/record.h"
#include "drav/core/json/value.h"

namespace drav::fuzz {

template <class T>
void check_record_paths(std::string_view text) {
  auto r = json::from_json<T>(text);
  if (!r) return;
  const std::string written = json::to_json(*r);
  auto again = json::from_json<T>(written);
  if (!again || !(*again == *r) || json::to_json(*again) != written) std::abort();
  // Read from text, the input has each key once: the value path must give the same record.
  auto parsed = json::parse_value(text);
  if (!parsed) std::abort();
  auto from_value = json::from_json_value<T>(*parsed);
  if (!from_value || !(*from_value == *r)) std::abort();
  // The value writer holds what the text writer wrote.
  json::Value v;
  json::to_json(*r, v);
  auto reparsed = json::parse_value(written);
  if (!reparsed || !(*reparsed == v)) std::abort();
}

}  // namespace drav::fuzz
