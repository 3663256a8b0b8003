#pragma once
// Prompts in their two file formats (the markdown prompt and the `*.prompt.json` object), the
// `{{name}}` placeholders, and filling a prompt with the user's values.
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "drav/core/result.h"
#include "library/records.h"

namespace drav::core {
template <typename T>
class Sender;
}

namespace drav::library {

struct PromptObj {
  std::string title;
  std::string description;
  std::string body;
  std::string name;
  std::vector<std::string> inputs;

  static Result<PromptObj> deserialize(std::string_view text);
  std::string serialize() const;
  bool operator==(const PromptObj&) const = default;
};
const json::TypeDesc& json_desc(json::Tag<PromptObj>);

struct ParsedPrompt {
  std::vector<PromptInput> inputs;
  std::string body;
  std::optional<std::string> name, title, description;
};

using PromptValues = std::map<std::string, std::string>;

ParsedPrompt parse_prompt_markdown(std::string_view text);
// Written in place (created or truncated); the folder must exist.
std::expected<void, std::error_code> write_prompt_object(const std::filesystem::path& path, const PromptObj& obj);

// Placeholder names of a body, each once, in order of first use.
std::vector<std::string> placeholder_names(std::string_view body);

std::optional<std::string> resolve_prompt_input(const PromptValues& values, const std::vector<PromptInput>& inputs,
                                                std::string_view name);
bool is_missing_input(const PromptValues& values, const std::vector<PromptInput>& inputs, const PromptInput& input);
// The names of required inputs that have no value.
using MissingInputs = std::vector<std::string>;
// The filled text, or the required inputs without a value (empty: the prompt cannot be read).
std::expected<std::string, MissingInputs> load_prompt_file(const LibraryItem& item, const PromptValues& values);

// The prompt's body: a built-in's own text, the cached body, or the file read now.
std::optional<std::string> prompt_body(const LibraryItem& item);

std::string prompt_cache_key(const LibraryItem& item);
void cache_prompt_body(const LibraryItem& item, std::string body);

// True exactly for the slash commands the agent pane handles itself ("/plan", ...); the
// comparison is exact, and arguments are no part of the text.
bool is_builtin_slash_command(std::string_view text);
// The prompt of that exact name that "/name" runs: one per name (the later item wins), never
// one that is off or whose "/name" is a built-in command.
const LibraryItem* usable_prompts(const std::vector<LibraryItem>& items, std::string_view name);

struct SlashPromptRequest {
  LibraryItems items;
  std::string name;                  // without its slash
  std::optional<std::string> extra;  // text sent after the prompt's own
  PromptValues values;
};

struct SlashInputRow {
  std::string name;
  std::string description;
  std::string value;  // the given one (even blank), else the default, else empty
  bool required = true;
  bool operator==(const SlashInputRow&) const = default;
};

namespace slash_prompt {
struct NeedsInputs {
  std::string name;
  std::string title;
  std::vector<SlashInputRow> inputs;
  bool operator==(const NeedsInputs&) const = default;
};
struct Ready {
  std::string text;
  bool operator==(const Ready&) const = default;
};
struct Failed {
  std::string message;
  bool operator==(const Failed&) const = default;
};
}  // namespace slash_prompt
using SlashPromptResult = std::variant<slash_prompt::NeedsInputs, slash_prompt::Ready, slash_prompt::Failed>;

// The prompt filled for the request; reads the prompt's file, so it belongs on a worker.
SlashPromptResult fill_slash_prompt(const SlashPromptRequest& request);
// The worker's body: sends fill_slash_prompt's one result on the reply channel.
void expand_slash_prompt(SlashPromptRequest request, core::Sender<SlashPromptResult> reply);

}  // namespace drav::library
