#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/result.h"
#include "drav/ui/window_host.h"
#include "version.h"

namespace drav::app {

// The texts the printing modes write.
std::string help_text();
std::string whatsnew_text();
std::string ide_usage_text();

// What the first argument asks for.
enum class Mode { Version, Help, Whatsnew, Review, McpServer, McpCli, Ide, Skill, Prompt, Window };
Mode dispatch_mode(const std::vector<std::string>& args);
bool is_mcp_management_command(const std::string* next);

struct RendererChoice;

// Runs the window with the given host options until it closes (the toolkit's event loop).
using WindowRunner = std::function<Status(const ui::HostOptions&)>;

// The main window's options for a renderer: "Drav", 1000 by 680, at least 560 by 400,
// no system decorations, Drav's icon.
ui::HostOptions window_options(const RendererChoice& choice);
ui::Image load_window_icon();

// Runs the window; a failed fast renderer is retried once with the compatibility one, and a
// window that cannot start is explained in a message box.
Status start_window(const RendererChoice& choice, const WindowRunner& run);
// The message box: zenity when a display and zenity are there, else standard error.
void show_failure_box(const std::string& text);

// The program's single run routine; returns the process exit code.
int app_main(int argc, char** argv, const WindowRunner& run_window);

}  // namespace drav::app
