#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace drav::app {

// The release version baked in at build time.
std::string_view version();

// The texts the printing modes write.
std::string help_text();
std::string whatsnew_text();
std::string ide_usage_text();

// What the first argument asks for.
enum class Mode { Version, Help, Whatsnew, Review, McpServer, McpCli, Ide, Skill, Prompt, Window };
Mode dispatch_mode(const std::vector<std::string>& args);
bool is_mcp_management_command(const std::string* next);

// The window mode's runner, given the arguments after the program name; returns the exit code.
using WindowRunner = std::function<int(const std::vector<std::string>&)>;

// The program's single run routine; returns the process exit code.
int app_main(int argc, char** argv, const WindowRunner& run_window);

}  // namespace drav::app
