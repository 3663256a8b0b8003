/*
 * Runs once per frame and moves the export, the share upload and the hand-off along without
 * blocking. The two dialogs follow one pattern: bring the open flag and the dialog object into
 * line, poll the worker, stop if nothing is drawn this frame, then draw and carry out the chosen
 * action. All state lives in the App, and outcomes reach the user as window notices.
 */
#include "app/services/export_dialog.h"
#include "app/chrome/external_open.h"
#include "app/window/frame_steps.h"
#include "app/services/handoff_dialog.h"
#include "app/services/session_actions.h"
#include "drav/core/utf8.h"
#include "drav/ui/repaint.h"

namespace drav::app {

namespace {

// While an answer is awaited the window wakes about ten times a second.
constexpr std::chrono::milliseconds kWorkerRepaint{100};

void export_step(App& app, FrameEnv& env) {
  auto& dialog = app.sessions.export_dialog;
  // Escape (taken early by the frame) clears the open flag; a dialog writing keeps it.
  if (!app.window.export_dialog_open && dialog && dialog->state != ExportState::Writing) dialog.reset();
  // The dialog object decides and the flag follows it, so a dialog kept alive by a running export
  // gets its flag set again below.
  if (!dialog) {
    app.window.export_dialog_open = false;
    return;
  }
  app.window.export_dialog_open = true;
  // Polled ahead of the draw check, so a finished export gives its notice even on a frame that
  // draws nothing.
  if (auto result = poll_export_worker(*dialog)) app.window_notice.set(export_result_message(*result));
  if (!env.draw) return;
  // Escape is passed as false because it has already taken effect through the open flag.
  const ExportAction action = show_export_window(*dialog, false);
  switch (action.kind) {
    case ExportActionKind::None: break;
    case ExportActionKind::Close:
      dialog.reset();
      app.window.export_dialog_open = false;
      break;
    case ExportActionKind::Confirm:
      dialog->mask_secrets = action.mask_secrets;
      dialog->replace_paths = action.replace_paths;
      // The old outcome goes before the new run starts, so it cannot be shown as the result of
      // this one.
      dialog->result.reset();
      dialog->state = ExportState::Writing;
      dialog->receiver = spawn_export_worker(dialog->path, action.mask_secrets, action.replace_paths);
      break;
    case ExportActionKind::Reveal: open_external_quietly(action.path.string()); break;
    case ExportActionKind::CopyPath: {
      // A path may hold bytes that are not UTF-8; the clipboard gets a text with those replaced.
      const std::string text = core::from_utf8_lossy(action.path.string());
      if (env.window) env.window->set_clipboard(text);
      app.window_notice.set("Path copied.");
      break;
    }
  }
}

void share_step(App& app, FrameEnv& env) {
  if (!app.window.share_receiver) return;
  auto got = app.window.share_receiver->try_recv();
  if (got) {
    // Only a successful share has a link to copy, while the notice below covers each outcome.
    if (auto* shared = std::get_if<relay::share::Shared>(&*got); shared && env.window)
      env.window->set_clipboard(shared->url);
    app.window_notice.set(relay::share_outcome_text(*got));
    app.window.share_receiver.reset();
  } else if (got.error() == core::TryRecvError::Disconnected) {
    // The upload thread never started or died: forget the share.
    app.window.share_receiver.reset();
  }
}

void handoff_step(App& app, FrameEnv& env) {
  auto& dialog = app.sessions.handoff_dialog;
  // Escape (taken early by the frame) clears the open flag; a running hand-off keeps it.
  if (!app.window.handoff_dialog_open && dialog && !handoff_running(*dialog)) dialog.reset();
  if (!dialog) {
    app.window.handoff_dialog_open = false;
    return;
  }
  app.window.handoff_dialog_open = true;
  HandoffPoll poll = poll_handoff_dialog(*dialog);
  if (poll.notice) app.window_notice.set(*poll.notice);
  if (poll.done) record_handoff_in_pane(app, dialog->pane_id, *poll.done);
  if (!env.draw) return;
  HandoffAction action = show_handoff_window(*dialog, false);
  // Destroys the dialog, so the cases below may use only the action, a separate value, once they
  // have called it.
  auto close = [&] {
    dialog.reset();
    app.window.handoff_dialog_open = false;
  };
  switch (action.kind) {
    case HandoffActionKind::None: break;
    case HandoffActionKind::Start: start_handoff(*dialog, action.request); break;
    case HandoffActionKind::Close: close(); break;
    case HandoffActionKind::OpenTelegramSettings:
      close();
      open_settings_window(app, SettingsPage::Account);
      break;
    case HandoffActionKind::OpenUrl:
      close();
      open_external_quietly(action.url);
      break;
  }
}

}  // namespace

void export_share_handoff_step(App& app, FrameEnv& env) {
  export_step(app, env);
  share_step(app, env);
  handoff_step(app, env);
  // The window repaints on input; answers of the workers in flight must show without it.
  const auto& s = app.sessions;
  // Worked out after the three steps, so a worker started in this very frame already counts.
  const bool waiting = (s.export_dialog && s.export_dialog->receiver) || app.window.share_receiver ||
                       (s.handoff_dialog && (s.handoff_dialog->repo_receiver || handoff_running(*s.handoff_dialog)));
  if (waiting) ui::request_repaint_after(kWorkerRepaint);
}

}  // namespace drav::app
