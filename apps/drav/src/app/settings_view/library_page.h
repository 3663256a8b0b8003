#pragma once
// The Library page: its state, the rules that pick and describe its rows, the New form and the
// import section, its one action per frame and the jobs and reviews those start.
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/settings_view/library_jobs.h"
#include "app/settings_view/library_review.h"

namespace drav::app {

struct SettingsAction;
struct SettingsView;

struct PendingToggle {
  LibraryItemKind kind = LibraryItemKind::skill;
  std::string name;
  bool on = false;
};

struct OwnItems {
  LibraryItemList base;
  LibraryItemList list;
};

enum class ImportField { none, github, paste };

struct LibraryPageState {
  std::optional<LibraryJob> job;
  std::optional<LibraryReview> review;
  std::deque<LibraryItemRef> review_queue;
  std::string new_name, github_address, mcp_block;
  std::optional<std::filesystem::path> folder;
  std::optional<PendingToggle> pending_toggle;
  std::optional<std::string> message;
  bool message_ok = false;
  std::optional<OwnItems> own_items;
  bool started = false;
  bool scope_project = false;
  ImportField import_field = ImportField::none;
  std::optional<LibraryItemKind> new_form_kind;
  // Each section's row heights as last drawn, for the list and width they were drawn at: a row
  // out of view is skipped by its height.
  struct RowHeights {
    const void* list = nullptr;
    float width = 0;
    std::vector<float> by_kind[3];
  } row_heights;
  // The job's line and the message as last drawn; below 0 before the first frame.
  float status_height = -1;
};

namespace library_action {
struct Toggle { LibraryItemKind kind; bool on; std::string name; };
struct ReviewSwitchOn {};
struct ReviewKeepOff {};
struct OpenNewForm { LibraryItemKind kind; };
struct CloseNewForm {};
struct Create {};
struct SetScope { bool project; };
struct ShowGitHubField {};
struct ImportGitHub {};
struct ImportFolder {};
struct ImportZip {};
struct ShowPasteField {};
struct AddMcpServers {};
struct CloseImportField {};
struct Share { LibraryItemKind kind; std::string name; };
struct Run { std::string name; };
struct Edit { std::filesystem::path path; };
}  // namespace library_action
using LibraryAction =
    std::variant<library_action::Toggle, library_action::ReviewSwitchOn, library_action::ReviewKeepOff,
                 library_action::OpenNewForm, library_action::CloseNewForm, library_action::Create,
                 library_action::SetScope, library_action::ShowGitHubField, library_action::ImportGitHub,
                 library_action::ImportFolder, library_action::ImportZip, library_action::ShowPasteField,
                 library_action::AddMcpServers, library_action::CloseImportField, library_action::Share,
                 library_action::Run, library_action::Edit>;

// The list the page shows: a job's list while the cache still holds the list it was based on.
LibraryItemList library_page_items(LibraryPageState& page);
// The items of a kind, one per name: the last of a name wins, at its later place.
std::vector<const LibraryItem*> items_of_kind(const std::vector<LibraryItem>& items, LibraryItemKind kind);
// The loop as first written: for each item of the kind, earlier ones of its name are removed.
std::vector<const LibraryItem*> items_of_kind_by_scan(const std::vector<LibraryItem>& items, LibraryItemKind kind);
std::string library_item_description(const LibraryItem& item);
// The paste row's description and the paste review's note on secret values, for a machine
// whose secrets go to the OS keychain or (key_file) to the local key file.
const char* mcp_paste_row_description(bool key_file);
const char* mcp_secret_values_note(bool key_file);
std::string library_scope_texts(const LibraryPageState& page);
bool library_item_needs_review(const LibraryItem& item);
// Off and in need of review: the row shows the hint under its text.
bool library_review_hint_due(const LibraryItem& item);
// A row's text column of the given width: name line, detail, review hint and the row's links.
void draw_library_item_text(float width, const LibraryItem& item, bool share_flag, std::optional<LibraryAction>& slot);
// A row's switch: the pending toggle's state, faded, while its job runs; a click asks for the
// opposite of the stored state.
void draw_library_toggle(const LibraryPageState& page, LibraryItemKind kind, const LibraryItem& item,
                         std::optional<LibraryAction>& slot);
std::optional<std::filesystem::path> library_editable_file(const LibraryItem& item);
std::optional<std::filesystem::path> team_share_path(const LibraryItem& item);
std::optional<std::string> share_blocked_reason(const LibraryItem& item);
const LibraryItem* find_listed_item(const std::vector<LibraryItem>& items, LibraryItemKind kind,
                                     std::string_view name);
// Nothing when the address can be imported from, else the message to show.
std::optional<std::string> check_github_address(std::string_view address);

bool library_job_busy(LibraryPageState& page);
void start_toggle_job(LibraryPageState& page, LibraryItemKind kind, std::string name, bool on);
void close_library_review(LibraryPageState& page, bool switch_on);
// Polls the job and opens the next queued review.
void poll_library_page(LibraryPageState& page, std::optional<SettingsAction>& action);
void carry_out_library_action(LibraryPageState& page, LibraryAction action, std::optional<SettingsAction>& slot);

void library_page(SettingsView& view, std::optional<SettingsAction>& action);

// The settings window's Escape: a review open closes as "Keep disabled".
void install_library_review_hooks();

}  // namespace drav::app
