#pragma once
// Window state the frame loop keeps in App between frames: panels and dialogs it opens and
// closes, the update status, the share in flight and the window's notification centre.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent/relay_client/sync/share_link.h"
#include "app/window/notifications.h"
#include "pane/prompt/conversation_picker.h"
#include "tools/mod.h"
#include "drav/core/channel.h"

namespace drav::app {

enum class UpdateState : std::uint8_t { None, Checking, UpToDate, Offer, Failed };

struct UpdateStatus {
  UpdateState state = UpdateState::None;
  std::string version;  // Offer
  std::string url;      // Offer
  std::string error;    // Failed
};


using ToolsPanelState = tools::ToolsPanel;

enum class SwitcherTab : std::uint8_t { All, CurrentDirectory };

struct SwitcherState {
  bool open = false;
  std::string query;
  std::size_t selected = 0;
  bool focus_request = false;
  SwitcherTab tab = SwitcherTab::All;
  bool scroll_to_selected = false;
};

struct DetailsCard {
  bool shown = false;
  std::uint64_t pane = 0;
};

struct FrameWindowState {
  ToolsPanelState tools_panel;
  SwitcherState switcher;
  DetailsCard details_card;
  std::optional<std::uint64_t> pane_menu;
  bool palette_open = false;
  bool palette_has_keyboard = false;
  std::optional<std::string> palette_folder;
  // Sources the palette's step refills this frame, for this folder (none: not asked).
  std::optional<std::optional<std::filesystem::path>> palette_request;
  // The settings window: open on a page, and whether it waits for a chord of an action.
  std::optional<std::uint32_t> settings_page;
  bool settings_capturing_action_chord = false;
  bool runs_dashboard_open = false;
  std::string runs_dashboard_query;
  std::optional<pane::ConversationSource> runs_dashboard_source;  // none: every source
  bool export_dialog_open = false;
  bool handoff_dialog_open = false;
  bool sign_in_open = false;
  bool popup_flag = false;
  bool tab_drag_active = false;
  bool shortcuts_open = false;        // the full shortcut list
  std::string shortcuts_search;
  bool shortcut_reference_open = false;
  bool new_session_menu_open = false;
  bool account_menu_open = false;
  bool cloud_jobs_open = false;
  UpdateStatus update_status;
  bool manual_update_check = false;
  std::optional<core::Receiver<UpdateStatus>> update_receiver;
  std::optional<core::Receiver<relay::ShareOutcome>> share_receiver;
  NotificationCenter notifications;
  std::vector<std::pair<std::string, std::string>> tab_config_errors;
  float side_panel_ratio = 0.72f;
  float side_panel_width = 290.0f;
  bool close_requested = false;
};

}  // namespace drav::app
