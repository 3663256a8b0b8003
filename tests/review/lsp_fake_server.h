/*
 * Runs a Python script as the server behind an LSP client, then lets a test read back what that
 * server received. Script, log and message log share one directory, so the reader must be given
 * the directory the start was given. The server is a separate process, so a test can poll for its
 * effects instead of expecting them at once.
 */
#pragma once
// Starts the scripted fake language server of tests/lsp for a test.
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "lsp/client.h"
#include "review/services.h"
#include "support/file_bytes.h"
#include "support/test_dirs.h"

namespace drav::test {

inline std::unique_ptr<lsp::LspClient> start_fake_lsp(const std::filesystem::path& dir, const std::string& script,
                                                      const std::filesystem::path& root) {
  write_file(dir / "script.json", script);
  auto c = lsp::LspClient::start(lsp::LspStart{"/usr/bin/python3",
                                               {std::string(source_dir()) + "/tests/lsp/fake_lsp.py", "--script",
                                                (dir / "script.json").string(), "--log", (dir / "server.log").string()},
                                               "fake",
                                               root,
                                               review::initialize_request(root),
                                               std::nullopt});
  // A failed start is recorded but does not stop the test, so the caller gets null and must check
  // it before use.
  EXPECT_TRUE(c) << (c ? "" : c.error().message);
  return c ? std::move(*c) : nullptr;
}

// The messages the fake server has received, one JSON text per entry.
inline std::vector<json::Value> fake_lsp_messages(const std::filesystem::path& dir) {
  std::ifstream in(dir / "server.log.msgs");
  std::vector<json::Value> out;
  std::string line;
  // A log that does not exist yet fails the first read, which gives an empty list, not an error.
  while (std::getline(in, line))
    if (!line.empty()) out.push_back(json::Value::parse(line));
  return out;
}

template <class F>
bool eventually(F f) {
  using namespace std::chrono_literals;
  // The condition runs before the first sleep and then about every 10 ms, so it must bear repeated
  // calls; a call that blocks is not cut short by the 60 seconds.
  for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;) {
    if (f()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

}  // namespace drav::test
