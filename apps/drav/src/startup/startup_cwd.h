#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drav::app {

// Fixes the process's current folder once, in window mode: a folder argument wins; a start in
// the program's own folder (or the system folder) moves to the home folder.
void choose_start_folder(const std::vector<std::string>& args);

// What choose_start_folder decides, with every input given, so tests need no real process.
struct StartFolderInputs {
  std::vector<std::string> args;                 // after the program name
  std::optional<std::filesystem::path> current;  // none when it cannot be read
  std::optional<std::filesystem::path> program_folder;
  std::optional<std::string> system_root;        // SystemRoot
  std::optional<std::filesystem::path> home;
};
std::optional<std::filesystem::path> decide_start_folder(const StartFolderInputs& in);

// The folder named by the first argument ("-p DIR", "--path DIR" or a positional DIR).
std::optional<std::string> folder_argument(const std::vector<std::string>& args);

// The plain form of an extended-length path where it names the same file, else unchanged.
std::string strip_verbatim_prefix(std::string_view path);
// ASCII letters lowercased and trailing separators removed.
std::string normalize_for_compare(std::string_view path);

}  // namespace drav::app
