#pragma once
// A Result's failure as the text a user sees, so tests compare it with gtest's EXPECT_EQ.
#include <optional>
#include <string>

#include "drav/core/result.h"

namespace drav::test {

// Nothing when it worked, else the failure's message.
template <class T>
std::optional<std::string> failure_text(const Result<T>& r) {
  if (r) return std::nullopt;
  return r.error().message;
}

}  // namespace drav::test
