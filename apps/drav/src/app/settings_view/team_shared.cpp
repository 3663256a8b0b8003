/*
 * Draws the part of the Team page that lists what the team shares and lets members with write
 * access add, update or remove items. Each frame it takes a finished read of the user's own tab
 * configs, draws from one snapshot of the shared items, and hands shares and removals to worker
 * threads. A removal clicked in the list is only noted there and starts after the drawing. Item
 * ids are built from kind, name and a key, and the same function serves both the sharing and the
 * check whether a config is already shared.
 */
#include "app/settings_view/team_shared.h"

#include <imgui.h>

#include <algorithm>

#include "agent/relay_client/team_shared/team_shared.h"
#include "agent/state/model_catalogue.h"
#include "agent/ui/helpers/tooltips.h"
#include "app/settings_view/page_labels.h"
#include "app/settings_view/widgets.h"
#include "app/tabs/tab_config_folder.h"
#include "app/window/x11_wait.h"
#include "drav/core/file_read.h"
#include "drav/core/json/value.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/ui/repaint.h"
#include "drav/ui/rtl_row.h"
#include "drav/ui/widgets.h"

namespace drav::app {
namespace {

namespace C = settings_colour;

// Holds copies of the item's fields, since the item belongs to the snapshot while the removal runs
// later on another thread. The version is the one the user saw in the list and goes to the worker
// with the id.
struct PendingTeamRemoval {
  std::string id, name;
  std::optional<std::int64_t> version;
};

std::string profile_name_lower(std::string_view s) {
  std::string out(s);
  // The cast matters: std::tolower is undefined for negative values, which bytes above 127 are
  // where char is signed. The change is made byte by byte, so it isn't Unicode case folding.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The share runs on its own thread; its outcome comes back as the team-share status text.
void share_team_item_on_worker(std::string id, std::string kind, std::string name, json::Value body) {
  core::spawn_named_or_log("drav-team-share", [id = std::move(id), kind = std::move(kind), name = std::move(name),
                                               body = json::FreeValue(std::move(body))]() mutable {
    relay::share_team_item_worker(std::move(id), std::move(kind), std::move(name), std::move(body));
  });
}

void share_agent_profile_form(TeamPageState& s) {
  settings_control_row("Share an agent profile",
                       "A model and what the agent may do without asking. Members pick it in the model menu, under "
                       "Team; it never loosens their own \u201calways ask\u201d.",
                       240, [&](ui::RightToLeftRow& row) {
                         row.place({220, kSettingsInteractHeight});
                         (void)focus_text_field("team_profile_name", s.shared_profile_name, "Profile name", false,
                                                false, 220);
                       });
  const auto& entries = agent::model_menu_entries(true);
  // Shown when the stored model id matches no menu entry; the stored id itself isn't changed by
  // that.
  std::string_view current = "auto";
  for (const auto& e : entries)
    if (e.choice.model_id() == s.shared_profile_model) {
      current = e.label;
      break;
    }
  settings_control_row("Model", "", 240, [&](ui::RightToLeftRow& row) {
    row.place({220, kSettingsInteractHeight});
    (void)agent::labeled_dropdown("team_profile_model", current, 220, [&] {
      for (std::size_t i = 0; i < entries.size(); ++i) {
        // The index keeps entries with equal labels apart, as ImGui derives a widget's identity
        // from its label.
        ImGui::PushID(int(i));
        const std::string id = entries[i].choice.model_id();
        if (ImGui::Selectable(entries[i].label.c_str(), id == s.shared_profile_model)) s.shared_profile_model = id;
        ImGui::PopID();
      }
    });
  });
  const std::string_view options[] = {"Always ask", "Agent decides"};
  // Both rows share one loop through pointers to their flags. Choice 0, "Always ask", is false and
  // choice 1, "Agent decides", is true.
  bool* flags[] = {&s.shared_profile_edits, &s.shared_profile_commands};
  const char* titles[] = {"Edit files", "Run commands"};
  for (int i = 0; i < 2; ++i) {
    ImGui::PushID("team_profile_perm");
    // Both rows use the choice id "perm", so the pushed index is what keeps a click on one from
    // acting on the other.
    ImGui::PushID(i);
    settings_control_row(titles[i], "", 240, [&](ui::RightToLeftRow& row) {
      row.place({220, kSettingsInteractHeight});
      if (auto pick = settings_choice("perm", options, *flags[i] ? 1 : 0)) *flags[i] = *pick == 1;
    });
    ImGui::PopID();
    ImGui::PopID();
  }
  // A name of blanks alone trims to nothing and leaves the button off.
  const std::string_view trimmed = core::trim(s.shared_profile_name);
  settings_control_row("", "", 120, [&](ui::RightToLeftRow& row) {
    row.place({120, 30});
    if (settings_button("Share profile", !trimmed.empty(), 120, 30).clicked) {
      // Copied before the clear below, because trimmed is a view into shared_profile_name. The
      // model and the two permissions stay set for the next profile.
      const std::string name(trimmed);
      share_team_item_on_worker(agent_profile_id(name), "agent_profile", name,
                      agent_profile_body(s.shared_profile_model, s.shared_profile_edits, s.shared_profile_commands));
      s.shared_profile_name.clear();
    }
  });
}

// Reads the files off the drawing thread. The wake comes before the list is returned, so the woken
// frame can still find the job pending; the timed repaint in poll_own_tab_configs covers that gap.
void start_own_tab_config_read(TeamPageState& s) {
  (void)relay::start_account_job(
      s.own_tab_configs_job, "own-tab-configs",
      [] {
        auto list = read_own_tab_configs();
        wake_window();
        return list;
      },
      std::vector<OwnTabConfig>{});
}

// A null snapshot is drawn like an empty list. The function has no early return, because the style
// pushed at its start must be popped at its end.
void team_shared_items_row(TeamPageState& s, const relay::TeamSharedSnapshot* snapshot, bool can_write,
                           std::optional<PendingTeamRemoval>& pending) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  // Static, so the reference below binds to a lasting object and no list is copied.
  static const std::vector<relay::Item> kNone;
  const std::vector<relay::Item>& items = snapshot ? snapshot->mirror.items : kNone;
  if (items.empty())
    settings_control_row("Nothing shared yet",
                         can_write ? "Share workflows, prompts, notebooks and environment variables from Drav Drive "
                                     "(right-click \u2192 Share with team), skills, prompts and MCP servers from the "
                                     "Library, and tab configs below."
                                   : "Your team's owner and admins can share workflows, prompts, skills, MCP servers "
                                     "and tab configs with everyone here.",
                         0, {});
  for (std::size_t i = 0; i < items.size(); ++i) {
    const relay::Item& item = items[i];
    std::string description(shared_item_kind_label(item.kind));
    if (item.updated_by) description += " \u00b7 last changed by " + *item.updated_by;
    ImGui::PushID("team_item");
    ImGui::PushID(int(i));
    if (can_write)
      settings_control_row(item.name, description, 200, [&](ui::RightToLeftRow& row) {
        // The armed state is kept by item id and not by row, so it stays with its item if the list
        // is reordered between clicks.
        const bool armed = s.remove_confirm_id == item.id;
        if (row_button(row, armed ? "Click again to remove" : "Remove", true, 200).clicked) {
          if (armed) pending = PendingTeamRemoval{item.id, item.name, item.version};
          else s.remove_confirm_id = item.id;
        }
      });
    else
      settings_control_row(item.name, description, 200, {});
    ImGui::PopID();
    ImGui::PopID();
  }
  if (can_write) {
    settings_control_row("Share a tab config",
                         "One of your own tab configs, read-only for everyone on the team. Sharing it again updates "
                         "the team's copy.",
                         120, [&](ui::RightToLeftRow& row) {
                           const bool loading = s.own_tab_configs_job.in_flight();
                           if (row_button(row, loading ? "Loading\u2026" : "Choose\u2026", !loading, 120).clicked)
                             start_own_tab_config_read(s);
                         });
    share_agent_profile_form(s);
    settings_control_row("Share rules",
                         "Rules reach every member's agent, beside their own. Share a Rules file from Drav Drive "
                         "(right-click \u2192 Share with team).",
                         0, {});
    // Unset means that the configs haven't been read, so nothing is shown; an empty list means
    // that they were read and none was usable, which gets its own row.
    if (s.own_tab_configs) {
      if (s.own_tab_configs->empty())
        settings_control_row("No tab configs of your own", "Make one from the + menu \u2192 New Tab Config.", 0, {});
      for (std::size_t i = 0; i < s.own_tab_configs->size(); ++i) {
        const OwnTabConfig& config = (*s.own_tab_configs)[i];
        const std::string id = tab_config_share_id(config);
        // A config counts as shared when an item carries the id a share would use, so the button
        // reads "Update team copy" exactly when a share would go to an id already listed.
        const bool shared = std::any_of(items.begin(), items.end(), [&](const relay::Item& it) { return it.id == id; });
        ImGui::PushID("own_tab_config");
        ImGui::PushID(int(i));
        settings_control_row(config.name, config.file_name, 150, [&](ui::RightToLeftRow& row) {
          // Sends the text held since the last read, not the file as it is at the click; edits
          // made after that read need another one through the button above.
          if (row_button(row, shared ? "Update team copy" : "Share", true, 150).clicked)
            share_team_item_on_worker(id, "tab_config", config.name, json::Value{{"toml", config.toml}});
        });
        ImGui::PopID();
        ImGui::PopID();
      }
    }
  }
  ImGui::PopStyleVar();
}

}  // namespace

// The two kinds of prompt get different labels, "Prompt" for drive_prompt and "Library prompt" for
// prompt. A kind not in the table still gets a row, as "Shared item".
std::string_view shared_item_kind_label(std::string_view kind) {
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {"drive_workflow", "Workflow"},     {"drive_prompt", "Prompt"},   {"drive_notebook", "Notebook"},
      {"drive_env", "Environment variables"}, {"rules", "Rules"},       {"skill", "Skill"},
      {"prompt", "Library prompt"},       {"mcp_server", "MCP server"}, {"connector_list", "Recommended connectors"},
      {"tab_config", "Tab config"},       {"agent_profile", "Agent profile"},
  };
  for (const auto& [key, label] : kLabels)
    if (key == kind) return label;
  return "Shared item";
}

// Edits allowed and commands not gives edits "agent_decides" and commands "always_ask", beside the
// model id.
json::Value agent_profile_body(const std::string& model, bool edits, bool commands) {
  json::Value body = json::Value::object();
  body["commands"] = commands ? "agent_decides" : "always_ask";
  body["edits"] = edits ? "agent_decides" : "always_ask";
  body["model"] = model;
  return body;
}

// Trims the name itself, so " Docs " and "Docs" give the same id whether or not the caller
// trimmed.
std::string agent_profile_id(std::string_view name) {
  const std::string_view trimmed = core::trim(name);
  return relay::team_shared_item_id("agent_profile", trimmed, profile_name_lower(trimmed));
}

// The file name is the key here, so two configs with the same display name are told apart by their
// files.
std::string tab_config_share_id(const OwnTabConfig& config) {
  return relay::team_shared_item_id("tab_config", config.name, config.file_name);
}

std::vector<OwnTabConfig> read_own_tab_configs() {
  std::vector<OwnTabConfig> out;
  for (TabConfig& c : load_tab_configs().configs) {
    // A config without a file has no text to share and no file name for its id.
    if (!c.path || !c.path->has_filename()) continue;
    auto text = core::read_whole_file(*c.path);
    // Unreadable files are skipped without stopping the rest. Text that isn't valid UTF-8 is
    // skipped too, as it is later sent as a JSON string.
    if (!text || !core::is_valid_utf8(*text)) continue;
    out.push_back(OwnTabConfig{std::move(c.name), core::from_utf8_lossy(c.path->filename().native()), std::move(*text)});
  }
  return out;
}

void poll_own_tab_configs(TeamPageState& s) {
  auto polled = relay::poll_account_job(s.own_tab_configs_job);
  if (polled.state == relay::AccountJobState::Pending) ui::request_repaint_after(std::chrono::milliseconds(150));
  // A new list replaces the former one whole; without a message the list already shown stays.
  if (polled.message) s.own_tab_configs = std::move(*polled.message);
}

void team_shared_section(TeamPageState& s) {
  // Polled before the drawing, so a list that has just arrived appears in this frame.
  poll_own_tab_configs(s);
  const auto snapshot = relay::team_shared_items();
  // Without a snapshot the access is unknown, and the section is drawn read-only.
  const bool can_write = snapshot && snapshot->mirror.access == relay::TeamAccess::Write;
  settings_section_heading("Shared with your team");
  std::optional<PendingTeamRemoval> pending;
  ImGui::BeginGroup();
  team_shared_items_row(s, snapshot.get(), can_write, pending);
  ImGui::EndGroup();
  ImGui::Dummy(ImVec2(0, 2));
  // Runs after the list is drawn, so the confirmation is reset only once every row has used it.
  // The removal is moved into the thread, which then needs nothing from the page.
  if (pending) {
    s.remove_confirm_id.reset();
    core::spawn_named_or_log("drav-team-share", [p = std::move(*pending)] {
      relay::remove_team_item_worker(p.id, p.name, p.version);
    });
  }
}

}  // namespace drav::app
