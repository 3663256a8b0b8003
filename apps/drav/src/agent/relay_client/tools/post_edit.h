#pragma once
// After an edit or a write: does the file still parse in its language? A change that broke
// a file that parsed before gets a short note; every doubt ends in silence.
#include <optional>
#include <string>
#include <string_view>

#include "agent/relay_client/tools/syntax.h"

namespace drav::relay {

inline constexpr std::size_t kSyntaxCheckLimit = 2'097'152;
inline constexpr std::chrono::seconds kSyntaxCheckDeadline{2};

bool syntax_check_enabled(bool harness_tools);
// The file's language by its name, none when it has no checked extension.
std::optional<SyntaxLang> syntax_lang_for_path(std::string_view path);
bool json_allows_comments(std::string_view path);
std::optional<std::string> check_syntax_after_edit(bool whole_file, std::string_view path,
                                                   const std::optional<std::string_view>& old_text,
                                                   std::string_view new_text, bool local,
                                                   std::chrono::milliseconds limit = kSyntaxCheckDeadline);
std::string syntax_failure_note(bool whole_file, std::string_view path, SyntaxLang lang, bool had_old,
                                const SyntaxVerdict& verdict);

}  // namespace drav::relay
