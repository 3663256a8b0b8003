#pragma once
// The system dialogs of the composer, each on a worker thread: the attachment file dialog and
// the folder dialog; and the tasks popover above the tasks chip.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agent/state/composer_state.h"
#include "chips/dir_picker.h"
#include "drav/core/channel.h"
#include "drav/ui/painter.h"

namespace drav::agent {

struct AttachmentRead;
struct TaskEntry;

// The folder dialog is the prompt helpers' own, shared with the pane's folder chip.
using chips::dialog_cd_commands;
using chips::spawn_pick_folder_dialog;
inline std::optional<std::pair<std::string, std::string>> poll_folder_dialog(
    std::optional<core::Receiver<FolderDialogAnswer>>& rx) {
  return chips::choose_folder_with_dialog(rx);
}

// The attachment file dialog (or DRAV_TEST_ATTACH's paths) and the reading of what it chose.
core::Receiver<AttachmentRead> start_attachment_dialog(bool pdf_allowed, std::size_t remaining, std::uint64_t budget);

// The composer's small popovers: their frame colours and padding (pushed before Begin, popped
// after End) and their filled buttons.
void push_popover_style();
void pop_popover_style();
bool popover_button(const char* label, ui::Rgba text, ui::Rgba fill);

// Draws the popover with its bottom-left corner at `bottom_left`; returns its rectangle.
ui::Rect draw_tasks_popover(std::uint64_t salt, ui::Vec2 bottom_left, const std::vector<TaskEntry>& tasks,
                            std::size_t done);

}  // namespace drav::agent
