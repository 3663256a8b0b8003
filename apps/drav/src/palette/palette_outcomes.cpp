/*
 * Carries out what was chosen in the palette: apply_palette_outcome looks at which pick it was
 * given and runs a command, opens a conversation or file, or runs a Drive object or library
 * prompt. An empty outcome matches no branch, so it can be applied every frame. Commands arrive as
 * plain numbers and are range-checked before run_palette_command switches on them. Actions that
 * need a pane ask for the active one at that moment and do without it when there is none.
 */
#include "palette/palette_outcomes.h"

#include <fmt/format.h>

#include "app/tabs/agent_panes.h"
#include "agent/drive/drive_records.h"
#include "app/chrome/drive_open.h"
#include "app/services/library_run.h"
#include "app/window/frame_loop.h"
#include "app/tabs/last_conversation.h"
#include "app/services/session_actions.h"
#include "palette/switcher.h"
#include "app/tabs/tab_ops.h"
#include "app/tabs/tab_settings.h"
#include "app/chrome/window_commands.h"
#include "app/chrome/window_openers.h"
#include "drav/ui/shortcuts.h"
#include "pane/prompt/shared_widgets.h"
#include "pane/prompt_actions.h"
#include "settings/data_dirs.h"
#include "settings/session.h"

namespace drav::app {
namespace fs = std::filesystem;

// The range check comes before the cast and on the full 64-bit value, so a large number is refused
// rather than cut down to a valid one.
std::optional<PaletteCommandId> palette_command(std::uint64_t number) {
  if (number >= kPaletteCommandCount) return std::nullopt;
  return static_cast<PaletteCommandId>(number);
}

// Empty when the registry has no entry for the command.
std::string_view palette_command_title(PaletteCommandId c) {
  for (const auto& e : palette_registry())
    if (e.command == static_cast<std::uint8_t>(c)) return e.name;
  return {};
}

// Wraps at the end: from tab 2 of 3 to tab 0. No tabs gives nullopt, which also keeps the modulo
// from dividing by zero.
std::optional<std::size_t> next_tab_index(std::size_t active, std::size_t count) {
  if (count == 0) return std::nullopt;
  return (active + 1) % count;
}

std::optional<std::size_t> previous_tab_index(std::size_t active, std::size_t count) {
  if (count == 0) return std::nullopt;
  // Adding count first keeps the unsigned value from going below zero: from tab 0 of 3, (0 + 3 -
  // 1) % 3 is 2.
  return (active + count - 1) % count;
}

// Builds the notice from finished parts and reads no settings. A count text means conversations
// exist elsewhere; without one the text suggests starting a new one. Both versions end with the
// hint on browsing.
std::string nothing_to_continue_text(const std::optional<std::string>& count_text, std::string_view browse_label,
                                     std::string_view new_label) {
  const std::string b = "Browse every saved conversation from the Tools panel (" + std::string(browse_label) + ").";
  if (count_text) return "Nothing to continue in this pane. " + *count_text + " " + b;
  return "No saved conversations yet \u2014 start one with " + std::string(new_label) + ". " + b;
}

}  // namespace drav::app

namespace drav::app {
namespace {

void step_active_tab(App& app, bool next) {
  const auto to = next ? next_tab_index(app.active_tab, app.tabs.size())
                       : previous_tab_index(app.active_tab, app.tabs.size());
  if (to) app.active_tab = *to;
}

// Flips the layout and drops a rename, pane menu or tab drag in progress, so none of them carries
// over into the other layout. The new choice is saved at once.
void toggle_vertical_tabs(App& app) {
  app.tab_settings.use_vertical_tabs = !app.tab_settings.use_vertical_tabs;
  app.rename_editor = RenameEditor{};
  app.window.pane_menu.reset();
  app.window.tab_drag_active = false;
  save_tab_settings(app.tab_settings);
}

void continue_last_conversation(App& app) {
  if (const auto target = continue_target_of_pane(active_pane(app))) open_conversation_in_tab(app, *target);
  else app.window_notice.set(nothing_to_continue_text());
}

}  // namespace

// Reads and parses the file when called; nullopt means the text did not parse as a workflow. The
// name becomes the title and the command the text to run.
std::optional<LoadedDriveObject> load_drive_workflow(const fs::path& file) {
  auto workflow = agent::parse_workflow(agent::read_drive_text(file));
  if (!workflow) return std::nullopt;
  return LoadedDriveObject{std::move(workflow->name), std::move(workflow->command)};
}

// Collects the folder counts, sign-in state and shortcut labels, then leaves the wording to the
// overload above.
std::string nothing_to_continue_text() {
  const settings::ConversationFolderCounts c = settings::conversation_folder_counts();
  const pane::OutsideConversationCounts counts{c.other_conversations, c.other_accounts, c.local_conversations,
                                               c.legacy_conversations};
  const bool signed_in = settings::signed_in_email().has_value();
  return nothing_to_continue_text(pane::pluralized_count_text(counts, signed_in), ui::shortcut_label("\\", true, false, false),
                                  ui::shortcut_label("Enter", true, false, false));
}

// The most specific source wins: the file of the pane's agent, then the pane's own current
// conversation, then the last conversation overall. A null pane goes straight to the last.
std::optional<fs::path> continue_target_of_pane(const Pane* pane) {
  if (pane && pane->agent && pane->agent->conversation_file) return *pane->agent->conversation_file;
  if (pane && pane->current_conversation_file) return *pane->current_conversation_file;
  return last_conversation();
}

// Resolves the path against the active pane's folder, or the process's working directory when
// there is no pane or its folder is unknown. If that lookup fails too, the base is empty and the
// relative path is used as it is.
void open_palette_file(App& app, const std::string& relative) {
  fs::path base;
  if (Pane* p = active_pane(app); p && !p->cwd.empty()) {
    base = p->cwd;
  } else {
    std::error_code ec;
    base = fs::current_path(ec);
    if (ec) base.clear();
  }
  // An existing panel is kept with the folder it was made for; the request below therefore passes
  // the joined path rather than the relative one.
  if (!app.code_review) app.code_review = review::ReviewPanel::for_folder(base);
  (void)app.code_review->request_open(base / relative, 1);
  app.code_review->editor_focused = false;
}

// A number outside the command range does nothing. Each command acts on the state as it is now, so
// pane commands look up the active pane here.
void run_palette_command(App& app, std::uint32_t number) {
  const auto command = palette_command(number);
  if (!command) return;
  FrameWindowState& w = app.window;
  using C = PaletteCommandId;
  switch (*command) {
    case C::SplitPaneRight: split_focused_pane(app, false); break;
    case C::SplitPaneDown: split_focused_pane(app, true); break;
    case C::ClosePane: close_focused_pane(app); break;
    case C::NewTerminalTab: add_plain_tab(app); break;
    case C::NextTab: step_active_tab(app, true); break;
    case C::PreviousTab: step_active_tab(app, false); break;
    case C::ToggleToolsPanel:
      tools::toggle_tools_panel(w.tools_panel);
      break;
    case C::GlobalSearch:
      tools::open_global_search(w.tools_panel);
      break;
    case C::ToggleVerticalTabs: toggle_vertical_tabs(app); break;
    case C::OpenCodeReview: toggle_code_review(app); break;
    case C::AgentRunsDashboard:
      w.runs_dashboard_open = !w.runs_dashboard_open;
      // Cleared on opening only, so the dashboard starts unfiltered each time.
      if (w.runs_dashboard_open) w.runs_dashboard_query.clear();
      break;
    case C::AttachLastCommandOutput:
      if (Pane* p = active_pane(app)) pane::attach_last_output_as_context(*p);
      break;
    case C::ContinueLastConversation: continue_last_conversation(app); break;
    case C::OpenConversation: open_conversation_switcher(app); break;
    case C::NewAgentChat: open_agent_tab(app); break;
    case C::CreateWorkflow: drive_create_workflow(app); break;
    case C::PermissionsSetup: app.permissions_setup_open = true; break;
    case C::ExportConversation:
      if (const Pane* p = active_pane(app)) open_export_for_pane(app, p->id);
      break;
    case C::ContinueOnMyPhone:
      if (const Pane* p = active_pane(app)) open_handoff_for_pane(app, p->id);
      break;
    case C::Connectors: open_settings_window(app, 5); break;
    case C::Library: open_settings_window(app, 6); break;
    case C::SignedOutConversations:
      // A notice appears only when the call returns a text; otherwise the current one stays.
      if (auto text = adopt_signed_out_conversations(app.adoption_prompt)) app.window_notice.set(std::move(*text));
      break;
  }
}

// Exactly one alternative is held, so at most one branch runs, and std::monostate runs none.
void apply_palette_outcome(App& app, const PaletteOutcome& outcome) {
  if (const auto* c = std::get_if<PaletteCommandPick>(&outcome)) {
    run_palette_command(app, c->number);
  } else if (const auto* c = std::get_if<PaletteConversationPick>(&outcome)) {
    // The file alone decides what opens; the pick's id is not used here.
    open_conversation_in_tab(app, c->file);
  } else if (const auto* d = std::get_if<PaletteDrivePick>(&outcome)) {
    // A prompt runs; a workflow opens in the editor and runs its command in the focused pane.
    if (const auto prompt = open_drive_object(app, d->path, d->kind)) {
      run_drive_object(app, prompt->title, prompt->body);
    } else if (d->kind == agent::DriveKind::Workflow) {
      // Reached only when open_drive_object returned no prompt. A workflow that fails to parse
      // runs nothing, and other kinds stop after that call.
      if (const auto loaded = load_drive_workflow(d->path)) run_drive_object(app, loaded->title, loaded->text);
    }
  } else if (const auto* f = std::get_if<PaletteFilePick>(&outcome)) {
    open_palette_file(app, f->path);
  } else if (const auto* s = std::get_if<PaletteSlashPick>(&outcome)) {
    run_library_prompt(app, s->name);
  }
}

}  // namespace drav::app
