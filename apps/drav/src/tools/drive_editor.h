#pragma once
// The Drive editor: one workflow, prompt, environment set or Markdown object at a time, drawn
// beside the tools panel. Workflows, prompts and sets save on Save or Create; Markdown saves
// itself shortly after each edit and on closing. Objects of the team mirror are read-only.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "agent/drive/drive_objects.h"
#include "agent/drive/drive_records.h"
#include "drav/ui/painter.h"
#include "library/prompt.h"

namespace drav::core {
class Clock;
}

namespace drav::tools {

struct WorkflowContent {
  agent::Workflow workflow;
  std::optional<std::filesystem::path> path;
};
struct PromptContent {
  library::PromptObj prompt;
  std::optional<std::filesystem::path> path;
};
struct EnvContent {
  agent::EnvSet set;
  std::optional<std::filesystem::path> path;
  std::set<std::size_t> revealed;
  std::optional<std::size_t> picker;
};
struct MarkdownContent {
  std::filesystem::path path;
  std::string text;
  std::chrono::steady_clock::time_point last_edit;
  bool slash_open = false;
  int slash_row = 0;
  bool preview = false;
  bool dirty = false;
};

// The slash menu's rows: label and inserted text.
struct SlashRow {
  const char* label;
  const char* text;
};
inline constexpr SlashRow kSlashRows[] = {
    {"Command", "```sh\n\n```\n"}, {"Code", "```\n\n```\n"}, {"Embed", "[title](https://)"},
    {"Heading 1", "# "},           {"Heading 2", "## "},     {"Heading 3", "### "},
    {"Text", ""},                  {"Bulleted list", "- "},  {"Numbered list", "1. "},
    {"To-do list", "- [ ] "},      {"Divider", "---\n"},
};
inline constexpr int kSlashRowCount = 11;

struct PanelAction;

using EnvPairs = std::vector<std::pair<std::string, std::string>>;

// The names that are valid shell variable names, trimmed, each with its resolved value.
EnvPairs resolve_env_vars(const std::vector<relay::EnvVar>& vars, std::chrono::milliseconds limit);
// The rows of a set whose values come from running something (command, 1password, lastpass).
std::vector<const relay::EnvVar*> running_rows(const agent::EnvSet& set);

class DriveEditor {
 public:
  DriveEditor();
  ~DriveEditor();
  DriveEditor(DriveEditor&&) noexcept;
  DriveEditor& operator=(DriveEditor&&) noexcept;

  using Content = std::variant<std::monostate, WorkflowContent, PromptContent, EnvContent, MarkdownContent>;

  bool is_open() const { return !std::holds_alternative<std::monostate>(content_); }
  const Content& content() const { return content_; }
  Content& content() { return content_; }
  bool read_only() const;
  std::string title() const;

  // Openers; each replaces what was open (a Markdown object's changes are written first only
  // by close and by write_pending).
  void open_workflow(const std::optional<std::filesystem::path>& path);
  void open_prompt(const std::optional<std::filesystem::path>& path);
  void open_env_set(const std::optional<std::filesystem::path>& path);
  void open_markdown(const std::filesystem::path& path);
  // By the kind the caller classified the path as; a prompt or folder opens nothing and
  // answers false.
  bool open_path(const std::filesystem::path& path, agent::DriveKind kind);

  // Save or Create of a workflow, prompt or set (a workflow or prompt editor then closes).
  void save();
  // Writes a Markdown object's unsaved changes (never to the team mirror).
  void write_pending();
  void close();

  // Draws the editor in the rectangle (screen coordinates); the only request it returns is
  // LoadEnvIntoPane, on the frame the resolved values arrive.
  std::optional<PanelAction> show(ui::Rect rect);

  // Tests move time and shorten the limit of each value command.
  void set_clock(const core::Clock* clock) { clock_ = clock; }
  void set_env_command_limit(std::chrono::milliseconds limit) { env_limit_ = limit; }
  // What "Load ⌄" does: resolves the set (after the team confirmation) on a worker.
  void request_load() { load_requested_ = true; }
  // Whether values are being resolved, the button then disabled.
  bool resolving() const;
  // The team set's rows waiting for "Run and load" (texts shown), empty when nothing waits.
  const std::vector<std::string>& confirmation_rows() const { return confirm_rows_; }
  void confirm_run(bool run);

 private:
  std::chrono::steady_clock::time_point now() const;
  bool write_object_bytes(const std::filesystem::path& path, std::string_view bytes);
  void bind(Content content, const std::optional<std::filesystem::path>& path, bool unreadable);
  void start_load();
  void start_resolving(std::vector<relay::EnvVar> vars);
  std::optional<EnvPairs> poll_resolving();
  void draw_header_bar();
  void draw_workflow(WorkflowContent& c);
  void draw_prompt(PromptContent& c);
  void draw_env(EnvContent& c);
  void draw_markdown(MarkdownContent& c);

  Content content_;
  // The file behind the object did not read: the first write moves it aside.
  bool unreadable_ = false;
  const core::Clock* clock_ = nullptr;
  std::chrono::milliseconds env_limit_;
  struct Resolve;
  std::shared_ptr<Resolve> resolve_;
  std::vector<std::string> confirm_rows_;
  // Raised by every opening, so the fields of one object never carry their text into the next.
  std::uint64_t generation_ = 0;
  bool close_requested_ = false;
  bool load_requested_ = false;
};

}  // namespace drav::tools
