#pragma once
// Fields of the relay's account answers by their reading rules: integers that fit a signed
// 64-bit value, strings, and flags that are JSON true; anything else gives the fallback.
#include <cstdint>
#include <string>

#include "drav/core/json/value.h"

namespace drav::relay {

inline std::int64_t json_i64(const json::Value& v, const char* key, std::int64_t fallback) {
  const auto it = v.find(key);
  if (it == v.end() || !it->is_number_integer()) return fallback;
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return fallback;
  return it->get<std::int64_t>();
}
inline std::string json_text(const json::Value& v, const char* key) {
  const auto it = v.find(key);
  return it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
}
inline bool json_flag(const json::Value& v, const char* key) {
  const auto it = v.find(key);
  return it != v.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace drav::relay
