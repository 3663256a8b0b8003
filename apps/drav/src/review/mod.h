#pragma once
// Everything the code review panel knows, held by the main window while the panel is open.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "drav/core/channel.h"
#include "drav/core/clock.h"
#include "drav/core/result.h"
#include "drav/ui/painter.h"
#include "review/diff.h"

namespace drav::lsp {
class LspClient;
}

namespace drav::review {

struct DiffColours;
struct FileColours;
class EditorColours;

struct ScreenPos {
  float x = 0;
  float y = 0;
  bool operator==(const ScreenPos&) const = default;
};

struct HoverEntry {
  std::string def_path;
  std::string text;
  std::uint64_t def_line = 0;
  bool operator==(const HoverEntry&) const = default;
};

struct CommentTarget {
  std::string path;
  std::string line_text;
  ScreenPos pos;
  std::uint32_t line = 0;
};

struct ReviewComment {
  std::string path;
  std::string line_text;
  std::string text;
  std::uint32_t line = 0;
};

using ErrorPair = std::pair<std::uint64_t, std::string>;

// The largest file the editor loads: the text field lays the whole buffer out.
inline constexpr std::uint64_t kEditorMaxBytes = 8u << 20;

struct ReviewEditor {
  std::optional<std::uint64_t> goto_line;
  std::optional<core::Receiver<std::vector<ErrorPair>>> check_rx;
  std::filesystem::path path;
  std::string rel_path;
  std::string syntax;
  std::string text;
  std::string saved_text;
  std::vector<ErrorPair> errors;
  std::vector<std::string> completions;
  std::size_t completion_selected = 0;
  std::string word;
  std::size_t gutter_lines = 0;  // 0: not measured yet
  std::size_t widest_columns = 0;
  std::chrono::steady_clock::time_point last_edit{};
  std::int64_t version = 0;
  std::size_t cursor = 0;
  std::uint32_t cursor_line = 0;
  std::uint32_t cursor_character = 0;
  // The field's colours and laid-out line numbers, kept from frame to frame.
  std::shared_ptr<EditorColours> colours;
  // The back control or another open met unsaved edits: the status says so, and the same
  // action again goes ahead. `warned_for` names that action.
  std::optional<std::string> warned_for;
  // The save running on a worker: the text it writes, and whether it was written.
  std::optional<core::Receiver<bool>> save_rx;
  std::string saving_text;
  bool checking = false;
  bool dirty = false;
  bool completion_wanted = false;
};

// A file being read for the editor on a worker; the editor opens with it once it is in.
struct EditorLoad {
  std::filesystem::path path;
  std::string rel_path;
  std::uint64_t line = 0;
  core::Receiver<Result<std::string>> rx;
};

struct GrepHoverJob {
  std::string key;
  core::Receiver<std::optional<HoverEntry>> rx;
};

struct PendingHover {
  std::string key;
  std::int64_t id = 0;
  std::string word;
};

struct PendingCompletion {
  std::string word;
  std::int64_t id = 0;
  std::size_t cursor = 0;
};

// What a language server was last told about one document.
struct OpenedDocument {
  std::int64_t version = 0;
  std::string text;
};

// What a commit or discard on the git worker came to; `error` is the text to show.
enum class GitAction : std::uint8_t { Commit, DiscardAll, DiscardFile };
struct GitActionResult {
  GitAction action = GitAction::Commit;
  std::optional<std::string> error;
};

// How the editor's worker reads a file (core::read_whole_file with a size cap); tests swap it
// for a slow one. Null restores it.
using EditorFileReader = Result<std::string> (*)(const std::filesystem::path& path, std::uint64_t max_bytes);
void set_editor_reader_for_tests(EditorFileReader reader);

// The repository's top for a folder inside it, or a failure whose message is the notice to show
// when there is none; runs on the panel's worker.
using TopLookup = std::function<Result<std::filesystem::path>(const std::filesystem::path&)>;

// The window sets how the panel's workers wake it once something they made is ready to take
// (null: nothing; frames then find it by their own polls).
void set_worker_wake(void (*wake)());
// Any thread: wakes the window as set.
void wake_window_from_worker();

// The panel's error line for a file above kEditorMaxBytes.
std::string editor_too_large_text(std::string_view rel_path);

struct ReviewPanel {
  std::optional<std::int64_t> pending_definition;
  std::optional<ReviewEditor> editor;
  std::optional<EditorLoad> editor_load;
  std::unique_ptr<lsp::LspClient> lsp;
  std::optional<core::Receiver<ChangeList>> refresh_rx;
  std::optional<GrepHoverJob> grep_hover_job;
  // The commit or discard running off the GUI thread; its buttons wait for it.
  std::optional<core::Receiver<GitActionResult>> git_rx;
  // The diff rows' syntax colours, tokenised off the GUI thread for the current list.
  std::shared_ptr<DiffColours> diff_colours;
  std::optional<core::Receiver<FileColours>> colours_rx;
  std::string colours_theme;
  std::filesystem::path root;
  std::string folder_name;
  std::string branch;
  std::vector<std::string> branches;
  std::vector<ChangedFile> files;
  std::string base_filter;
  std::string commit_message;
  std::vector<ReviewComment> comments;
  std::string comment_draft;
  std::optional<std::string> base;
  std::optional<std::string> dragged_path;
  std::optional<std::string> last_error;
  std::optional<std::string> language_status;
  // The notice for a panel opened outside any repository (or without git); the panel closes.
  std::optional<std::string> refused;
  std::optional<std::string> hover_key;
  std::optional<ScreenPos> hover_at;
  std::optional<std::chrono::steady_clock::time_point> hover_since;
  std::optional<PendingHover> pending_hover;
  std::optional<PendingCompletion> pending_completion;
  std::optional<std::string> scroll_to_file;
  // Room below the last card that lets a card jumped to stand at the view's top.
  float jump_room = 0;
  std::optional<CommentTarget> comment_target;
  std::optional<std::string> agent_prompt;
  // A definition in another file while the editor holds unsaved edits: the file and 1-based
  // line wait for the user's choice instead of replacing the buffer.
  std::optional<std::pair<std::filesystem::path, std::uint64_t>> pending_open;
  std::set<std::string> collapsed_files;
  const char* language_label = "language tools";
  std::map<std::string, std::optional<HoverEntry>> hover_cache;
  std::map<std::filesystem::path, OpenedDocument> opened_documents;
  bool loading = false;
  bool expanded = false;
  bool expanded_before_editor = false;
  bool editor_focused = true;
  bool base_picker_open = false;
  bool focus_base_filter = false;
  bool discard_all_armed = false;
  bool commit_open = false;
  bool language_enabled = false;
  // Every Enable or Retry click sets it, whatever the outcome; the save-time check needs it.
  bool language_requested = false;
  bool file_list_open = true;
  bool is_repo = false;
  // The root is a folder inside the repository until the first refresh brings its top.
  bool root_is_top = true;
  TopLookup find_top;
  // The panel's own text boxes hold the keyboard: a paste then belongs to the panel.
  bool has_keyboard_focus = false;

  // A panel for `root`; a repository's first refresh starts before it is returned.
  static ReviewPanel make(std::filesystem::path root, bool is_repo);
  // A panel for the repository holding `folder`, which its first refresh looks up off this
  // thread; until then the panel shows its header and the loading line. Without a repository
  // the refresh ends in `refused`.
  static ReviewPanel for_repository_of(const std::filesystem::path& folder, TopLookup find_top);
  // The repository holding `folder`, else a panel that only hosts the editor for it.
  static ReviewPanel for_folder(const std::filesystem::path& folder);

  ReviewPanel();
  ReviewPanel(ReviewPanel&&) noexcept;
  ReviewPanel& operator=(ReviewPanel&&) noexcept;
  ~ReviewPanel();

  // A new background reload; an earlier one still in flight can no longer deliver.
  void spawn_refresh();
  // Takes a finished refresh without waiting; true when the panel changed.
  bool poll_refresh();
  // Runs `job` (a commit or discard) on a worker; false when one is still running.
  bool start_git_action(std::function<GitActionResult()> job);
  // Takes the finished git action without waiting and acts on it; true when one finished.
  bool poll_git_action();
  bool git_busy() const { return git_rx.has_value(); }
  // One frame of the panel in `rect`; false once its close button was clicked.
  bool show(ui::Rect rect, const core::Clock& clock = core::system_clock());
  // Reads `path` on a worker for the panel's editor: once read it replaces any open one (see
  // poll_editor_load); `line` is 1-based (0: top). A later open replaces a read still running.
  void open_in_editor(const std::filesystem::path& path, std::uint64_t line);
  // Takes the finished read without waiting: the editor opens with it, or a refused size is
  // told; true when the read ended.
  bool poll_editor_load(const core::Clock& clock = core::system_clock());
  // Takes the finished save without waiting; true when one ended.
  bool poll_editor_save();
  // An open asked for by the user: while the editor holds unsaved edits the first ask only
  // warns, the same ask again replaces the buffer. True when the file was opened.
  bool request_open(const std::filesystem::path& path, std::uint64_t line,
                    const core::Clock& clock = core::system_clock());
  // The editor's frame in `rect`, drawn in place of the panel's body.
  void show_editor(ui::Rect rect, const core::Clock& clock = core::system_clock());
  // The open editor's path relative to the root, for the pane area a drag ended over.
  std::optional<std::string> take_dragged_path();
  // A file or folder renamed or moved from `from` to `to`: the editor open on it (or on a file
  // inside it), a read under way and a waiting open follow it, so a save writes the new path.
  void follow_move(const std::filesystem::path& from, const std::filesystem::path& to);
};

}  // namespace drav::review
