#pragma once
// The child side of an MCP task: reads its instructions on standard input, runs one headless turn in
// the task's folder under that folder's permissions, and writes its end on standard output.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "agent/headless/headless.h"
#include "drav/core/channel.h"

namespace drav::agent {

inline constexpr std::string_view mcp_task_stderr_prefix = "drav-mcp-task: ";

struct McpTaskTimings {
  std::chrono::milliseconds instructions_wait{30'000};
  std::chrono::milliseconds ask_slice{500};
};

class McpFolderApprover final : public TaskApprover {
 public:
  McpFolderApprover(core::Receiver<mcp_serve::TaskAnswer> answers, std::filesystem::path folder, std::string client,
                    bool can_ask, int out_fd, std::chrono::milliseconds ask_slice);
  ApprovalVerdict decide(std::uint8_t kind, std::string_view detail, TaskDeadline deadline,
                         const std::function<bool()>& handed_off) override;
  std::string approved_note() override;
  std::string refused_note() override;

  std::string decided_by;
  std::uint64_t ask_count = 0;

 private:
  core::Receiver<mcp_serve::TaskAnswer> answers_;
  std::filesystem::path folder_;
  std::string client_;
  bool can_ask_ = false;
  int out_fd_ = 1;
  std::chrono::milliseconds ask_slice_;
};

std::vector<std::string> task_tool_allowlist(bool edit, bool run, bool can_ask);
std::string folder_permission_lines(std::string_view client, std::string_view folder, bool edit, bool run, bool can_ask,
                                    std::string_view task);
std::string ask_detail_text(std::string_view detail);
void write_report_line(int fd, const mcp_serve::TaskWireReport& report);

// `drav mcp task`: the exit code (0 a turn ran, 2 none could start).
int run_mcp_task();
int run_mcp_task_on(int in_fd, int out_fd, const McpTaskTimings& t);

}  // namespace drav::agent
