#pragma once
// Library prompts run from "/name args": whether a typed line is such a run and with which
// values, and the small texts around prompts (placeholders, forms from a text).
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "drav/core/result.h"
#include "library/prompt.h"

namespace drav::agent {

struct PromptInput {
  std::string name = {};
  std::string description = {};
  std::optional<std::string> default_value = {};
  bool required = false;
  bool operator==(const PromptInput&) const = default;
};

struct PromptForm {
  std::string title = {};
  std::string body = {};
  std::vector<PromptInput> inputs = {};
};

using library::is_builtin_slash_command;
// "/name rest" of a usable library prompt among the items: what fills it. The rest is the
// value of the first required input (else of the first input), or, for a prompt without
// inputs, the text sent after it. None for other text and for the built-in commands.
std::optional<library::SlashPromptRequest> slash_prompt_request(std::string_view typed,
                                                                const library::LibraryItems& items);
// Placeholder names ("{{ name }}") in order of first appearance.
std::vector<std::string> prompt_placeholders(std::string_view text);
std::optional<PromptForm> prompt_form_from_text(std::string_view title, std::string_view body);
// [start, end) in characters of the first placeholder of a pasted text.
std::optional<std::pair<std::size_t, std::size_t>> first_placeholder_span(std::string_view text);

}  // namespace drav::agent
