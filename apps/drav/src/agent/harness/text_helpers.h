#pragma once
// Small helpers the harness shares: the evicted-results folder, safe file names, free names
// in a folder, the shortened tail of tool output, and text pieces for the edit tool and the
// syntax checkers.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/utf8.h"

namespace drav::relay {

inline constexpr std::size_t kOutputTailLimit = 8'000;
inline constexpr std::size_t kOutputTailKeep = 6'000;

// Every character but ASCII letters, digits and "-" becomes one "_".
std::string file_safe_id(std::string_view id);
// <account conversations>/evicted/<file_safe_id or "session">; only the path is built.
std::filesystem::path evicted_dir_for_session(std::string_view session_id);
// The name itself when free, else "stem (n).ext" for the first free n up to 999.
std::optional<std::filesystem::path> unique_path_in_folder(const std::filesystem::path& folder,
                                                           std::string_view name);
// Text over 8,000 bytes keeps its last 6,000 (cut on a character boundary), with the
// omission note in front when asked.
void keep_output_tail(std::string& text, bool with_note);
// The pieces between "\n"; non-blank pieces starting with `old_indent` get `new_indent`.
std::vector<std::string> reindent_lines(std::string_view text, std::string_view old_indent,
                                        std::string_view new_indent);
// The distinct maximal runs of Unicode letters, digits and "_".
std::set<std::string, std::less<>> word_set(std::string_view text);
std::size_t shared_word_count(const std::set<std::string, std::less<>>& a,
                              const std::set<std::string, std::less<>>& b);
// The non-empty pieces between white-space or control characters.
std::vector<std::string_view> split_tokens(std::string_view text);

}  // namespace drav::relay

namespace drav::agent {

// The white space that flattening folds into one space, and the other control characters it drops.
bool is_flatten_space(char32_t c);
bool is_other_control(char32_t c);

// decode_utf8_char with the common well-formed two- and three-byte forms inline.
inline core::DecodedChar decode_char(std::string_view s, std::size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
  const std::size_t left = s.size() - i;
  if (p[0] >= 0xC2 && p[0] < 0xE0 && left >= 2 && (p[1] & 0xC0) == 0x80)
    return {char32_t((p[0] & 0x1F) << 6 | (p[1] & 0x3F)), 2, true};
  if (p[0] > 0xE0 && p[0] < 0xF0 && p[0] != 0xED && left >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80)
    return {char32_t((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F)), 3, true};
  return core::decode_utf8_char(s, i);
}

// Runs of white space become one space, other control characters go, nothing at either end.
std::string flatten_to_one_line(std::string_view text);
// The same into a buffer the caller reuses (cleared first).
void flatten_into(std::string_view text, std::string& out);

}  // namespace drav::agent
