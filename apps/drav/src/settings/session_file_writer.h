#pragma once
// Replaces one small session file so readers see the old or the new bytes, never a part.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string_view>

#include "drav/core/result.h"

namespace drav::settings {

// Errors carry one of: "invalid path", "can't create {parent}: {error}",
// "can't write {temporary}: {error}", "can't save {target}: {error}".
// `mode` is the permission of the new file (0600 for secrets); none: 0666 less the umask.
Status write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                             std::optional<mode_t> mode = std::nullopt);

}  // namespace drav::settings
