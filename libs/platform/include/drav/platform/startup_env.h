#pragma once
// The environment block the kernel handed this process at start. Removing a variable from the
// environment leaves its bytes there, and /proc/<pid>/environ shows that block to anyone
// running as the same user, a child of this process too.
#include <string_view>

#include "drav/core/result.h"

namespace drav::platform {

// Removes every NAME=... entry from the environment and overwrites the bytes of those that
// lie in the start-up block with NULs. The value is the number of entries overwritten.
// Call it before other threads start: the environment is not guarded.
drav::Result<int> erase_startup_env_var(std::string_view name);

}  // namespace drav::platform
