#pragma once
// A record field that holds any JSON value as it was read (objects with sorted, unique keys).
// Keeps nlohmann out of record headers: include "drav/core/json/value.h" to look inside.
#include <memory>

#include "drav/core/json/value_fwd.h"

namespace drav::json {

class FreeValue {
 public:
  FreeValue();  // null
  FreeValue(const Value& v);  // NOLINT: implicit on purpose, like the value itself
  FreeValue(Value&& v);       // NOLINT
  FreeValue(const FreeValue& o);
  FreeValue(FreeValue&& o) noexcept;
  FreeValue& operator=(const FreeValue& o);
  FreeValue& operator=(FreeValue&& o) noexcept;
  ~FreeValue();

  const Value& get() const;
  Value& get();  // makes room for a value when null
  bool is_null() const;
  bool operator==(const FreeValue& o) const;

 private:
  std::unique_ptr<Value> v_;  // empty means null
};

}  // namespace drav::json
