#include "app/chrome/central_actions.h"

#include <algorithm>

#include "app/tabs/agent_panes.h"
#include "app/tabs/last_conversation.h"
#include "app/tabs/tab_ops.h"
#include "app/services/export_dialog.h"
#include "app/services/library_run.h"
#include "app/services/text_into_panes.h"
#include "drav/core/utf8.h"
#include "pane/prompt/conversation_picker.h"

namespace drav::app {
namespace {

namespace fs = std::filesystem;
namespace pa = tools::panel_action;

std::string trimmed(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

fs::path parent_or_self(const fs::path& p) { return p.has_parent_path() ? p.parent_path() : p; }

void set_folder(Pane& pane, const fs::path& folder) {
  pane.cwd = folder;
  pane.context_refresh_requested = true;
}

// The title the Conversations tab showed for the row, so the export window carries it rather than
// the file's name.
std::optional<std::string> listed_conversation_title(const fs::path& id) {
  const pane::ConversationListShared list = pane::conversation_list_shared();
  if (!list) return std::nullopt;
  for (const pane::ConversationListEntry& e : *list)
    if ((e.file.empty() ? fs::path(e.id) : e.file) == id) return e.title;
  return std::nullopt;
}

}  // namespace

void commit_rename(App& app) {
  std::string name = trimmed(app.rename_editor.text);
  app.rename_editor.text.clear();
  const std::uint64_t id = app.rename_editor.pane_id;
  app.rename_editor.active = false;
  app.rename_editor.focus_request = false;
  std::optional<std::string> value;
  if (!name.empty()) value = std::move(name);
  for (Tab& tab : app.tabs) {
    Pane* pane = find_pane(tab.root, id);
    if (!pane) continue;
    if (pane_count(tab.root) == 1) tab.title = value;
    else pane->name = value;
    return;
  }
}

std::string nothing_to_open_notice(const std::string& worker_name) {
  return "\u201c" + worker_name +
         "\u201d ran in a previous session and its conversation was never saved \u2014 there is nothing left to open.";
}

void open_in_review_editor(App& app, const fs::path& file, std::uint64_t line, const fs::path& root_if_new) {
  if (!app.code_review) app.code_review = review::ReviewPanel::for_folder(root_if_new);
  (void)app.code_review->request_open(file, line);
  // Opened from here the editor stays docked beside the panes.
  app.code_review->editor_focused = false;
}

void apply_panel_action(App& app, const tools::PanelAction& action) {
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, pa::PasteIntoPane>) {
          if (Pane* p = focused_pane(app)) paste_into_pane(*p, a.text);
        } else if constexpr (std::is_same_v<T, pa::RunLibraryPrompt>) {
          run_drive_object(app, a.title, a.body);
        } else if constexpr (std::is_same_v<T, pa::LoadEnvIntoPane>) {
          if (Pane* p = focused_pane(app)) load_env_into_pane(*p, a.vars);
        } else if constexpr (std::is_same_v<T, pa::OpenConversation>) {
          open_conversation_in_tab(app, a.id);
        } else if constexpr (std::is_same_v<T, pa::OpenConversationBeside>) {
          // Focused where it is already shown, else beside the focused pane, else in a tab.
          open_conversation_in_split(app, a.id);
        } else if constexpr (std::is_same_v<T, pa::NewConversation>) {
          add_tab(app, std::nullopt);
        } else if constexpr (std::is_same_v<T, pa::OpenFolderInNewPane>) {
          split_focused_pane(app, false);
          if (Pane* p = focused_pane(app)) set_folder(*p, a.folder);
        } else if constexpr (std::is_same_v<T, pa::OpenFolderInNewTab>) {
          add_tab(app, std::nullopt);
          if (Pane* p = focused_pane(app)) set_folder(*p, a.folder);
        } else if constexpr (std::is_same_v<T, pa::OpenFileInEditor>) {
          open_in_review_editor(app, a.file, a.line.value_or(1), parent_or_self(a.file));
        } else if constexpr (std::is_same_v<T, pa::AttachAsContext>) {
          if (Pane* p = focused_pane(app)) add_path_to_pane(*p, a.text);
        } else if constexpr (std::is_same_v<T, pa::ShowNotice>) {
          app.window_notice.set(a.text);
        } else if constexpr (std::is_same_v<T, pa::ExportConversation>) {
          app.sessions.export_dialog = open_export_dialog(a.id, listed_conversation_title(a.id));
          app.window.export_dialog_open = true;
        } else if constexpr (std::is_same_v<T, pa::AdoptSignedOutConversations>) {
          if (auto message = adopt_signed_out_conversations(app.adoption_prompt)) app.window_notice.set(*message);
        }
      },
      static_cast<const tools::PanelAction::variant&>(action));
}

}  // namespace drav::app
