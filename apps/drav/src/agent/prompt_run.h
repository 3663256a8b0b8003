#pragma once
// Library prompts run from "/name args": whether a typed line is such a run, its inputs, and the
// small texts around prompts (titles, placeholders, the missing-inputs notice).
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

namespace drav::agent {

struct PromptInput {
  std::string name = {};
  std::string description = {};
  std::optional<std::string> default_value = {};
  bool required = false;
  bool operator==(const PromptInput&) const = default;
};

// One prompt of the library, in library order.
struct LibraryPrompt {
  std::string name = {};
  std::optional<std::string> title = {};
  std::string body = {};
  std::vector<PromptInput> inputs = {};
  bool operator==(const LibraryPrompt&) const = default;
};

namespace prompt_run {
struct NotAPrompt {
  bool operator==(const NotAPrompt&) const = default;
};
struct NeedsInputs {
  std::string name = {};
  std::string title = {};
  std::vector<std::pair<PromptInput, std::string>> inputs = {};  // each with its value so far
  bool operator==(const NeedsInputs&) const = default;
};
struct Ready {
  std::string name = {};
  std::optional<std::string> extra = {};
  std::map<std::string, std::string> inputs = {};
  bool operator==(const Ready&) const = default;
};
}  // namespace prompt_run
using PromptRun = std::variant<prompt_run::NotAPrompt, prompt_run::NeedsInputs, prompt_run::Ready>;

struct PromptForm {
  std::string title = {};
  std::string body = {};
  std::vector<PromptInput> inputs = {};
};

bool is_builtin_slash_command(std::string_view text);
// The usable prompt of that name: the last of its name, never one shadowing a built-in command.
std::optional<LibraryPrompt> usable_prompts(const std::vector<LibraryPrompt>& prompts, std::string_view name);
std::string prompt_title(const LibraryPrompt& p);
PromptRun run_library_prompt(std::string_view typed, const std::vector<LibraryPrompt>& prompts);
std::string missing_inputs_notice(const prompt_run::NeedsInputs& n);
// Placeholder names ("{{ name }}") in order of first appearance.
std::vector<std::string> prompt_placeholders(std::string_view text);
std::optional<PromptForm> prompt_form_from_text(std::string_view title, std::string_view body);
// [start, end) in characters of the first placeholder of a pasted text.
std::optional<std::pair<std::size_t, std::size_t>> first_placeholder_span(std::string_view text);

// The body with each "{{name}}" filled; fails with the placeholder names that have no value.
std::expected<std::string, std::vector<std::string>> load_prompt_file(std::string_view body,
                                                                      const std::map<std::string, std::string>& inputs);
// The library's prompts for a working folder, in library order, their inputs read from their
// placeholders.
std::vector<LibraryPrompt> library_prompts(const std::filesystem::path& folder);
// A prompt file's text; none when it cannot be read.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

}  // namespace drav::agent
