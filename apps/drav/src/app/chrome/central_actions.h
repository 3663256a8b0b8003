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

namespace drav::app {

namespace tools_action {
struct PasteText { std::string text; };
struct RunPrompt { std::string name, text; };
struct LoadEnvVars { std::vector<std::pair<std::string, std::string>> vars; };
struct OpenConversation { std::filesystem::path conversation; };
struct OpenConversationBeside { std::filesystem::path conversation; };
struct NewTab {};
struct OpenTerminalRight { std::filesystem::path folder; };
struct OpenFolderInNewTab { std::filesystem::path folder; };
struct OpenFileInReview { std::filesystem::path file; std::uint64_t line = 1; };
struct InsertText { std::string text; };
struct ShowNotice { std::string text; };
struct ExportConversation { std::filesystem::path file; };
struct AdoptSignedOut {};
}  // namespace tools_action

// At most one per frame: the Drive editor's replaces the tools panel's.
using ToolsAction =
    std::variant<tools_action::PasteText, tools_action::RunPrompt, tools_action::LoadEnvVars,
                 tools_action::OpenConversation, tools_action::OpenConversationBeside, tools_action::NewTab,
                 tools_action::OpenTerminalRight, tools_action::OpenFolderInNewTab, tools_action::OpenFileInReview,
                 tools_action::InsertText, tools_action::ShowNotice, tools_action::ExportConversation,
                 tools_action::AdoptSignedOut>;

void apply_tools_action(App& app, const ToolsAction& action);

// The sidebar committed the name being edited: trimmed, it becomes the title of a tab that
// holds only that pane, else the pane's own name; empty clears it. The edit ends either way.
void commit_rename(App& app);

// The workers strip's answer for a worker whose conversation was never saved.
std::string nothing_to_open_notice(const std::string& worker_name);

// Opens a file in the review editor, creating the review panel rooted at `root_if_new` when
// there is none; the editor stays docked.
void open_in_review_editor(App& app, const std::filesystem::path& file, std::uint64_t line,
                           const std::filesystem::path& root_if_new);

// Pops the review editor out: answers the open file's path text, or nothing.
std::optional<std::string> pop_out_review_editor(review::ReviewPanel& review);

}  // namespace drav::app
