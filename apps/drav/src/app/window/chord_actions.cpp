/*
 * Turns one frame's key chords into changes of the app state. run_chord_actions first handles the
 * cheat sheet, the palette and Escape, then stops if chord_actions_suspended finds that something
 * else holds the keyboard. The remaining actions run in a fixed order, and several groups are
 * skipped while the active pane takes raw keys. The active pane is looked up anew by the later
 * steps, so after a tab change in the same pass they act on the newly active tab. Clipboard and
 * close requests go through ChordEnv, whose window pointer may be null.
 */
#include "app/window/chord_actions.h"

#include <fmt/format.h>

#include "app/window/frame_loop.h"
#include "app/window/keybindings.h"
#include "app/window/frame_steps.h"
#include "app/window/window_requests.h"
#include "app/chrome/window_openers.h"
#include "app/tabs/tab_ops.h"
#include "app/window/pane_walks.h"
#include "app/tabs/tab_settings.h"
#include "app/tabs/tabs_from_config.h"
#include "app/window/toasts.h"
#include "app/chrome/update_worker.h"
#include "app/window/frame_helpers.h"
#include "block_view/select/copy.h"
#include "drav/shell/ansi.h"
#include "settings/settings_store.h"

namespace drav::app {
namespace {

// With no window the text goes nowhere and the callers carry on, notices included.
void set_clipboard(ChordEnv& env, const std::string& text) {
  if (env.window) env.window->set_clipboard(text);
}


// Needs active_tab to be a valid index into app.tabs. Moves through the tab's pane ids in their
// collected order and wraps at both ends.
void move_pane_focus(App& app, bool next) {
  Tab& tab = app.tabs[app.active_tab];
  const std::vector<std::uint64_t> ids = collect_pane_ids(tab);
  if (ids.size() < 2) {
    push_toast("This tab has one pane");
    return;
  }
  // If the focused id is not in the list, the walk starts from the first pane.
  std::size_t at = 0;
  for (std::size_t i = 0; i < ids.size(); ++i)
    if (ids[i] == tab.focused) at = i;
  // Adding the size before subtracting keeps the unsigned value from going below zero: with 3
  // panes, previous from 0 gives (0 + 3 - 1) % 3 = 2.
  at = next ? (at + 1) % ids.size() : (at + ids.size() - 1) % ids.size();
  tab.focused = ids[at];
  if (Pane* p = find_pane(tab.root, tab.focused)) {
    // Changing tab.focused alone does not ask for the keyboard, so the prompt is requested too. An
    // agent pane showing its conversation also has its own input flagged.
    p->focus_prompt_request = true;
    if (p->agent && !p->agent->shows_terminal) p->agent->focus_input = true;
  }
}

// Steps through positions in the visible list, whose values are indexes into app.tabs. With
// visible {0, 2, 5} and tab 2 active, next finds position 1, moves to 2 and activates tab 5;
// another step wraps to tab 0.
void step_tab(App& app, bool next) {
  const std::vector<std::size_t> visible = visible_tabs(app);
  if (visible.size() < 2) return;
  std::size_t at = 0;
  for (std::size_t i = 0; i < visible.size(); ++i)
    if (visible[i] == app.active_tab) at = i;
  at = next ? (at + 1) % visible.size() : (at + visible.size() - 1) % visible.size();
  app.active_tab = visible[at];
}

// The text between the selection's two ends as the block list shows it.
std::string selected_output_text(const Pane& p) {
  const auto ends = ordered_selection(p.selection);
  if (!ends) return {};
  return block_view::selection_copy_text(p.blocks, p.block_filters, ends->first, ends->second);
}

}  // namespace

bool active_pane_takes_raw_keys(App& app) {
  Pane* p = active_pane(app);
  // A full-screen program, or a command-line agent harness in its own terminal.
  return p && (p->interactive.has_value() || (p->agent && p->agent->cli_session));
}

bool active_pane_picker_open(App& app) {
  Pane* p = active_pane(app);
  return p && (p->chip_popup_open || (p->agent && p->agent->folder_picker_open));
}

bool chord_actions_suspended(App& app) {
  const FrameWindowState& w = app.window;
  // Both flags are needed: a capture flag left set while the settings page is closed does not hold
  // back the shortcuts.
  if (w.settings_page && w.settings_capturing_action_chord) return true;
  if (w.palette_has_keyboard || w.pane_menu || app.rename_editor.active) return true;
  if (w.popup_flag) return true;
  return active_pane_picker_open(app);
}

// Counts line breaks, plus one for a last line that has none: "a\nb" and "a\nb\n" both give 2.
// Empty text and a single line share the plain wording.
std::string selection_copied_notice(std::string_view text) {
  std::size_t lines = 0;
  for (char c : text)
    if (c == '\n') ++lines;
  if (!text.empty() && text.back() != '\n') ++lines;
  if (lines <= 1) return "Selection copied";
  return fmt::format("Copied {} lines", lines);
}

// One copy key has several meanings, tried in order: copy the selected text, interrupt the
// session, then copy from the selected block. Panes running a full-screen program or showing an
// agent conversation are left alone.
void terminal_copy_keys(App& app, ChordEnv& env) {
  Pane* p = active_pane(app);
  if (!p || p->interactive || (p->agent && !p->agent->shows_terminal)) return;
  const bool has_selection = ordered_selection(p->selection).has_value();
  if (has_selection && env.input.escape_pressed()) {
    p->selection.anchor.reset();
    p->selection.head.reset();
  }
  // The system copy event, or Ctrl+C with its Shift and Alt forms.
  std::optional<KeyMods> copy;
  // The first match ends the search, so a frame carrying both a copy event and a Ctrl+C press
  // copies once, with the modifiers of whichever came first.
  for (const InputEvent& e : env.input.events()) {
    if (e.kind == InputEventKind::Copy) copy = e.mods;
    if (e.is_press() && e.key == Key::C && e.mods.ctrl) copy = e.mods;
    if (copy) break;
  }
  if (!copy) return;
  // Alt is left out so that Ctrl+Shift+Alt+C can still reach the block's output while text is
  // selected. A selection that yields no text falls through to the meanings below.
  if (has_selection && !copy->alt) {
    const std::string text = selected_output_text(*p);
    if (!text.empty()) {
      set_clipboard(env, text);
      pane::set_pane_notice(*p, selection_copied_notice(text));
      return;
    }
  }
  const bool plain = !copy->shift && !copy->alt;
  // The byte 0x03 is what a terminal sends for Ctrl+C. Because this returns, the plain block copy
  // further down is reached just for a pane without a session.
  if (plain && p->session) {
    shell::write_input(*p->session, "\x03");
    return;
  }
  // While the prompt has focus the key is not taken for the block.
  if (!p->selected_block || p->prompt_has_focus) return;
  for (const shell::CommandBlock& b : p->blocks) {
    if (b.id != *p->selected_block) continue;
    if (plain) {
      set_clipboard(env, b.command + "\n" + shell::strip_ansi(b.output));
      pane::set_pane_notice(*p, "Block copied");
    } else if (copy->shift && !copy->alt) {
      // Shift alone takes the command, Shift with Alt the output without its escape sequences. Alt
      // alone matches no branch and copies nothing.
      set_clipboard(env, b.command);
      pane::set_pane_notice(*p, "Command copied");
    } else if (copy->shift && copy->alt) {
      set_clipboard(env, shell::strip_ansi(b.output));
      pane::set_pane_notice(*p, "Output copied");
    }
    return;
  }
}

void run_chord_actions(App& app, ChordEnv& env) {
  FrameInput& in = env.input;
  FrameWindowState& w = app.window;
  // Read once, before any action: a tab change later in this pass does not alter which groups are
  // skipped.
  const bool raw = active_pane_takes_raw_keys(app);
  const bool capturing = w.settings_page && w.settings_capturing_action_chord;
  // The cheat sheet, the palette and Escape run even while other actions are held.
  if (!capturing && !raw && chord_in_input(in, "keyboard_shortcuts")) w.shortcut_reference_open = !w.shortcut_reference_open;
  if (!capturing && !raw && chord_in_input(in, "toggle_command_palette")) {
    // The menu and the rename editor are dropped first, so the palette does not open beside
    // another holder of the keyboard.
    w.pane_menu.reset();
    app.rename_editor = RenameEditor{};
    request_command_palette(app, pane_folder(active_pane(app)));
  }
  if (!w.palette_has_keyboard && in.escape_pressed()) {
    // One Escape closes one thing: the rename editor stays open if a pane menu was there to close.
    if (w.pane_menu) w.pane_menu.reset();
    else if (app.rename_editor.active) app.rename_editor = RenameEditor{};
  }
  // Nothing else while the keyboard belongs to something else.
  if (chord_actions_suspended(app)) return;
  // Terminal keys, bookmarks, tabs, panes.
  if (!raw) {
    terminal_copy_keys(app, env);
    if (Pane* p = active_pane(app); p && p->selected_block && chord_in_input(in, "bookmark_selected_block")) {
      const std::uint64_t b = *p->selected_block;
      // erase returns how many entries it removed, so zero means the block was not bookmarked yet
      // and gets added.
      if (p->bookmarks.erase(b)) {
        pane::set_pane_notice(*p, "Bookmark removed");
      } else {
        p->bookmarks.insert(b);
        pane::set_pane_notice(*p, "Bookmarked");
      }
    }
    if (shortcut_pressed(in, "open_new_tab")) {
      if (const TabConfig* config = find_default_tab_config(app)) open_tab_config(app, *config);
      else add_tab(app, std::nullopt);
    }
    if (shortcut_pressed(in, "close_current_session")) close_focused_pane(app);
    if (chord_in_input(in, "split_pane_right")) split_focused_pane(app, false);
    if (chord_in_input(in, "split_pane_down")) split_focused_pane(app, true);
  }
  // Tabs, also for a pane that takes raw keys.
  const bool next_tab = shortcut_pressed(in, "activate_next_tab");
  const bool prev_tab = shortcut_pressed(in, "activate_previous_tab");
  if (next_tab) step_tab(app, true);
  else if (prev_tab) step_tab(app, false);
  // Code review, also for a pane that takes raw keys.
  if (chord_in_input(in, "open_code_review")) toggle_code_review(app);
  // The tools panel, settings and font size.
  if (!raw) {
    if (chord_in_input(in, "toggle_tools_panel")) {
      tools::toggle_tools_panel(w.tools_panel);
    }
    // Each name serves as both binding and window command. The break limits a frame to one of
    // them, the earliest in this list.
    for (std::string_view action : {"open_settings", "increase_font_size", "decrease_font_size", "reset_font_size"}) {
      if (chord_in_input(in, action)) {
        run_window_command(app, action);
        break;
      }
    }
  }
  // Vertical tabs and the runs dashboard, also for a pane that takes raw keys.
  if (chord_in_input(in, "toggle_vertical_tabs")) {
    // The choice is saved at once, and a tab drag begun in the old layout is ended.
    app.tab_settings.use_vertical_tabs = !app.tab_settings.use_vertical_tabs;
    save_tab_settings(app.tab_settings);
    w.tab_drag_active = false;
  }
  if (chord_in_input(in, "agent_runs_dashboard")) {
    w.runs_dashboard_open = !w.runs_dashboard_open;
    w.runs_dashboard_query.clear();
  }
  // Global search and pane focus.
  if (!raw) {
    if (chord_in_input(in, "global_search")) {
      tools::open_global_search(w.tools_panel);
    }
    if (shortcut_pressed(in, "activate_next_pane")) move_pane_focus(app, true);
    if (shortcut_pressed(in, "activate_previous_pane")) move_pane_focus(app, false);
  }
  // Updates, closing the window, copying the folder or branch, also for a pane that takes raw keys.
  if (chord_in_input(in, "check_for_updates")) {
    check_for_updates_now(app);
    push_toast("Checking for updates\u2026");
  }
  if (chord_in_input(in, "close_window")) {
    // The flag is set even when there is no window to pass the request to.
    w.close_requested = true;
    if (env.window) env.window->request_close();
  }
  if (chord_in_input(in, "copy_current_path")) {
    Pane* p = active_pane(app);
    if (p && !p->cwd.empty()) {
      set_clipboard(env, p->cwd.string());
      push_toast("Copied " + p->cwd.string());
    } else {
      push_toast("This pane has no folder to copy");
    }
  }
  if (chord_in_input(in, "copy_git_branch")) {
    Pane* p = active_pane(app);
    if (p && p->context.git_branch && !p->context.git_branch->empty()) {
      set_clipboard(env, *p->context.git_branch);
      push_toast("Copied " + *p->context.git_branch);
    } else {
      push_toast("This pane's folder is not a git repository");
    }
  }
  // Tabs by number and the conversation switcher.
  if (!raw) {
    std::optional<std::size_t> wanted;
    // The loop does not stop at a match, so the highest number pressed in the frame wins.
    for (int n = 1; n <= 8; ++n)
      if (shortcut_pressed(in, fmt::format("switch_to_tab_{}", n))) wanted = std::size_t(n);
    const bool last = shortcut_pressed(in, "switch_to_last_tab");
    // Listed only when a switch was asked for: most frames ask for none.
    const std::vector<std::size_t> visible = last || wanted ? visible_tabs(app) : std::vector<std::size_t>();
    // The last-tab chord is preferred over a number when both arrive.
    if (last && !visible.empty()) {
      app.active_tab = visible.back();
    } else if (wanted) {
      // Numbers count visible tabs from 1, so with visible {0, 2, 5} the chord for tab 3 activates
      // index 5 and the one for tab 4 shows the toast.
      if (*wanted <= visible.size()) app.active_tab = visible[*wanted - 1];
      else push_toast(fmt::format("There is no tab {}", *wanted));
    }
    if (chord_in_input(in, "open_conversation")) {
      if (w.switcher.open) w.switcher.open = false;
      else open_conversation_switcher(app);
    }
  }
  // The switcher's own keys.
  switcher_keys_step(app, in);
}

}  // namespace drav::app
