#pragma once
// Diagnostic event writers: one function per event kind, each building one JSON line
// and handing it to write_log_line. Events carry sizes, counts, durations, outcomes and
// fixed words; free texts are masked or reduced to safe tokens first.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace drav::logsink {

// Masks the text, keeps at most 48 characters and maps everything but ASCII letters,
// digits, "-", ".", ":" and "_" to "_"; "?" when nothing useful is left.
std::string log_safe_token(std::string_view text);
// The first `max_chars` characters of `text`, mapped as above.
std::string safe_token_chars(std::string_view text, std::size_t max_chars);

// The longest start of `text` of at most 64 bytes that ends on a character boundary.
std::string_view cut_to_64_bytes(std::string_view text);

// "x86_64", or "x86_64 (emulated on ARM64)" when the native processor differs.
std::string startup_arch_text(std::string_view build_arch, const std::optional<std::string>& native);

// Start-up, once the renderer is chosen: the channel from the current settings snapshot,
// this build's version.
void log_startup_event(std::string_view renderer_reason);
// The same line with the channel setting and version given.
void log_startup_event(std::string_view renderer_reason, bool beta_updates,
                       std::string_view version);
void log_export_event(std::uint64_t archive_bytes, std::uint64_t files, std::uint64_t items);
void log_mcp_event(std::string_view source, std::string_view tool, std::uint64_t arg_bytes,
                   std::uint64_t result_bytes, std::uint64_t ms, std::string_view outcome);
void log_fs_ledger_event(std::string_view stage, std::string_view kind, std::uint64_t records);
// `crash_note_secs` is the crash note's time, or none when no note was saved.
void log_frame_panic_event(std::string_view action, std::optional<std::uint64_t> crash_note_secs,
                           std::string_view location, std::uint64_t in_window,
                           std::uint32_t session);
void log_retired_pin_event(std::string_view site, std::string_view pinned);
// Once per site per process.
void log_ui_degraded_event(std::string_view site);
// Once per (list, slot) per process.
void log_font_skipped_event(std::string_view list, std::uint64_t slot, std::uint64_t bytes);
void log_syntax_check_event(std::string_view lang, std::string_view outcome, std::uint64_t ms);
void log_frame_breaker_event(std::string_view action);
void log_renderer_crash_event(std::string_view action, std::string_view matched,
                              std::string_view via, std::string_view location);
void log_renderer_error_event(std::string_view error_class, std::uint32_t seq);
void log_renderer_failed_event(std::string_view renderer_why, std::string_view error,
                               bool falling_back);
void log_renderer_wedged_event(std::uint32_t seq, bool marker);
void log_handoff_started_event(std::uint64_t arn_bytes);
void log_handoff_rollback_event(std::string_view action, bool ok);
void log_keychain_refused_event(std::string_view op, std::string_view name,
                                std::string_view kind);
void log_checkpoint_failed_event(std::string_view stage, std::string_view kind,
                                 std::uint64_t bytes);
void log_thumbnail_refused_event(std::uint64_t w, std::uint64_t h, std::uint64_t len);
void log_conversation_save_failed_event(std::string_view stage, std::string_view kind,
                                        std::uint64_t bytes);
// A conversation file set aside (not JSON) or left in place (JSON that does not fit).
void log_conversation_quarantined_event(std::uint64_t bytes, std::uint64_t line, std::uint64_t column);
void log_conversation_unreadable_event(std::uint64_t bytes, std::uint64_t line, std::uint64_t column);

// Tests only: forget which once-only events were written.
void reset_once_only_events_for_tests();

}  // namespace drav::logsink
