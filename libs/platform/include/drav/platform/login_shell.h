#pragma once
// Runs the user's login shell once to read the environment its profile sets up.
#include <chrono>
#include <string>
#include <string_view>

#include "drav/core/result.h"

namespace drav::platform {

// The shell to ask: SHELL when it is an absolute path to an executable, else /bin/bash,
// else /bin/sh.
std::string login_shell_program();

// Runs `shell -l -i -c script` with stdin from /dev/null and stderr discarded, in its own
// process group, without DRAV_TOKEN/DRAV_API_KEY in its environment, and returns what it
// wrote to stdout. Past `limit` the whole group is killed and the run fails; so does a
// non-zero exit status.
Result<std::string> run_login_shell(const std::string& shell, std::string_view script,
                                    std::chrono::milliseconds limit);

}  // namespace drav::platform
