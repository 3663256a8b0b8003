#pragma once
// The review panel's file editor: its frame, its save and the text helpers of its completions.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "review/mod.h"

namespace drav::review {

inline constexpr float kEditorHeaderHeight = 34.0f;
inline constexpr float kEditorStripHeight = 40.0f;
inline constexpr float kEditorRowHeight = 17.0f;

// The run of identifier characters that ends at a character index (clamped to the text).
std::string word_before(std::string_view text, std::size_t index);
// The byte offset of a character index; the text's length past its end.
std::size_t char_to_byte(std::string_view text, std::size_t index);

// "checking…", "✗ 2 errors", "Ctrl+S to save", "saved", or the unsaved-edits warning.
std::string editor_status_text(const ReviewEditor& e);
// The text field's id, for tests that give it the keyboard.
std::uint32_t editor_field_id();

// Starts writing the buffer over the file on a worker (through a symbolic link, keeping the
// file's mode); once written (ReviewPanel::poll_editor_save) the buffer counts as saved and the
// compiler check starts where it applies. False when no save started (one is still running).
bool save_editor(ReviewPanel& panel);
// The blocking write itself: false when nothing was written.
bool write_editor_file(const std::filesystem::path& path, const std::string& text);
// Starts the compiler check of the editor's file where it applies.
bool start_check(ReviewPanel& panel);
// The back control: closes the editor, after a warning while it holds unsaved edits. True when
// it closed.
bool close_editor(ReviewPanel& panel);

}  // namespace drav::review
