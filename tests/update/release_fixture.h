#pragma once
// Releases for the self-update tests: keys and signatures made by the real minisign (fresh
// per test, no password, never committed), manifests written here from the documented
// payload layout, and log lines caught from the leveled log.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "drav/core/log.h"
#include "drav/update/signature.h"
#include "support/temp_home.h"

namespace drav::test {

inline std::string read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline int run(const std::string& command) { return std::system(command.c_str()); }

// JSON string text for the values these tests use (no control characters).
inline std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

class MinisignKey {
 public:
  MinisignKey(const std::filesystem::path& dir, const std::string& name)
      : pub_(dir / (name + ".pub")), sec_(dir / (name + ".key")) {
    EXPECT_EQ(run("minisign -G -W -f -p '" + pub_.string() + "' -s '" + sec_.string() + "' >/dev/null 2>&1"), 0)
        << "minisign is needed (scripts/install-deps)";
  }
  update::PublicKey key() const {
    auto k = update::decode_public_key(read_all(pub_));
    EXPECT_TRUE(k) << read_all(pub_);
    return k.value_or(update::PublicKey{});
  }
  std::string pub_text() const { return read_all(pub_); }
  // The whole signature text for the bytes, pre-hashed unless legacy.
  std::string sign(const std::string& bytes, bool legacy = false) const {
    const auto msg = sec_.parent_path() / "payload.bin";
    std::ofstream(msg, std::ios::binary) << bytes;
    const auto sig = sec_.parent_path() / "payload.minisig";
    EXPECT_EQ(run("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + sec_.string() + "' -m '" +
                  msg.string() + "' -x '" + sig.string() + "' -t 'drav test release' >/dev/null 2>&1 </dev/null"),
              0);
    // The peer agrees that the signature covers these bytes.
    EXPECT_EQ(run("minisign -V -q -p '" + pub_.string() + "' -m '" + msg.string() + "' -x '" + sig.string() + "'"),
              0);
    return read_all(sig);
  }

 private:
  std::filesystem::path pub_, sec_;
};

struct AssetEntry {
  std::string name;
  std::string sha256;
  std::string url = "https://example.invalid/x";
};

// The signed summary, laid out as documented: assets by name, then sequence, then tag.
inline std::string payload_for(const std::string& tag, std::uint64_t sequence, std::vector<AssetEntry> assets) {
  std::sort(assets.begin(), assets.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  std::string out = "{\"assets\":[";
  for (std::size_t i = 0; i < assets.size(); ++i)
    out += std::string(i ? "," : "") + "{\"name\":\"" + assets[i].name + "\",\"sha256\":\"" + assets[i].sha256 + "\"}";
  return out + "],\"sequence\":" + std::to_string(sequence) + ",\"tag_name\":\"" + tag + "\"}";
}

// A release document; the signature (when any) goes in as given.
inline std::string manifest_json(const std::string& tag, const std::string& sequence_text,
                                 const std::vector<AssetEntry>& assets, const std::string* signature,
                                 const std::string& html_url = "https://example.invalid/release") {
  std::string out = "{\"tag_name\":" + quoted(tag) + ",\"html_url\":" + quoted(html_url);
  if (!sequence_text.empty()) out += ",\"sequence\":" + sequence_text;
  out += ",\"assets\":[";
  for (std::size_t i = 0; i < assets.size(); ++i)
    out += std::string(i ? "," : "") + "{\"name\":" + quoted(assets[i].name) + ",\"sha256\":" +
           quoted(assets[i].sha256) + ",\"browser_download_url\":" + quoted(assets[i].url) + "}";
  out += "]";
  if (signature) out += ",\"signature\":" + quoted(*signature);
  return out + "}";
}

// Every log record while it lives, as "LEVEL target: message".
class CaughtLog {
 public:
  CaughtLog() {
    log::reset_for_tests();
    log::set_logger(&CaughtLog::handle);
    log::set_max_level(5);
    std::lock_guard g(mutex());
    lines().clear();
  }
  ~CaughtLog() { log::reset_for_tests(); }
  std::vector<std::string> take() const {
    std::lock_guard g(mutex());
    return std::exchange(lines(), {});
  }

 private:
  static void handle(log::Level level, std::string_view target, std::string_view message) {
    std::lock_guard g(mutex());
    lines().push_back(std::string(log::level_name(level)) + " " + std::string(target) + ": " + std::string(message));
  }
  static std::mutex& mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& lines() {
    static std::vector<std::string> l;
    return l;
  }
};

}  // namespace drav::test
