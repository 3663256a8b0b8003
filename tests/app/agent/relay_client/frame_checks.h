#pragma once
// Verdict tables for the turn protocol records: "=" and the compact text written back, or the
// start of the failure message ("" for any failure).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/agent/relay_client/wire/records/record_checks.h"
#include "drav/core/json/record.h"

namespace drav::test {

template <class T, class ReadFn>
void check_verdicts(const std::vector<Row>& rows, ReadFn read) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.input);
    auto got = read(row.input);
    if (row.want.starts_with("=")) {
      ASSERT_TRUE(got.has_value()) << got.error().text();
      EXPECT_EQ(json::to_json(*got), row.want.substr(1));
    } else {
      ASSERT_FALSE(got.has_value()) << "read as " << json::to_json(*got);
      EXPECT_TRUE(got.error().message.starts_with(row.want)) << got.error().text();
    }
  }
}

template <class T>
void check_text_verdicts(const std::vector<Row>& rows) {
  check_verdicts<T>(rows, [](const std::string& s) { return json::from_json<T>(s); });
}

}  // namespace drav::test
