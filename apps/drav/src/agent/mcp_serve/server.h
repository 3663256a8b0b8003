#pragma once
// The MCP task server's spine: the client link with its one output writer and the requests
// that wait for the client's replies, the read loop, tool-call workers and the relay runs.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/mcp_serve/tasks.h"
#include "agent/mcp_serve/wire.h"
#include "drav/core/clock.h"
#include "drav/core/json/value.h"

namespace drav::mcp_serve {

inline constexpr std::int64_t kMaxInFlightCalls = 32;

struct RpcReply {
  std::optional<json::Value> result;
  std::optional<json::Value> error;
};

// A one-shot slot: filled once by the read loop, or closed at the end of input.
class ReplySlot {
 public:
  void put(RpcReply r);
  void close();
  // The reply, or none when the limit passed or the slot closed without one.
  std::optional<RpcReply> wait(const core::Clock& clock, std::chrono::milliseconds limit);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<RpcReply> reply_;
  bool closed_ = false;
};

class ClientConnection {
 public:
  ClientConnection(int out_fd, core::Clock& clock) : out_fd_(out_fd), clock_(clock) {}

  ClientInfo info() const;
  void set_info(ClientInfo info);
  // One whole line under the output lock; failures are ignored.
  void write_rpc_line(std::string_view text);
  std::string new_request_id();
  void add_pending(const std::string& id, std::shared_ptr<ReplySlot> slot);
  std::shared_ptr<ReplySlot> take_pending(const std::string& id);
  void clear_pending();
  core::Clock& clock() const { return clock_; }

 private:
  int out_fd_;
  core::Clock& clock_;
  mutable std::mutex info_mu_;
  ClientInfo info_;
  std::mutex out_mu_;
  std::mutex pending_mu_;
  std::map<std::string, std::shared_ptr<ReplySlot>> pending_;
  std::atomic<std::uint64_t> next_request_{1};
};

AskVerdict verdict_of_reply(const std::optional<RpcReply>& reply);
AskVerdict request_elicitation(ClientConnection& conn, const std::string& message, std::chrono::milliseconds limit);

// The server's asker: questions go to the client as elicitation requests.
class ElicitingAsker final : public ApprovalAsker {
 public:
  explicit ElicitingAsker(std::shared_ptr<ClientConnection> c) : conn_(std::move(c)) {}
  AskVerdict ask_approval(const std::string& message, std::chrono::milliseconds limit) override {
    return request_elicitation(*conn_, message, limit);
  }

 private:
  std::shared_ptr<ClientConnection> conn_;
};

// Relay runs on Drav's relay through the API-run calls.
class RelayBackedRuns final : public RelayRunService {
 public:
  std::expected<ApiRun, StartError> open_relay_run(const std::string& api_key, const std::string& key) override;
  bool close_relay_run(const std::string& token, const std::string& run_id, const std::string& ending) override;
  bool has_own_model_keys() override;
};

struct McpTaskServer {
  std::string version;
  std::optional<std::string> api_key;
  std::shared_ptr<ClientConnection> client;
  std::shared_ptr<TaskTable> table;
  std::function<std::vector<settings::McpFolderGrant>()> folder_grants;
};

struct ToolCallError {
  std::int64_t code;
  std::string message;
};

json::Value tool_call_result(const std::string& text, json::Value value, bool is_error);
json::Value unknown_task_result(const std::string& task_id);
// `line` is the request's text, for the lexeme of a number too large for 64 bits.
std::expected<json::Value, ToolCallError> handle_tools_call(McpTaskServer& server, const json::Value& params,
                                                            std::string_view line = {});
// wait_seconds as a whole non-negative number written without fraction or exponent, capped at 50.
std::uint64_t read_wait_seconds(const json::Value& arguments, std::string_view line = {});

// Reads lines from in_fd until its end, then stops the server's work.
void mcp_server_loop(int in_fd, const std::shared_ptr<McpTaskServer>& server);

// The whole `mcp serve` mode on this process's standard streams, with the given launcher
// (null: this program started as "mcp task") and relay runs (null: the relay's).
int serve_mcp(std::shared_ptr<TaskLauncher> launcher, std::shared_ptr<RelayRunService> runs);

}  // namespace drav::mcp_serve
