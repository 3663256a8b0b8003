#pragma once
// The value of one Drive environment variable, by its source.
#include <chrono>
#include <string>
#include <variant>
#include <vector>

namespace drav::relay {

// One variable of a Drive environment set.
struct EnvVar {
  std::string name;
  std::string value;
  std::string source;  // "literal", "command", "1password", "lastpass"
  std::string description;
};

// A command line for the helper shell, or a program and its arguments (no shell).
struct EnvCommandLine {
  std::string line;
};
struct EnvProgram {
  std::string program;
  std::vector<std::string> args;
};
using EnvCommand = std::variant<EnvCommandLine, EnvProgram>;

// A password manager waiting for an unlock would hold the export for good: each command gets
// this long before its process group is ended.
inline constexpr std::chrono::milliseconds kSecretCommandLimit{30'000};

// The command's stdout (lossy UTF-8, trimmed) when it exits 0 within the limit, else
// "<error: {source} failed>". Its stdin and stderr are /dev/null; it leads its own process
// group, which is ended whole on timeout. Blocks: safe on any thread but the GUI's.
std::string run_secret_reference_command(const EnvVar& var, const EnvCommand& command,
                                         std::chrono::milliseconds limit = kSecretCommandLimit);

// "1password": op read REF; "lastpass": lpass show --password REF (REF is the value without
// single quotes, one argument); "command": the value as a command line; otherwise the value.
std::string resolve_env_value(const EnvVar& var, std::chrono::milliseconds limit = kSecretCommandLimit);

}  // namespace drav::relay
