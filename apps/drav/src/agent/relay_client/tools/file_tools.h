#pragma once
// The tools that read the working folder: read_file, list_dir, grep and find_files, locally
// or on the SSH host, and the glob tool's routing entry.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/relay_client/tools/turn_executor.h"

namespace drav::relay {

inline constexpr std::size_t kReadBudget = 24'000;

struct LocalToolOutcome {
  std::optional<FileVersion> observation;
  std::string title;
  std::string summary;
  std::string output;
  bool is_error = false;
};

LocalToolOutcome local_tool_outcome(std::string title, std::string summary, std::string output);
LocalToolOutcome tool_local_files(std::string_view name, const ToolArgs& args, const std::filesystem::path& cwd,
                                  const std::optional<RemoteTarget>& remote, bool tools);

// The window of a read, built line by line so a large file never has to be held whole.
class ReadWindow {
 public:
  ReadWindow(std::uint64_t offset, std::optional<std::uint64_t> limit, bool tools)
      : offset_(offset), limit_(limit), tools_(tools) {}
  // Bytes of the file in order; line ends may fall anywhere.
  void feed(std::string_view bytes);
  std::string finish();

 private:
  void end_line();
  std::uint64_t offset_;
  std::optional<std::uint64_t> limit_;
  bool tools_;
  std::string out_;
  std::string line_;
  std::uint64_t line_bytes_ = 0;
  std::uint64_t line_chars_ = 0;
  bool line_cr_ = false;
  std::uint64_t n_ = 0;     // lines seen
  std::uint64_t next_ = 0;  // the line the walk stands at
  bool walking_ = true;
  bool cut_ = false;
};

std::string render_read_window(std::string_view text, std::uint64_t offset, std::optional<std::uint64_t> limit,
                               bool tools);
std::string truncated_read_note(std::uint64_t first, std::uint64_t last, std::optional<std::uint64_t> total,
                                std::uint64_t next);
std::optional<std::string> unread_arguments_note(const ToolArgs& args, const std::vector<std::string>& read,
                                                 std::string_view hint);

// The dispatcher's answer for every name the routing table does not claim.
std::string run_local_file_tool(ToolCall& call);

// Puts glob, write_file, apply_patch and delete_file into the routing table.
void add_file_tools(ToolDispatcher& tools);

}  // namespace drav::relay
