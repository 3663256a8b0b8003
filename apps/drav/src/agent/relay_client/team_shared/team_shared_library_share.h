#pragma once
// Sharing one Library item (a skill, a prompt or an MCP server) with the team: reading it from
// disk, packing it into the body every member's copy is written back from, and handing it to
// the team item share. Also the small front-matter reader of shared prompts and skills.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drav/core/json/free_value.h"
#include "drav/core/result.h"

namespace drav::relay {

// ---- Front matter ----

struct FrontMatter {
  std::map<std::string, std::string> scalars;
  std::vector<std::pair<std::string, std::vector<std::string>>> blocks;  // key, continuation lines
  std::string body;
};

FrontMatter split_shared_front_matter(std::string_view text);
std::string unquote_scalar(std::string_view text);

// ---- Packing ----

inline constexpr std::size_t kSharedItemMaxBytes = 358'400;
inline constexpr std::size_t kSkillMaxFiles = 64;
inline constexpr std::size_t kSharedDescriptionMaxChars = 1024;

struct PreparedShare {
  json::FreeValue body;  // an object; written with its keys in byte order
  std::vector<std::string> notes;
};

struct SkillFolderScan {
  std::map<std::string, std::string> files;  // relative path -> text
  std::vector<std::string> left_out;         // in walk order; folders end in "/"
  std::uint64_t total = 0;
};

drav::Status read_skill_folder(const std::filesystem::path& root,
                               const std::filesystem::path& folder, int depth,
                               SkillFolderScan& scan);
Result<std::string> check_skill_for_share(std::string_view name, std::string_view skill_md);
Result<PreparedShare> share_skill_folder(const std::string& name,
                                         const std::filesystem::path& folder);
Result<json::FreeValue> share_skill_text(const std::string& name, std::string_view text);

// ---- Sharing ----

// kind: "skill", "prompt", "mcp_server".
Result<PreparedShare> share_library_items(std::string_view kind, const std::string& name,
                                          const std::filesystem::path& path);
// Posts the error, or checks the size and hands the item to the team item share.
void share_prepared_item(std::string_view kind, const std::string& name,
                         Result<PreparedShare> prepared);
void share_library_item_job(std::string name, std::filesystem::path path, std::string kind);
// Checks the kind word and the name, starts the share thread and returns at once.
drav::Status share_library_item_worker(std::string_view kind, std::string_view name,
                                       const std::filesystem::path& path);

std::string library_read_error_text(std::string_view path, std::string_view error);

}  // namespace drav::relay
