#pragma once
// The `skill`, `prompt` and `mcp` commands: reading the arguments, the usage and error texts,
// and carrying each command out through the library and the MCP server list.
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace drav::cli {

enum class CliKind : std::uint8_t { skill, prompt, mcp };

namespace cmd {
struct Help {
  std::string usage;
};
struct List {
  CliKind kind;
};
struct New {
  CliKind kind;
  std::string name;
  bool project = false;
};
struct SkillAdd {
  std::string source;
  bool project = false;
};
struct SetEnabled {
  CliKind kind;
  std::string name;
  bool on = false;
};
struct PromptRun {
  std::string name;
  std::map<std::string, std::string> inputs;
};
struct McpAdd {
  std::string name;
  std::vector<std::string> command;  // the program, then its arguments
  std::vector<std::pair<std::string, std::string>> env;
  std::optional<std::string> url;
  std::vector<std::pair<std::string, std::string>> headers;
  bool project = false;
};
struct McpImport {
  std::optional<std::filesystem::path> file;  // none: standard input
  bool project = false;
};
}  // namespace cmd

using CliCommand = std::variant<cmd::Help, cmd::List, cmd::New, cmd::SkillAdd, cmd::SetEnabled, cmd::PromptRun,
                                cmd::McpAdd, cmd::McpImport>;

// The command word's usage text, without a final line feed; none for another word.
std::optional<std::string> usage_text(std::string_view word);
// The command, or the error text (exit code 2).
std::variant<CliCommand, std::string> parse_cli(std::string_view word, const std::vector<std::string>& args);
int cli_run_command(const CliCommand& command, const std::filesystem::path& folder, std::FILE* out, std::FILE* err);
// `word` is skill, prompt or mcp; the exit code.
int cli_main(std::string_view word, const std::vector<std::string>& args);
// What hints tell the user to type: "drav" when PATH reaches this executable, else its path.
std::string invocation_name();

}  // namespace drav::cli
