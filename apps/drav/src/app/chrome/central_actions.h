#pragma once
// What the central area's regions answer, carried out in the frame they answer: the tools
// panel's and Drive editor's actions, committed names from the vertical tab sidebar, the
// workers strip's notice, and the review editor that pops out when a file is dragged out.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "app/app.h"
#include "tools/mod.h"

namespace drav::app {

// Carries out what the tools panel or the Drive editor asked for this frame.
void apply_panel_action(App& app, const tools::PanelAction& action);

// The sidebar committed the name being edited: trimmed, it becomes the title of a tab that
// holds only that pane, else the pane's own name; empty clears it. The edit ends either way.
void commit_rename(App& app);

// The workers strip's answer for a worker whose conversation was never saved.
std::string nothing_to_open_notice(const std::string& worker_name);

// Opens a file in the review editor, creating the review panel rooted at `root_if_new` when
// there is none; the editor stays docked.
void open_in_review_editor(App& app, const std::filesystem::path& file, std::uint64_t line,
                           const std::filesystem::path& root_if_new);

}  // namespace drav::app
