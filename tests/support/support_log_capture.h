#pragma once
// A fixture whose diagnostic events go to a support log of its own in a fresh folder, with the
// once-only events reset, and that reads the log's lines back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "drav/core/log_sink.h"
#include "logsink/events.h"

namespace drav::test {

class SupportLogCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "drav-events-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    for (const char* v : {"DRAV_SUPPORT_LOG", "DRAV_DEBUG_LOG", "DRAV_DEBUG_LOG_LEVEL"}) ::unsetenv(v);
    drav::core::reset_log_sink_for_tests();
    drav::logsink::reset_once_only_events_for_tests();
    ASSERT_TRUE(drav::core::open_debug_log(root_));
  }
  void TearDown() override {
    drav::core::reset_log_sink_for_tests();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  std::vector<std::string> lines() const {
    std::ifstream in(root_ / "support.log");
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  std::filesystem::path root_;
};

}  // namespace drav::test
