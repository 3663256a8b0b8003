#pragma once
// Opening Drive objects from anywhere in the window: the tools panel shows its Drive tab and
// the object opens in the Drive editor beside it.
#include <filesystem>
#include <optional>

#include "agent/drive/drive_objects.h"
#include "app/app.h"
#include "library/prompt.h"

namespace drav::tools {
class DriveEditor;
}

namespace drav::app {

// The window's Drive editor, made on first use.
tools::DriveEditor& drive_editor(App& app);

// Workflows, notebooks, rules files and environment sets open in the editor; a prompt is not
// opened but handed back for the caller to run; a folder does nothing. The kind is the one the
// caller classified the path as.
std::optional<library::PromptObj> open_drive_object(App& app, const std::filesystem::path& path, agent::DriveKind kind);
// An empty workflow with no file yet, in the editor.
void drive_create_workflow(App& app);

}  // namespace drav::app
