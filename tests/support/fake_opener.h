#pragma once
// Fake xdg-open and gio first on a PATH of their own: each records its arguments, one per
// line, in <name>.args, may print an error and exits with the given status.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace drav::test {

class FakeOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("drav-opener-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    if (const char* p = std::getenv("PATH")) old_path_ = p;
    ::setenv("PATH", (dir_.string() + ":/usr/bin:/bin").c_str(), 1);
    ::unsetenv("DRAV_DISABLE_EXTERNAL_OPEN");
  }
  void TearDown() override {
    ::setenv("PATH", old_path_.c_str(), 1);
    ::unsetenv("DRAV_DISABLE_EXTERNAL_OPEN");
    std::filesystem::remove_all(dir_);
  }
  void fake(const std::string& name, int status, const std::string& err = "") {
    const std::filesystem::path p = dir_ / name;
    // The arguments go to a temporary file first, so a reader never sees the file half written.
    const std::string out = (dir_ / (name + ".args")).string();
    std::ofstream(p) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out << ".tmp' && mv '" << out
                     << ".tmp' '" << out << "'\n" << (err.empty() ? "" : "echo '" + err + "' >&2\n") << "exit " << status << "\n";
    ::chmod(p.c_str(), 0755);
  }
  std::optional<std::string> args(const std::string& name) {
    const std::filesystem::path p = dir_ / (name + ".args");
    if (!std::filesystem::exists(p)) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;
  std::string old_path_;
};

}  // namespace drav::test
