#pragma once
// A fresh home and support log for the conversation store's tests, with helpers to sign in,
// write and read files, and read the diagnostic events back.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agent/saved/conversation_store.h"
#include "agent/relay_client/wire/wire_msg.h"
#include "settings/data_dirs.h"
#include "support/support_log_capture.h"
#include "support/temp_home.h"

namespace drav::agent::saved_fixture {

namespace fs = std::filesystem;

inline constexpr const char* kAccountA = "0123456789abcdef";
inline constexpr const char* kAccountB = "fedcba9876543210";

// A stored message of that role and text.
inline relay::stored::WireMsg wire_msg(std::string role, std::string content) {
  relay::stored::WireMsg m;
  m.role = std::move(role);
  m.content = std::move(content);
  return m;
}

class StoreTest : public drav::test::SupportLogCapture {
 protected:
  void SetUp() override {
    drav::test::SupportLogCapture::SetUp();
    testing::reset_conversation_store();
    settings::set_current_account_key(std::nullopt);
  }
  void TearDown() override {
    settings::set_current_account_key(std::nullopt);
    drav::test::SupportLogCapture::TearDown();
  }
  // The list a background refresh puts in place of `before`; `before` itself when none
  // lands within 10 s.
  static ConversationList next_list(const ConversationList& before) {
    for (int i = 0; i < 1000; ++i) {
      ConversationList now = conversation_list_snapshot();
      if (now != before) return now;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return before;
  }
  // True when no refresh replaces `before` for a while: a refresh of these small folders
  // lands in a few milliseconds.
  static bool list_stays(const ConversationList& before) {
    for (int i = 0; i < 30; ++i) {
      if (conversation_list_snapshot() != before) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  static void sign_in(const char* key) { settings::set_current_account_key(std::string(key)); }
  static void sign_out() { settings::set_current_account_key(std::nullopt); }
  fs::path data_root() const { return home_.data_home() / "drav"; }
  fs::path home() const { return home_.root(); }
  static fs::path write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Events of one kind in the support log.
  std::vector<std::string> events(const std::string& kind) const {
    std::vector<std::string> out;
    for (const auto& l : lines())
      if (l.find("\"event\":\"" + kind + "\"") != std::string::npos) out.push_back(l);
    return out;
  }
  // A smallest readable conversation with the given title and owner.
  static std::string record(const std::string& title, const std::string& owner = "", std::uint64_t updated = 0) {
    return "{\"title\":\"" + title + "\",\"created_epoch\":1,\"updated_at\":" + std::to_string(updated) +
           ",\"owner_uid\":\"" + owner + "\",\"items\":[]}";
  }
  static void set_mtime_ticks(const fs::path& p, std::int64_t ticks) {
    struct timespec ts[2];
    ts[0].tv_sec = ts[1].tv_sec = ticks / 10'000'000;
    ts[0].tv_nsec = ts[1].tv_nsec = (ticks % 10'000'000) * 100;
    ::utimensat(AT_FDCWD, p.c_str(), ts, 0);
  }

  drav::test::TempHome home_;
};

}  // namespace drav::agent::saved_fixture
