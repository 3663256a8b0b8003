#pragma once
// A fresh home for each settings test: HOME, XDG_DATA_HOME and APPDATA unset or pointed
// into a new temporary folder, DRAV_* variables cleared, everything restored afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace drav::settings::test {

class EnvGuard {
 public:
  EnvGuard() {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
    }
  }
  ~EnvGuard() {
    for (auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  static void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
  static void unset(const char* name) { ::unsetenv(name); }

  static constexpr const char* kNames[] = {"HOME", "XDG_DATA_HOME", "APPDATA", "USERPROFILE",
                                           "DRAV_TOKEN", "DRAV_API_KEY", "DRAV_RELAY_URL"};

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// HOME points at a new folder; the data root is HOME/.local/share/drav and the
// configuration folder HOME/.drav.
class TempHome : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/drav-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    home_ = tmpl;
    for (const char* name : EnvGuard::kNames) EnvGuard::unset(name);
    EnvGuard::set("HOME", home_.string());
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  std::filesystem::path data_root() const { return home_ / ".local" / "share" / "drav"; }
  std::filesystem::path config() const { return home_ / ".drav"; }

  static void write(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::optional<std::string> read(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  EnvGuard env_;
  std::filesystem::path home_;
};

}  // namespace drav::settings::test
