#pragma once
// A small Language Server Protocol client: one server process, a writer and a reader thread,
// and the tables the review panel polls each frame.
#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/channel.h"
#include "drav/core/json/value.h"
#include "drav/core/result.h"

namespace drav::lsp {

inline constexpr std::size_t kMaxLspBody = 67'108'864;
inline constexpr std::size_t kLspReadBuffer = 8'192;

struct LspDiagnostic {
  std::string message;
  std::uint64_t line = 0;
  std::uint64_t severity = 1;
  bool operator==(const LspDiagnostic&) const = default;
};

// What the reader thread and the panel share.
struct LspShared {
  std::mutex responses_lock;
  std::map<std::int64_t, json::Value> responses;
  std::mutex diagnostics_lock;
  std::map<std::filesystem::path, std::vector<LspDiagnostic>> diagnostics_by_file;
  std::atomic<bool> ready{false};
  // Set by the reader thread as it ends: nothing more will be answered.
  std::atomic<bool> reader_ended{false};
};

// A buffered reader over a byte source that returns how many bytes it gave (0: end, <0: error).
class LspReader {
 public:
  using Source = std::function<long(char*, std::size_t)>;
  explicit LspReader(Source source);
  // One line up to and including "\n" (or to the end); none at end or on an error.
  std::optional<std::string> read_line();
  // Exactly `n` bytes; none on a short read.
  std::optional<std::string> read_exact(std::size_t n);

 private:
  bool fill();
  Source source_;
  std::vector<char> buf_;
  std::size_t pos_ = 0, len_ = 0;
};

// One framed message; none once the stream can no longer be read.
std::optional<json::Value> read_lsp_message(LspReader& reader);
// "Content-Length: N\r\n\r\n" and the compact body.
std::string frame_lsp_message(const json::Value& body);

std::vector<LspDiagnostic> parse_diagnostics(const json::Value& array);
std::optional<LspDiagnostic> parse_diagnostic(const json::Value& v);
json::Value lsp_configuration_reply(std::size_t count);

// RFC 3986: every byte but the unreserved set and "/" is percent-encoded.
std::string file_uri_from_path(const std::filesystem::path& path);
std::optional<std::filesystem::path> path_from_file_uri(std::string_view uri);

struct LspStart {
  std::string program;
  std::vector<std::string> args;
  const char* server_name = "";
  std::filesystem::path root;
  json::Value initialize;  // the whole request, id 1
  std::optional<std::string> search_path;  // replaces PATH for the program search
};

class LspClient {
 public:
  // Spawns the server and queues `initialize` first; an error when it cannot run.
  static Result<std::unique_ptr<LspClient>> start(LspStart how);
  ~LspClient();
  LspClient(const LspClient&) = delete;
  LspClient& operator=(const LspClient&) = delete;

  const char* server_name() const { return server_name_; }
  pid_t pid() const { return pid_; }
  bool ready() const { return shared_->ready.load(); }
  bool reader_ended() const { return shared_->reader_ended.load(); }
  std::int64_t next_id() const { return next_id_; }

  std::int64_t request(const std::string& method, json::Value params);
  void notify(const std::string& method, json::Value params);
  // The stored response for `id`, taken out.
  std::optional<json::Value> take_response(std::int64_t id);
  LspShared& shared() { return *shared_; }

 private:
  friend void lsp_shutdown(LspClient& c);
  LspClient() = default;
  pid_t pid_ = -1;
  std::optional<core::Sender<json::Value>> writer_;
  const char* server_name_ = "";
  std::shared_ptr<LspShared> shared_;
  std::int64_t next_id_ = 2;
};

std::int64_t lsp_request(LspClient& c, const std::string& method, json::Value params);
void lsp_notify(LspClient& c, const std::string& method, json::Value params);
json::Value lsp_position_params(const std::filesystem::path& path, std::uint32_t line, std::uint32_t character);
std::int64_t lsp_request_hover(LspClient& c, const std::filesystem::path& path, std::uint32_t line, std::uint32_t character);
std::int64_t lsp_request_completion(LspClient& c, const std::filesystem::path& path, std::uint32_t line,
                                    std::uint32_t character);
// Queues shutdown and exit, then ends the server's process group off the calling thread.
void lsp_shutdown(LspClient& c);

// The thread bodies, public for tests that drive them over their own pipes.
void lsp_writer_thread(core::Receiver<json::Value> rx, int fd);
void lsp_reader_thread(int fd, core::Sender<json::Value> tx, std::shared_ptr<LspShared> shared);

}  // namespace drav::lsp
