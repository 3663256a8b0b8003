#pragma once
// The back half of a skill import: finds the skills in a local folder, tests every one before
// anything is written, records them in library.json, then installs each into the skills
// folder of its scope through a staging folder and a rename.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/result.h"
#include "library/records.h"

namespace drav::library {

inline constexpr std::uintmax_t kSkillFileBytesMax = 65'536;
inline constexpr std::size_t kImportedSkillFilesMax = 500;
inline constexpr std::uintmax_t kImportedSkillBytesMax = 10'485'760;

using InstalledSkills = Result<std::vector<LibraryItem>>;

// `label` is the source as import records name it. Every installed skill starts switched off.
InstalledSkills install_imported_skill(const std::filesystem::path& source, std::string_view label, bool project,
                                       const std::optional<std::filesystem::path>& folder);
// Appends the folders below `dir` that hold a SKILL.md, in name order, four levels deep; a
// skill folder is not searched further. Never fails.
void find_skill_folders(const std::filesystem::path& dir, int depth, std::vector<std::filesystem::path>& out);
// The content hash of a skill folder over its files in listing order (links and more than the
// per-skill limits refuse it); `files` receives that listing.
Result<std::string> hash_skill_folder(const std::filesystem::path& folder,
                                      std::vector<std::string>* files = nullptr);
// The file "Edit" opens for an item: nothing for built-in and team items.
std::optional<std::filesystem::path> skill_file_of(const LibraryItem& item);
// The system's wording of an errno value.
std::string system_error_text(int err);
// The answer when a source holds no skill.
std::string no_skill_found_message(std::string_view source);

}  // namespace drav::library
