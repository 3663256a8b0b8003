/*
 * Holds the library's background work: switching items on or off, importing, sharing, creating and
 * listing them. A job makes its change, puts the outcome into words and usually reads the list
 * again, so that the page can replace what it shows from one result. Inputs are marked for
 * clearing only after a successful import or creation, which leaves what was typed in place after
 * a failure. spawn_library_job runs such a job on its own thread and hands back the channel its
 * single result arrives on.
 */
#include "app/settings_view/library_jobs.h"

#include <cstdlib>

#include <fmt/format.h>

#include "agent/relay_client/team_shared/team_shared_library_share.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/platform/command.h"
#include "library/create.h"

namespace drav::app {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kProjectRefusal =
    "\u201cThis project\u201d needs a terminal open in the project \u2014 nothing was written.";
constexpr std::string_view kNoDialog = "Drav could not show a file dialog \u2014 nothing was imported.";

// True means refused: the message is already set and the caller must return at once, before
// touching any file. A request that is not for a project passes even without a folder.
bool refuse_project(bool project, const Folder& folder, LibraryJobResult& r) {
  if (!project || folder) return false;
  r.message = std::string(kProjectRefusal);
  r.message_ok = false;
  return true;
}

// Called after a change so that the list reflects it. The items are copied out while the shared
// result is still alive.
std::vector<LibraryItem> items_after(const Folder& folder) { return *load_library_shared(folder)->items; }

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  // The space is added only once something has been written: {"a", "b"} gives "a b", with none in
  // front.
  for (const auto& p : parts) out += (out.empty() ? "" : " ") + p;
  return out;
}

}  // namespace

std::string_view library_share_key(LibraryItemKind kind) {
  switch (kind) {
    case LibraryItemKind::skill: return "skill";
    case LibraryItemKind::prompt: return "prompt";
    case LibraryItemKind::mcp: return "mcp";
  }
  // Reached only by a value outside the enumeration, as each named kind returns above.
  return "skill";
}

LibraryJobResult set_library_item_enabled_job(LibraryItemKind kind, std::string name, bool on, Folder folder) {
  LibraryJobResult r;
  // This call returns the error text, so a value here means failure, the reverse of the Result
  // checks in the other jobs.
  if (auto failed = set_library_item_enabled(kind, name, on, folder)) {
    r.message = fmt::format("Could not {} {}: {}", on ? "enable" : "disable", library_quoted(name), *failed);
  } else {
    r.message = fmt::format("{} {}.", on ? "Enabled" : "Disabled", library_quoted(name));
    r.message_ok = true;
  }
  r.items = items_after(folder);
  return r;
}

LibraryJobResult import_skills_job(ImportSource source, bool project, Folder folder) {
  LibraryJobResult r;
  if (refuse_project(project, folder, r)) return r;
  auto imported = import_skills(source, project, folder);
  if (!imported) {
    r.message = fmt::format("Could not import from {}: {}", source.label(), imported.error().message);
  } else if (imported->empty()) {
    r.message = fmt::format("No skill (a folder with SKILL.md) was found in {}.", source.label());
  } else {
    r.message = imported->size() == 1
                    ? fmt::format("Imported {} \u2014 it stays disabled until you review it.", library_quoted(imported->front().name))
                    : fmt::format("Imported {} skills \u2014 each stays disabled until you review it.", imported->size());
    r.message_ok = true;
    // Names the imported items that await review, since they arrive disabled.
    for (const auto& item : *imported) r.to_review.push_back({item.kind, item.name});
    r.clear_inputs = true;
  }
  // Read again after a failure as well, so the page shows what is really on disk.
  r.items = items_after(folder);
  return r;
}

// Has three outcomes: `chosen` set, `failure` set, or neither, which means the user cancelled. It
// waits until the dialog closes, so it belongs on a worker and not on the drawing thread.
FilePick pick_import_path(bool zip) {
  FilePick pick;
  // When set to valid UTF-8, this variable stands in for the dialog. A blank value acts as a
  // cancel.
  if (const char* env = std::getenv("DRAV_TEST_LIBRARY_PICK"); env && core::is_valid_utf8(env)) {
    const std::string_view chosen = core::trim(env);
    if (!chosen.empty()) pick.chosen = fs::path(std::string(chosen));
    return pick;
  }
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // With neither an X11 nor a Wayland display named, no dialog can appear, so none is started. An
  // empty variable counts as unset.
  if ((!x11 || !*x11) && (!wayland || !*wayland)) {
    pick.failure = std::string(kNoDialog);
    return pick;
  }
  platform::Command cmd("zenity");
  cmd.arg("--file-selection");
  if (zip) cmd.arg("--title=Import skills from a .zip").arg("--file-filter=Zip archive | *.zip");
  else cmd.arg("--directory").arg("--title=Import a skill folder");
  auto out = cmd.output();
  // Exit code 0 is a choice and 1 a cancel. Any other code, a process ended by a signal or one
  // that could not be started counts as no dialog.
  if (!out || !out->status.exit_code() || (*out->status.exit_code() != 0 && *out->status.exit_code() != 1)) {
    pick.failure = std::string(kNoDialog);
    return pick;
  }
  if (*out->status.exit_code() == 1) return pick;
  std::string_view text = out->stdout_text;
  // Removes just the one newline zenity prints after the path. Trimming more could damage a path
  // that really ends in white space.
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (!text.empty()) pick.chosen = fs::path(std::string(text));
  return pick;
}

LibraryJobResult pick_skill_import_source(bool zip, bool project, Folder folder) {
  LibraryJobResult r;
  const FilePick pick = pick_import_path(zip);
  if (pick.failure) {
    r.message = *pick.failure;
    return r;
  }
  if (!pick.chosen) {
    r.message = zip ? "No .zip chosen \u2014 nothing was imported." : "No folder chosen \u2014 nothing was imported.";
    // Cancelling is the user's own choice, so the message is not marked as an error.
    r.message_ok = true;
    return r;
  }
  ImportSource source;
  source.kind = zip ? ImportSource::Kind::Zip : ImportSource::Kind::Folder;
  source.path = *pick.chosen;
  return import_skills_job(std::move(source), project, std::move(folder));
}

LibraryJobResult import_mcp_servers_job(std::string text, bool project, Folder folder) {
  LibraryJobResult r;
  if (refuse_project(project, folder, r)) return r;
  auto added = import_mcp_servers(text, project, folder, "a pasted mcpServers block");
  if (!added) {
    r.message = fmt::format("Could not add those servers: {}", added.error().message);
  } else if (added->added.empty()) {
    r.message = "That block names no server \u2014 paste the whole mcpServers object.";
  } else {
    std::string m = added->added.size() == 1
                        ? fmt::format("Added {} \u2014 it stays disabled until you review it.", library_quoted(added->added.front()))
                        : fmt::format("Added {} MCP servers \u2014 each stays disabled until you review it.",
                                      added->added.size());
    // Skipped servers and notes are added to the success message: 3 added with "x" and "y" skipped
    // ends in "Skipped 2: x y".
    if (!added->skipped.empty()) m = fmt::format("{} Skipped {}: {}", m, added->skipped.size(), join(added->skipped));
    if (!added->notes.empty()) m += " " + join(added->notes);
    r.message = std::move(m);
    r.message_ok = true;
    for (const auto& name : added->added) r.to_review.push_back({LibraryItemKind::mcp, name});
    r.clear_inputs = true;
  }
  r.items = items_after(folder);
  return r;
}

// Sets a message only when the share could not be started, and leaves the item list out because
// the library itself has not changed.
LibraryJobResult library_share_job(LibraryItemKind kind, std::string name, fs::path path) {
  LibraryJobResult r;
  if (auto started = relay::share_library_item_worker(library_share_key(kind), name, path); !started)
    r.message = fmt::format("Could not share {}: {}", library_quoted(name), started.error().message);
  return r;
}

LibraryJobResult create_library_item_job(LibraryItemKind kind, std::string name, bool project, Folder folder) {
  LibraryJobResult r;
  if (refuse_project(project, folder, r)) return r;
  // Starts out as a failure, so a kind with no branch below ends in this message with nothing
  // created.
  Result<fs::path> made = fail("an MCP server is added by import");
  if (kind == LibraryItemKind::skill) made = library::create_skill(name, project, folder);
  else if (kind == LibraryItemKind::prompt) made = library::create_prompt(name, project, folder);
  if (made) {
    r.open_path = *made;
    r.message = fmt::format("Created {} \u2014 opening it in the editor.", library_quoted(name));
    r.message_ok = true;
    r.clear_inputs = true;
  } else {
    r.message = fmt::format("Could not create {}: {}", library_quoted(name), made.error().message);
  }
  r.items = items_after(folder);
  return r;
}

LibraryJobResult read_library_job(Folder folder) {
  LibraryJobResult r;
  r.items = items_after(folder);
  return r;
}

// Both the sender and the work move into the thread's closure, so they outlive this call. The work
// should own its data for the same reason, and std::function requires it to be copyable, which
// rules out move-only captures.
LibraryJob spawn_library_job(std::string label, std::function<LibraryJobResult()> work) {
  auto [tx, rx] = core::unbounded_channel<LibraryJobResult>();
  // A worker that never starts drops its sender with the closure, so the page sees a closed channel.
  (void)core::spawn_named("drav-library-job", [tx = std::move(tx), work = std::move(work)]() mutable {
    (void)tx.try_send(work());
  });
  return LibraryJob{std::move(rx), std::move(label)};
}

}  // namespace drav::app
