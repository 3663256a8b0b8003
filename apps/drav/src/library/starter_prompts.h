#pragma once
// The ten prompts that ship with the program: listed as built-in prompts, filled by name, and
// written once into a new Drive as editable prompt objects.
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "library/prompt.h"

namespace drav::library {

struct BuiltinPrompt {
  std::string_view name;
  std::string_view text;  // markdown with front matter, CRLF line ends
};

// In list order.
std::span<const BuiltinPrompt> builtin_prompts();
// The prompt object a list entry is seeded as.
PromptObj starter_prompt(const BuiltinPrompt& entry);

// The marker in the Drive's root that says the starter prompts were seeded.
inline constexpr std::string_view kStarterMarker = ".starter-prompts-1";
// Writes the starter prompts into `drive_root` unless the marker is there; silent on failure.
// The marker follows unless more than one prompt could not be written.
void seed_starter_prompts(const std::filesystem::path& drive_root);

std::size_t builtin_prompt_rank(std::string_view name);
// Stable, by builtin_prompt_rank of each item's name.
void sort_starter_prompts(std::vector<LibraryItem>& prompts);

}  // namespace drav::library
