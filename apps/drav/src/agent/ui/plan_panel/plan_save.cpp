/*
 * Saves a plan to a Markdown file the user picks or to the Drive, on a worker thread either way,
 * so the caller doesn't wait for the dialog or the write. For a file, the worker joins start
 * folder and cleaned title into a proposal, blocks in the dialog, writes, and ends in a toast
 * unless the user cancelled. For the Drive, the worker reports through a channel whose receiving
 * end is kept in the session, so it never touches the session itself.
 */
#include "agent/ui/plan_panel/plan_save.h"

#include <cstdlib>
#include <system_error>

#include "agent/agent_session.h"
#include "agent/ui/plan_panel/plan_drive.h"
#include "agent/relay_client/pdf/pdf_exec.h"
#include "agent/relay_client/tools/fs.h"
#include "agent/ui/helpers/link_feedback.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/platform/command.h"

namespace drav::agent {

namespace {

bool is_existing_folder(const std::filesystem::path& p) {
  // With an error_code a failed lookup gives false instead of throwing.
  std::error_code ec;
  return !p.empty() && std::filesystem::is_directory(p, ec);
}

}  // namespace

std::string plan_markdown_file_name(std::string_view title) {
  std::string name = relay::safe_file_name(core::trim(title));
  // Tested after cleaning, so a title that cleaning leaves empty also becomes Plan.md.
  if (name.empty()) name = "Plan";
  return name + ".md";
}

std::filesystem::path plan_save_start_folder() {
  const char* home = std::getenv("HOME");
  const std::filesystem::path h = home ? home : "";
  platform::Command cmd("xdg-user-dir");
  cmd.arg("DOWNLOAD");
  // If xdg-user-dir can't be run or fails, the search goes on with ~/Downloads.
  if (auto out = cmd.output(); out && out->status.success()) {
    // Without a configured folder it answers the home folder itself.
    const std::filesystem::path xdg(std::string(core::trim(out->stdout_text)));
    if (xdg != h && is_existing_folder(xdg)) return xdg;
  }
  if (is_existing_folder(h / "Downloads")) return h / "Downloads";
  return h;
}

PlanSaveAnswer zenity_save_dialog(const std::filesystem::path& proposed) {
  platform::Command cmd("zenity");
  cmd.args({"--file-selection", "--save", "--confirm-overwrite", "--title=Save the plan as Markdown",
            "--filename=" + proposed.string(), "--file-filter=Markdown | *.md"});
  auto out = cmd.output();
  if (!out) return {PlanSaveAnswer::Kind::Unavailable, {}};
  const auto code = out->status.exit_code();
  // zenity exits with 1 when the user cancels or closes the dialog; this stays apart from
  // Unavailable, which raises a toast.
  if (code == 1) return {PlanSaveAnswer::Kind::Cancelled, {}};
  // zenity ends the path with a newline, which trim drops; the view points into out, hence the
  // copy made for the answer.
  const std::string_view chosen = core::trim(out->stdout_text);
  if (code != 0 || chosen.empty()) return {PlanSaveAnswer::Kind::Unavailable, {}};
  return {PlanSaveAnswer::Kind::Chosen, std::filesystem::path(std::string(chosen))};
}

void save_plan_as_markdown(std::string title, std::string markdown, const PlanSaveDialog& dialog) {
  const PlanSaveAnswer answer = dialog(plan_save_start_folder() / plan_markdown_file_name(title));
  switch (answer.kind) {
    case PlanSaveAnswer::Kind::Cancelled: return;
    case PlanSaveAnswer::Kind::Unavailable:
      push_toast("Could not save the plan: no file dialog is available (install zenity)");
      return;
    case PlanSaveAnswer::Kind::Chosen: break;
  }
  // The path is used as answered: a name typed without .md gets none added.
  if (const Status written = relay::write_file_atomic(answer.path, markdown); !written) {
    push_toast("Could not save the plan: " + written.error().message);
    return;
  }
  push_toast("Saved the plan to " + answer.path.string());
}

void start_plan_markdown_save(std::string title, std::string markdown) {
  const Status started =
      core::spawn_named("drav-plan-save", [title = std::move(title), markdown = std::move(markdown)]() mutable {
        save_plan_as_markdown(std::move(title), std::move(markdown), zenity_save_dialog);
      });
  // Toasted here, since without a thread no worker can report.
  if (!started) push_toast("Could not save the plan: " + started.error().message);
}

void start_plan_drive_save(AgentSession& s, std::string title, std::string markdown, bool attach) {
  // Room for one outcome is enough, as the worker sends once.
  auto [tx, rx] = core::make_channel<PlanSaveOutcome>(1);
  // A refused start closes the channel, which the pane reports as a failed save.
  core::spawn_named_or_log("drav-plan-drive", [tx = std::move(tx), title = std::move(title),
                                               markdown = std::move(markdown), attach]() mutable {
    PlanSaveOutcome out;
    out.attached = attach;
    if (auto saved = save_plan_to_drive(title, markdown)) out.path = saved->string();
    else out.failure = std::move(saved.error().message);
    (void)tx.send(std::move(out));
  });
  s.pending_plan_saves.push_back(std::move(rx));
}

}  // namespace drav::agent
