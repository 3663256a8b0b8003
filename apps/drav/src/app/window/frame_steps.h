#pragma once
// The frame's steps that live beside the feature they carry out, each in the file named after
// it (X_step in X_step.cpp); frame_loop.cpp runs them in the frame's order. Each draws only
// when env.draw is set.
#include "app/app.h"
#include "app/window/frame_loop.h"

namespace drav::app {

// Before the toolkit's frame: files dropped on the window (window/).
void dropped_files_step(App& app, FrameEnv& env);
// The workspace refresh's result, a new run when the new-session folder changed, and the
// active agent pane's session context (tabs/).
void workspace_refresh_step(App& app, FrameEnv& env);
// The team-shared mirror's refresh when due, and the sharing jobs' result texts (services/).
void team_shared_refresh_step(App& app, FrameEnv& env);
void team_share_texts_step(App& app, FrameEnv& env);
void billing_preferences_step(App& app, FrameEnv& env);
// Before the toolkit's frame: requests agents queued, conversation opens and worker
// bookkeeping (services/).
void pane_requests_step(App& app, FrameEnv& env);
void conversation_requests_step(App& app, FrameEnv& env);
void worker_bookkeeping_step(App& app, FrameEnv& env);

// After the central panel, in this order.
void session_surfaces_step(App& app, FrameEnv& env);      // pane menu, details card, cloud jobs (services/)
void command_palette_step(App& app, FrameEnv& env);       // palette and its outcomes (palette/)

// Inside the chord step: the open switcher's own keys (palette/).
void switcher_keys_step(App& app, FrameInput& input);
void export_share_handoff_step(App& app, FrameEnv& env);  // export dialog, share, hand-off (services/)
void signed_out_step(App& app, FrameEnv& env);            // permissions window, signed-out card (account/)
void new_session_menu_step(App& app, FrameEnv& env);      // new-session menu (tabs/)
void sign_in_card_step(App& app, FrameEnv& env);          // sign-in card (account/)
void tab_config_launcher_step(App& app, FrameEnv& env);   // launcher outcomes (tabs/)
void appearance_windows_step(App& app, FrameEnv& env);    // appearance, updates, account menu, small windows (chrome/)
void queued_notices_step(App& app, FrameEnv& env);        // toasts queue, consent, paste results, window notice (window/)
void startup_notifications_step(App& app, FrameEnv& env); // start-up notices, notifications, review comments (chrome/)

}  // namespace drav::app
