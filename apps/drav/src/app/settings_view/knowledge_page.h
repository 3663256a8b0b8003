#pragma once
// The Knowledge page: the user's Drive rules and the DRAV.md that applies everywhere, read and
// written by one short worker at a time.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "drav/core/channel.h"
#include "drav/core/result.h"

namespace drav::app {

struct SettingsView;
struct SettingsAction;

struct RuleEntry {
  std::filesystem::path path;
  std::string name;
  std::string summary;
};
struct KnowledgeState {
  std::vector<RuleEntry> rules;  // newest first
  std::filesystem::path global_instructions_path;
  bool global_instructions_exists = false;
};
struct KnowledgeUpdate {
  KnowledgeState state;
  std::optional<std::filesystem::path> open_path;
  std::optional<std::string> error;
};
// Present exactly while a job runs; dropped with the page whenever another page is drawn.
struct KnowledgePageState {
  std::optional<core::Receiver<KnowledgeUpdate>> receiver;
  std::optional<KnowledgeState> knowledge;
  bool load_started = false;
};

inline constexpr std::string_view kRuleTemplate =
    "# New rule\n\nWrite how the agent should work, in plain words. For example: use TypeScript for new code, and "
    "add a \"How to run\" section to every README.\n";
inline constexpr std::string_view kInstructionsTemplate =
    "# Instructions for every project\n\nWrite how the agent should work everywhere.\n";

// The first line that is neither blank nor a heading, trimmed; "" when the text has none.
std::string rule_summary(std::string_view text);
// The Drive's rules (up to two folders deep), newest first, equal times in scan order.
std::vector<RuleEntry> list_rules();
KnowledgeState load_knowledge_state();
// Creates the file only when nothing is at the path, then fills it whole; a failed fill
// removes it again.
Status write_new_file(const std::filesystem::path& path, std::string_view bytes);
// "New rule.rules.md", then "New rule 2.rules.md" … "New rule 999.rules.md" in the Drive root.
Result<std::filesystem::path> new_rule_file();
// The jobs' bodies, run on their workers.
KnowledgeUpdate add_rule_update();
KnowledgeUpdate create_instructions_update(const std::filesystem::path& path);

void knowledge_page(SettingsView& view, bool& changed, std::optional<SettingsAction>& action);

}  // namespace drav::app
