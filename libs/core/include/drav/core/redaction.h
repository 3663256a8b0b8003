#pragma once
// Masking of secret-looking values before text leaves the process. Every function is
// pure, thread-safe and total: any input (invalid UTF-8 included) gives a result.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace drav::core {

inline constexpr std::string_view kRedactedMarker = "[REDACTED]";

struct Redacted {
  std::string text;
  std::size_t count = 0;  // number of replaced matches, over every pass
};

enum class RedactionKind { PemBlock, Assignment, Token, Email };

// The broad filter for logs, crash notes, exports, shared transcripts and summaries.
Redacted redact_report_text(std::string_view text, bool redact_paths);
// The careful filter for tool output and probe output; `full` adds the settings-line
// and long-token passes.
Redacted redact_secrets(std::string_view text, bool full);
bool looks_secret(std::string_view text);

// The building blocks, exposed for their own tests.
bool looks_mixed(std::string_view s);
bool value_looks_secret(std::string_view value);
// (ok, bytes consumed)
std::pair<bool, std::size_t> quoted_literal(std::string_view s);
std::pair<bool, std::size_t> code_reference(std::string_view s);
std::optional<std::size_t> identifier_prefix(std::string_view s);
std::string_view trim_quotes(std::string_view s);
std::string normalise_env_name(std::string_view name);
bool is_plain_word(std::string_view s);
// The settings-line pass decision on one value (already trimmed): true when masked.
bool settings_value_needs_mask(std::string_view value);
bool is_plain_url(std::string_view u);

// Number of rows in the shared pattern table, and the kind of a row (0-based).
std::size_t redaction_pattern_count();
RedactionKind redaction_pattern_kind(std::size_t row);

}  // namespace drav::core
