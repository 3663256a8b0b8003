/*
 * Runs the review panel's background work: loading the change list, git actions, and reading and
 * saving the editor's file. Each job runs on its own thread and answers through a channel whose
 * receiver the panel holds; the matching poll method takes the answer without waiting and returns
 * true when the job has ended, even in failure. Dropping a receiver is how an outdated job is
 * abandoned. Panel fields are changed on the polling side, while workers get copies or moved
 * values and reach shared state only through the two atomics.
 */
#include "review/mod.h"

#include <atomic>
#include <system_error>

#include "drav/core/file_read.h"
#include "drav/core/thread.h"
#include "drav/core/utf8.h"
#include "lsp/client.h"
#include "review/editor.h"
#include "review/files.h"
#include "review/highlight.h"
#include "review/lang.h"
#include "review/services.h"

namespace drav::review {
namespace fs = std::filesystem;

std::string editor_too_large_text(std::string_view rel_path) {
  return std::string(rel_path) + " is too large for the editor (it opens files up to " +
         std::to_string(kEditorMaxBytes >> 20) + " MB)";
}

namespace {
Result<std::string> read_capped(const fs::path& path, std::uint64_t max_bytes) {
  return core::read_whole_file(path, max_bytes);
}
// Atomic because the review-read thread loads it while another thread may set it.
std::atomic<EditorFileReader> g_editor_reader{&read_capped};
}  // namespace

namespace {
std::atomic<void (*)()> g_worker_wake{nullptr};
}  // namespace

void set_worker_wake(void (*wake)()) { g_worker_wake.store(wake); }

void wake_window_from_worker() {
  // Loaded once into a local, so a null stored between the test and the call cannot be called.
  // Until a wake function is set this does nothing.
  if (auto* wake = g_worker_wake.load()) wake();
}

void set_editor_reader_for_tests(EditorFileReader reader) { g_editor_reader.store(reader ? reader : &read_capped); }

ReviewPanel::ReviewPanel() = default;
ReviewPanel::ReviewPanel(ReviewPanel&&) noexcept = default;
ReviewPanel& ReviewPanel::operator=(ReviewPanel&&) noexcept = default;
ReviewPanel::~ReviewPanel() = default;

ReviewPanel ReviewPanel::make(fs::path root, bool is_repo) {
  ReviewPanel p;
  // The folder name and the label are taken from `root` before it is moved away.
  p.folder_name = core::from_utf8_lossy(root.filename().string());
  p.language_label = language_server_for_project(root);
  p.root = std::move(root);
  p.is_repo = is_repo;
  if (is_repo) p.spawn_refresh();
  return p;
}

// Shows the panel at once with `folder` as a provisional root. As `root_is_top` is false, the
// refresh worker receives `find_top`, and poll_refresh puts the real top folder and the language
// label in place when the list arrives.
ReviewPanel ReviewPanel::for_repository_of(const fs::path& folder, TopLookup find_top) {
  ReviewPanel p;
  p.find_top = std::move(find_top);
  p.folder_name = core::from_utf8_lossy(folder.filename().string());
  p.root = folder;
  p.is_repo = true;
  p.root_is_top = false;
  p.spawn_refresh();
  return p;
}

ReviewPanel ReviewPanel::for_folder(const fs::path& folder) {
  // git is asked on the calling thread, so this waits for it, unlike for_repository_of.
  if (auto top = git_stdout(folder, {"rev-parse", "--show-toplevel"})) return make(fs::path(*top), true);
  return make(folder, false);
}

void ReviewPanel::spawn_refresh() {
  // Dropping both receivers first cuts off an earlier refresh, so its late list or colours cannot
  // be taken for this one's.
  refresh_rx.reset();
  colours_rx.reset();
  auto [tx, rx] = core::make_channel<ChangeList>(1);
  // One slot per file the list can hold: the worker never waits for this thread.
  auto [colours_tx, crx] = core::make_channel<FileColours>(kMaxReviewFiles);
  RefreshJob job{root, base, std::string(review_code_theme()), root_is_top ? TopLookup{} : find_top};
  // Has to be copied before `job` is moved into the thread.
  colours_theme = job.theme;
  refresh_rx = std::move(rx);
  colours_rx = std::move(crx);
  loading = true;
  if (!core::spawn_named("review-refresh", [tx = std::move(tx), colours_tx = std::move(colours_tx),
                                            job = std::move(job)]() mutable {
        refresh_worker(std::move(tx), std::move(colours_tx), std::move(job));
      })) {
    // No thread to load with: the panel keeps its list and stops waiting.
    refresh_rx.reset();
    colours_rx.reset();
    loading = false;
  }
}

bool ReviewPanel::poll_refresh() {
  if (!refresh_rx) return false;
  auto got = refresh_rx->try_recv();
  if (got) {
    if (got->refused) {
      refused = std::move(got->refused);
      // A refusal keeps the list already shown, so the colours under way for a new list are
      // dropped with it.
      colours_rx.reset();
    } else {
      if (!got->toplevel.empty()) {
        // From here on the root is the repository's top, and later refreshes pass an empty lookup.
        root = fs::path(std::move(got->toplevel));
        folder_name = core::from_utf8_lossy(root.filename().string());
        root_is_top = true;
        find_top = nullptr;
      }
      if (got->language_label) language_label = got->language_label;
      branch = std::move(got->branch);
      branches = std::move(got->branches);
      files = std::move(got->files);
      // Plain rows until the worker's colours for this list come in.
      reset_diff_colours(*this);
    }
  } else if (got.error() == core::TryRecvError::Empty) {
    return false;
  } else {
    // The worker ended without sending a list: the old one stays and loading stops.
    colours_rx.reset();
  }
  loading = false;
  refresh_rx.reset();
  return true;
}

bool ReviewPanel::start_git_action(std::function<GitActionResult()> job) {
  // One action at a time: a second request is turned down without an error text, whereas a thread
  // that cannot start sets `last_error`.
  if (git_rx) return false;
  auto [tx, rx] = core::make_channel<GitActionResult>(1);
  git_rx = std::move(rx);
  if (!core::spawn_named("drav-review-git",
                         [tx = std::move(tx), job = std::move(job)]() mutable { (void)tx.send(job()); })) {
    git_rx.reset();
    last_error = "Could not start git";
    return false;
  }
  return true;
}

bool ReviewPanel::poll_git_action() {
  if (!git_rx) return false;
  auto got = git_rx->try_recv();
  if (!got && got.error() == core::TryRecvError::Empty) return false;
  git_rx.reset();
  if (!got) {
    last_error = "git stopped without an answer";
    return true;
  }
  switch (got->action) {
    case GitAction::Commit:
      if (got->error) {
        // A failed commit returns before the refresh and leaves the message and the commit box as
        // they were, so the user can try again.
        last_error = std::move(got->error);
        return true;
      }
      commit_message.clear();
      commit_open = false;
      break;
    case GitAction::DiscardAll:
    case GitAction::DiscardFile:
      // Assigned on success too, which clears an older error. The list is reloaded after a discard
      // whether it failed or not.
      last_error = std::move(got->error);
      break;
  }
  spawn_refresh();
  return true;
}

namespace {

// The path relative to the root when it lies inside it, else the whole path.
std::string editor_rel_path(const fs::path& root, const fs::path& path) {
  // Works on the names alone, without reading the disk. Under root `/w/app`, `/w/app/src/a.rs`
  // gives `src/a.rs`, while `/w/lib/b.rs` would begin with `..` and is shown whole.
  if (const fs::path r = path.lexically_relative(root); !r.empty() && *r.begin() != "..")
    return core::from_utf8_lossy(r.string());
  return core::from_utf8_lossy(path.string());
}

// `path` once `from` became `to`: the same, or inside it; none when it is elsewhere.
std::optional<fs::path> moved_path(const fs::path& path, const fs::path& from, const fs::path& to) {
  // Compared part by part, not as text: moving `/w/src` to `/w/lib` turns `/w/src/ui/a.rs` into
  // `/w/lib/ui/a.rs` but leaves `/w/src2/a.rs` alone.
  const fs::path p = path.lexically_normal(), f = from.lexically_normal();
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    // A trailing separator of the moved folder ends in an empty part.
    if (fi->empty() && std::next(fi) == f.end()) break;
    if (pi == p.end() || *pi != *fi) return std::nullopt;
  }
  fs::path out = to;
  for (; pi != p.end(); ++pi) out /= *pi;
  return out;
}

}  // namespace

// Carries a rename to the open file, a running read and an open request awaiting confirmation. The
// editor's text is untouched, so unsaved edits survive.
void ReviewPanel::follow_move(const fs::path& from, const fs::path& to) {
  if (editor)
    if (auto moved = moved_path(editor->path, from, to)) {
      editor->path = *moved;
      editor->rel_path = editor_rel_path(root, *moved);
      editor->syntax = syntax_of_path(*moved);
    }
  // A read still running may have come too late for the old name: it starts again at the new.
  if (editor_load)
    if (auto moved = moved_path(editor_load->path, from, to)) open_in_editor(*moved, editor_load->line);
  if (pending_open)
    if (auto moved = moved_path(pending_open->first, from, to)) pending_open->first = *moved;
}

void ReviewPanel::open_in_editor(const fs::path& path, std::uint64_t line) {
  editor_focused = true;
  std::string rel = editor_rel_path(root, path);
  // Files up to kEditorMaxBytes: read off this thread, so a frame never waits for the disk.
  auto [tx, rx] = core::make_channel<Result<std::string>>(1);
  // Replacing an earlier load drops its receiver, so the last file asked for wins. The worker
  // wakes the window only when its send succeeded.
  editor_load = EditorLoad{path, std::move(rel), line, std::move(rx)};
  if (!core::spawn_named("review-read", [tx = std::move(tx), path]() mutable {
        if (tx.send(g_editor_reader.load()(path, kEditorMaxBytes))) wake_window_from_worker();
      })) {
    editor_load.reset();
    last_error = "Could not start reading " + core::from_utf8_lossy(path.filename().string());
  }
}

bool ReviewPanel::poll_editor_load(const core::Clock& clock) {
  if (!editor_load) return false;
  auto got = editor_load->rx.try_recv();
  if (!got && got.error() == core::TryRecvError::Empty) return false;
  EditorLoad load = std::move(*editor_load);
  editor_load.reset();
  if (!got) return true;
  if (!*got) {
    // Only a refused size is told: the user asked for this file and would see nothing happen.
    if (got->error().kind == IoKind::FileTooLarge) last_error = editor_too_large_text(load.rel_path);
    return true;
  }
  std::string text = core::from_utf8_lossy(**got);
  // Remembered only when no editor is open yet; switching from one file to another must not
  // overwrite the state from before the first.
  if (!editor) expanded_before_editor = expanded;
  ReviewEditor e;
  e.path = load.path;
  e.rel_path = std::move(load.rel_path);
  e.syntax = syntax_of_path(load.path);
  // Copied before `text` is moved on the next line. Equal texts mean there are no unsaved edits.
  e.saved_text = text;
  e.text = std::move(text);
  e.last_edit = clock.steady_now();
  e.goto_line = load.line;
  editor = std::move(e);
  continue_document_version(*this, clock);
  return true;
}

bool ReviewPanel::poll_editor_save() {
  if (!editor || !editor->save_rx) return false;
  ReviewEditor& e = *editor;
  auto got = e.save_rx->try_recv();
  if (!got && got.error() == core::TryRecvError::Empty) return false;
  e.save_rx.reset();
  if (got && *got) {
    // `saving_text` is what was handed to the save, not the current text, so anything typed
    // meanwhile still counts as unsaved. After a failed save `saved_text` stays as it was.
    e.saved_text = std::move(e.saving_text);
    e.warned_for.reset();
    (void)start_check(*this);
  }
  e.saving_text.clear();
  return true;
}

// With unsaved edits the first request is only noted and returns false; repeating the same path
// and line goes ahead. The line is part of the key, so the same file at another line asks again.
bool ReviewPanel::request_open(const fs::path& path, std::uint64_t line, const core::Clock& clock) {
  if (editor && editor->text != editor->saved_text) {
    const std::string ask = "open:" + path.string() + ":" + std::to_string(line);
    if (editor->warned_for != ask) {
      editor->warned_for = ask;
      pending_open = std::pair{path, line};
      return false;
    }
  }
  pending_open.reset();
  (void)clock;
  open_in_editor(path, line);
  return true;
}

// Ends the drag even when no editor is open. The path handed back is the open file's `rel_path`.
std::optional<std::string> ReviewPanel::take_dragged_path() {
  dragged_path.reset();
  editor_focused = true;
  if (!editor) return std::nullopt;
  return editor->rel_path;
}

}  // namespace drav::review
