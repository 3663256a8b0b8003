#pragma once
// The review panel's file editor: its frame, its save and the text helpers of its completions.
#include <cstddef>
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

// Writes the buffer over the file (through a symbolic link, keeping the file's mode) and starts
// the compiler check where it applies; false when nothing was written.
bool save_editor(ReviewPanel& panel);
// The back control: closes the editor, after a warning while it holds unsaved edits. True when
// it closed.
bool close_editor(ReviewPanel& panel);

}  // namespace drav::review
