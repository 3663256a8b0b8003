#pragma once
// Which paths name files that hold credentials (by their name, or as the app's own secret
// files), which of them a tool call names, and the notices of values masked out of a result.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "agent/relay_client/wire/tool_args.h"

namespace drav::relay {

bool is_secret_file_path(std::string_view path);
// The app's own secret files; a relative path counts only against `base`.
bool secret_path_guard(std::string_view path, const std::optional<std::string>& base);
bool is_secret_path(std::string_view path);
// A file read's `path` exactly as written when it names a secret file; the caller knows which
// calls read one.
std::optional<std::string> check_read_secret_path(const ToolArgs& args, const std::optional<std::string>& base);
// The first secret path a call names: its `path`, else a word of run_command's command.
std::optional<std::string> check_command_secret_paths(std::string_view tool, const ToolArgs& args,
                                                      const std::optional<std::string>& base);
// The masked text and the number of masked values; untouched with the switch off.
std::pair<std::string, std::size_t> mask_tool_output(std::string_view tool, const ToolArgs& args,
                                                     std::string result, bool tools_flag);
std::string masked_secrets_notice(std::string_view tool, std::size_t count);
std::string append_masking_note(std::string result, std::size_t count);

// The comparison form of a path: components under either separator, `.` dropped, `..`
// taking a name, "/" separators, fully lower-cased.
std::string normalize_for_compare(std::string_view path);

}  // namespace drav::relay
