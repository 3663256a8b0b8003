#pragma once
// The tools that change files: write_file, apply_patch and delete_file, with the edit
// approval, the masked-secret guard and the diff tally they share with the edit tool.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/relay_client/tools/turn_executor.h"
#include "drav/core/result.h"

namespace drav::relay {

struct Edit {
  std::string old_string;
  std::string new_string;
};

// The writer of write_file and apply_patch: the whole file replaced through the target's one
// reusable temporary, its permission bits kept. The error's text when it fails.
std::optional<std::string> write_project_file(const std::filesystem::path& target, std::string_view content);

Result<std::string> apply_edits_to_text(std::string_view text, const std::vector<Edit>& edits);
std::optional<std::string> refuse_redacted_placeholder(std::string_view tool, const ToolArgs& args, bool remote,
                                                       const std::filesystem::path& cwd);
struct EditPreview;

// Whether a change of call `call_id` is already granted: its pre-approval, or edits approved
// for the turn.
bool edit_granted(ToolRunState& state, std::string_view call_id);
// Asks the user on the edit card, with the change's diff when there is one; approve-always
// grants the turn's later edits too.
bool ask_edit(ToolRunState& state, const ToolCallSite& site, std::string detail,
              std::shared_ptr<const EditPreview> preview);
void tally_edit_diff(ToolRunState& state, std::string_view path, std::string_view old_text, std::string_view new_text);
struct LineDiffCounts;
void tally_edit_diff(ToolRunState& state, std::string_view path, LineDiffCounts counts);

// The earlier content a syntax check compares against.
struct EarlierContent {
  enum class Kind : std::uint8_t { Missing, Text, Unknown } kind = Kind::Unknown;
  std::string text;
};
std::string syntax_check_note(const ToolCallContext& ctx, bool whole_file, std::string_view path,
                              const EarlierContent& earlier, std::string_view new_text);

std::string tool_write_file(ToolRunState& state, std::string_view call_id, const ToolArgs& args,
                            const ToolCallSite& site, std::uint8_t& outcome);
std::string tool_apply_patch(ToolRunState& state, std::string_view call_id, const ToolArgs& args,
                             const ToolCallSite& site, std::uint8_t& outcome);
std::string tool_delete_file(ToolRunState& state, std::string_view call_id, const ToolArgs& args,
                             const ToolCallSite& site, std::uint8_t& outcome);

// Puts write_file, apply_patch and delete_file into the routing table.
void add_file_change_tools(ToolDispatcher& tools);

// How often the needle occurs in the text without overlapping; an empty needle never does.
std::size_t count_occurrences(std::string_view text, std::string_view needle);

}  // namespace drav::relay
