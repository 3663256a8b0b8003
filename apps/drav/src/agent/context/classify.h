#pragma once
// Pure reads of what the user typed: message or shell command, a request for parallel work,
// and the token cost of attached PDFs.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace drav::agent {

bool classify_prompt(std::string_view text);
bool is_known_command(std::string_view word);
bool looks_like_shell_syntax(std::string_view text);
bool mentions_parallel_work(std::string_view text);
// Each attachment is its base64 text.
std::uint64_t estimate_pdf_pages(std::uint64_t tokens, std::span<const std::string_view> attachments_b64);
std::uint64_t estimate_pdf_pages(std::uint64_t tokens, std::string_view attachment_b64);

// Standard base64 with padding; false when the text is not canonical base64.
bool decode_base64(std::string_view text, std::string& out);

}  // namespace drav::agent
