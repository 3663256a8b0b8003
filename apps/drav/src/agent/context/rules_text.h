#pragma once
// The user's rules as one text for the turn, the fingerprints by which the context tracker
// notices a changed aspect, and the skills line of the folder's library.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "agent/drive/drive_objects.h"
#include "drav/core/json/free_value.h"

namespace drav::agent {

inline constexpr std::size_t kRulesBudget = 8192;

std::string drive_rules_text(bool rules_enabled);
std::uint64_t text_fingerprint(std::string_view text);
// One line per enabled skill of the folder's library, joined by "\n"; empty when the
// library was never loaded.
std::string library_skill_lines(const std::optional<std::filesystem::path>& folder);

// The body shared for a Drive object of the kind ("workflow", "prompt", "env", "notebook",
// "rules"): the JSON object of the first three, {"markdown": text} of the others; none when
// the text does not fit the kind.
std::optional<json::FreeValue> drive_object_json(std::string_view kind, std::string_view text);

}  // namespace drav::agent
