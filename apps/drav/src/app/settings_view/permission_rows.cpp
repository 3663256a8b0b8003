/*
 * Lays out the permission rows and the remote agent rows, editing the caller's settings by
 * reference. Each editable row reports whether it was altered, and that is gathered into
 * `changed`, which is raised but never cleared here, so an earlier edit in the same frame
 * survives.
 */
#include "app/settings_view/permission_rows.h"

#include "app/settings_view/pickers.h"
#include "app/settings_view/widgets.h"

namespace drav::app {

void permissions_rows(settings::PermissionPolicy& perm_edits, settings::PermissionPolicy& perm_commands,
                      bool& ask_readonly_commands, bool& changed) {
  // Each row has its own if because the call also draws it. Joining them with || would leave out
  // the rows after the one just altered for that frame.
  if (settings_permission_row("Apply code diffs", "Edits the agent proposes to files in your project.", perm_edits))
    changed = true;
  if (settings_permission_row("Execute commands", "Shell commands and background processes the agent wants to run.",
                              perm_commands))
    changed = true;
  // Agent-decided commands never ask, so the switch only matters under "Always ask"; it stays clickable.
  if (settings_toggle_row("Ask before read-only commands too",
                          "Off: a command that only reads (ls, cat, git status, git log, a tool's --version) runs "
                          "without a card. Drav decides that from a closed list; anything else still asks.",
                          ask_readonly_commands, perm_commands == settings::PermissionPolicy::AgentDecides))
    changed = true;
  // The badge rows state fixed behaviour: they take no setting and cannot raise `changed`.
  settings_badge_row("Read files / search", "Reading and searching never changes anything.", "Always allowed");
  settings_badge_row("Web search", "Answers come back as text; nothing runs.", "Always allowed");
  settings_badge_row("Run worker agents", "Only an orchestrator conversation can spawn workers.", "Orchestration only");
}

void ssh_melt_row(bool& ssh_melt, bool& changed) {
  if (settings_toggle_row("Melt SSH sessions into a remote agent",
                          "Ctrl+Enter in an interactive SSH session starts an agent whose tools run on the remote "
                          "host.",
                          ssh_melt, false))
    changed = true;
  // Static, so the painter is built once and the pointer passed to the row below stays valid after
  // this function returns. It captures nothing; centre and colour arrive with each call.
  static const IconPainter terminal = [](ui::Painter& p, ui::Vec2 c, ui::Rgba colour) {
    const ui::Stroke s{1.3f, colour};
    p.rect({{c.x - 8, c.y - 6}, {c.x + 8, c.y + 6}}, 2.5f, {}, s);
    // The prompt mark inside the 16 by 12 frame: an open polyline whose tip points right, followed
    // by a short line as the cursor.
    const ui::Vec2 chevron[] = {{c.x - 5, c.y - 2.5f}, {c.x - 2, c.y}, {c.x - 5, c.y + 2.5f}};
    p.polyline(chevron, false, s);
    p.line({c.x, c.y + 2.5f}, {c.x + 4.5f, c.y + 2.5f}, s);
  };
  settings_info_row(&terminal, "How it works",
                    "Open an SSH session in a pane and press Ctrl+Enter. The agent's file, search and shell tools "
                    "run on the remote machine; your local files stay local and the conversation is saved here.");
}

}  // namespace drav::app
