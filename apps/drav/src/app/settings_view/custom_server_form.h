#pragma once
// The Connectors page's form for a local MCP server of the user's own: the check that turns its
// four texts into a server, and the form itself.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/connectors/connector_hooks.h"
#include "drav/core/result.h"

namespace drav::app {

struct CustomServerForm {
  std::string name, command, args, env;
  std::optional<std::string> error;
};

struct CustomServerDefinition {
  connectors::CustomServer server;
  std::vector<connectors::SecretPair> secrets;  // never written to mcp.json
};

inline constexpr std::string_view kCustomServerNeedsNameAndCommand = "A custom server needs a name and a command.";

// One argument per non-blank line, each trimmed.
std::vector<std::string> split_argument_lines(std::string_view text);
Result<CustomServerDefinition> validate_custom_server(std::string_view name,
                                                      std::string_view command,
                                                      std::string_view args, std::string_view env);

enum class CustomServerFormAction { open, close, add };

// "Custom server…" while closed, else the framed form; `busy` disables its buttons.
std::optional<CustomServerFormAction> custom_server_section(std::optional<CustomServerForm>& form, bool busy);

}  // namespace drav::app
