#pragma once
// A Drive prompt object (`*.prompt.json`) read for opening or running.
#include <filesystem>

#include "library/prompt.h"

namespace drav::agent {

// The parsed prompt; one whose strings and inputs are all empty when the file is missing,
// unreadable, not UTF-8 or not a prompt object.
library::PromptObj open_prompt_object(const std::filesystem::path& path);

}  // namespace drav::agent
