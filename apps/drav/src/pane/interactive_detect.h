#pragma once
// Which typed commands take over the pane as a live full-screen session.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace drav::pane {

enum class CliAgent : std::uint8_t { Codex, ClaudeCode, OpenCode, Copilot, Amp, Droid, Gemini };

struct AgentKind {
  CliAgent agent = CliAgent::Codex;
  friend bool operator==(const AgentKind&, const AgentKind&) = default;
};
struct RemoteKind {
  std::string user;  // may be empty
  std::string host;
  std::vector<std::string> ssh_args;
  friend bool operator==(const RemoteKind&, const RemoteKind&) = default;
};
struct ProgramKind {
  friend bool operator==(const ProgramKind&, const ProgramKind&) = default;
};

struct SessionKind {
  std::variant<AgentKind, RemoteKind, ProgramKind> value;
  static SessionKind program() { return {ProgramKind{}}; }
  bool is_agent() const { return std::holds_alternative<AgentKind>(value); }
  bool is_remote() const { return std::holds_alternative<RemoteKind>(value); }
  friend bool operator==(const SessionKind&, const SessionKind&) = default;
};

// A launch description for `command`, or none for an ordinary command.
std::optional<SessionKind> detect_interactive_program(std::string_view command);

}  // namespace drav::pane
