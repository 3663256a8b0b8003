// Relay memory notes: a note (object or array form) that reads writes back as an object that
// reads as the same note, and a list holding it gives exactly it; a list answer's body keeps only
// notes that read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "agent/relay_client/wire/records/memory.h"
#include "drav/core/json/value.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto listed = relay::read_memory_list(text);
  const auto value = json::parse_value(text);
  if (!value) {
    fuzz::check(listed.empty());
    return 0;
  }
  if (value->is_object() && value->contains("items") && (*value)["items"].is_array()) {
    const auto& items = (*value)["items"];
    fuzz::check(listed.size() <= items.size());
    std::size_t next = 0;
    for (const auto& element : items)
      if (auto one = json::from_json_value<relay::MemoryItem>(element)) {
        fuzz::check(next < listed.size() && listed[next] == *one);
        ++next;
      }
    fuzz::check(next == listed.size());
  } else {
    fuzz::check(listed.empty());
  }
  auto item = json::from_json_value<relay::MemoryItem>(*value);
  if (!item) return 0;
  json::Value object;
  json::to_json(*item, object);
  fuzz::check(object.is_object());
  const auto back = json::from_json_value<relay::MemoryItem>(object);
  fuzz::check(back && *back == *item);
  const json::Value list = json::Value::array({*value});
  const auto one = relay::read_memory_items(list);
  fuzz::check(one.size() == 1 && one[0] == *item);
  return 0;
}
