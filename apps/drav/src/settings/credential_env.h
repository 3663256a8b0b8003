#pragma once
// Credentials that may come from the environment (DRAV_TOKEN, DRAV_API_KEY and others).
#include <optional>
#include <string>

namespace drav::settings {

// The variable's value when set and valid UTF-8. Until start-up keeps a table of secrets
// this reads the process environment for every name.
std::optional<std::string> credential_env_var(const char* name);

}  // namespace drav::settings
