#pragma once
// Saving a copy of a file the agent made into the user's Downloads folder, in the background,
// never over a file that is already there.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace drav::agent {

// `$USERPROFILE/Downloads`; else the XDG download folder of user-dirs.dirs; else
// `$HOME/Downloads`; none without `USERPROFILE` and `HOME`.
std::optional<std::filesystem::path> downloads_folder();

using NoticeFn = std::function<void(std::string)>;
// Runs between choosing a free name and creating it (tests make the race happen there).
using ChosenNameHook = std::function<void(const std::filesystem::path&)>;

// The copy itself, blocking; returns the one notice of its outcome. The target is created
// exclusively, so a name another program takes meanwhile moves the copy to the next name.
std::string save_copy_in_folder(const std::filesystem::path& source, const std::filesystem::path& folder,
                                const ChosenNameHook& chosen = {});

// Returns at once; the outcome reaches the user as one notice.
void copy_to_downloads(const std::filesystem::path& source, NoticeFn notice = {});

}  // namespace drav::agent
