#pragma once
// Temporary git repositories for the review panel's tests, driven by the real git.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/file_bytes.h"
#include "support/temp_home.h"

namespace drav::test {

inline std::string quoted(const std::filesystem::path& p) {
  std::string out = "'";
  for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs a /bin/sh line and returns its stdout; a failing line fails the test.
inline std::string sh_in(const std::filesystem::path& dir, const std::string& line) {
  const std::string cmd = "cd " + quoted(dir) + " && " + line;
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) {
    ADD_FAILURE() << "popen: " << cmd;
    return out;
  }
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = ::pclose(p);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd << "\n" << out;
  return out;
}

class ReviewRepoTest : public TempHomeTest {
 protected:
  std::filesystem::path repo;
  void SetUp() override {
    repo = home() / "repo";
    std::filesystem::create_directories(repo);
    sh("git init -q -b main && git config user.email t@e && git config user.name T");
  }
  std::string sh(const std::string& line) { return sh_in(repo, line); }
  void write(const std::filesystem::path& rel, const std::string& text) { write_file(repo / rel, text); }
  void commit(const std::string& message = "c") { sh("git add -A && git commit -q --allow-empty -m '" + message + "'"); }
};

}  // namespace drav::test
