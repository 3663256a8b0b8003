#pragma once
// "Save as markdown file": the proposed name and folder, the save dialog, and the worker that
// writes the plan where the user chose and reports by toast.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace drav::agent {

// The title trimmed, with path and shell characters as hyphens, plus ".md"; "Plan.md" for a blank one.
std::string plan_markdown_file_name(std::string_view title);

// The dialog's start folder: the XDG download folder, else ~/Downloads, else home (each if it exists).
std::filesystem::path plan_save_start_folder();

// What the save dialog answered.
struct PlanSaveAnswer {
  enum class Kind : std::uint8_t { Chosen, Cancelled, Unavailable } kind = Kind::Cancelled;
  std::filesystem::path path;
};
// Shown with the proposed file (start folder / name).
using PlanSaveDialog = std::function<PlanSaveAnswer(const std::filesystem::path& proposed)>;
PlanSaveAnswer zenity_save_dialog(const std::filesystem::path& proposed);

// The worker's body: ask, write atomically, toast the outcome (a cancel is silent).
void save_plan_as_markdown(std::string title, std::string markdown, const PlanSaveDialog& dialog);
// Runs save_plan_as_markdown with the zenity dialog on a detached thread.
void start_plan_markdown_save(std::string title, std::string markdown);

struct AgentSession;
// Saves the plan into the Drive's Plans folder on a detached thread; the pane's poll of the
// session's plan save jobs toasts the outcome. `attach` hands the notebook to the active session.
void start_plan_drive_save(AgentSession& s, std::string title, std::string markdown, bool attach);

}  // namespace drav::agent
