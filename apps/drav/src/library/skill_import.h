#pragma once
// The front half of a skill import: a folder, a .zip or a git address turned into a local
// folder to install from, inside a scratch folder of its own that goes when the import ends.
#include <chrono>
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

struct SkillImportSource {
  enum class Kind : std::uint8_t { Url = 0, Folder = 1, Zip = 2 };
  Kind kind = Kind::Url;
  std::string text;  // Url: as the user typed it
  std::filesystem::path path;
  // What import records name the source by.
  std::string label() const;
};

inline constexpr std::uintmax_t kZipBytesMax = 52'428'800;
inline constexpr std::size_t kZipEntriesMax = 5000;
inline constexpr std::chrono::seconds kCloneTimeout{120};

// One path segment or git ref that may be handed on: not empty, `.` or `..`, no leading '-',
// no backslash or NUL.
bool is_safe_path_segment(std::string_view text);
// Where an archive entry lands below the folder it unpacks into (empty: that folder itself),
// or nothing when it would land outside it.
std::optional<std::filesystem::path> safe_zip_entry_path(std::string_view name);

struct CloneSource {
  std::string address;
  std::string folder_name;
  std::optional<std::string> ref;
  std::string subfolder;  // '/' between segments; empty for the repository's top
  bool operator==(const CloneSource&) const = default;
};
// A GitHub web address of a repository or a folder of it, or a file:// git address.
Result<CloneSource> parse_clone_source(std::string_view source);

// Unpacks the archive into `scratch` and gives the folder it made.
Result<std::filesystem::path> unpack_skill_zip(const std::filesystem::path& zip,
                                               const std::filesystem::path& scratch);

// Blocks until done (a clone may take two minutes): run it off the interface thread.
Result<std::vector<LibraryItem>> import_skills(const SkillImportSource& source, bool project,
                                               const std::optional<std::filesystem::path>& folder);

// For tests: how long a clone may run; returns the limit it replaces.
std::chrono::milliseconds set_clone_timeout_for_tests(std::chrono::milliseconds limit);

}  // namespace drav::library
