#pragma once
// The panel's language helpers and the fallbacks it offers without a language server: the
// project's server label, syntax names, identifiers, grep definitions, document completions and
// the Rust compiler check.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/channel.h"
#include "review/mod.h"

namespace drav::review {

const char* language_server_for_project(const std::filesystem::path& root);
std::string syntax_of_path(const std::filesystem::path& path);

bool is_identifier_char(char32_t c);
// The identifier at a character index of one line, none for keywords, short or numeric words.
std::optional<std::string> identifier_at(std::string_view line, std::size_t index);

std::optional<HoverEntry> grep_definition(const std::filesystem::path& root, const std::string& word);
std::vector<std::string> word_completions(std::string_view text, std::string_view word);
std::vector<std::string> merge_completions(const std::vector<std::string>& first, const std::vector<std::string>& second,
                                           std::string_view word, std::size_t limit);
// `cargo check` errors of one file; `search_path` replaces PATH for the program search.
std::vector<ErrorPair> cargo_check_errors(const std::filesystem::path& root, const std::string& file,
                                          const std::optional<std::string>& search_path = std::nullopt);

void grep_hover_worker(core::Sender<std::optional<HoverEntry>> tx, std::filesystem::path root, std::string word);
void cargo_check_worker(core::Sender<std::vector<ErrorPair>> tx, std::filesystem::path root, std::string file);

}  // namespace drav::review
