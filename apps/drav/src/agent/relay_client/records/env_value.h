#pragma once
// The value of one Drive environment variable, by its source.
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

// The command's stdout (lossy UTF-8, trimmed) when it exits 0, else "<error: {source} failed>".
std::string run_env_value_command(const EnvVar& var, const EnvCommand& command);

// "1password": op read REF; "lastpass": lpass show --password REF (REF is the value without
// single quotes, one argument); "command": the value as a command line; otherwise the value.
std::string resolve_env_value(const EnvVar& var);

}  // namespace drav::relay
