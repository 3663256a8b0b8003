/*
 * Offers the default model and permission choices as dropdown rows, and draws the privacy policy
 * link. A stored model id is classified first, and that result decides the closed picker's text,
 * the highlighted entry and the extra note in the description. A click writes straight into the
 * caller's value and raises `changed`, which the row functions return.
 */
#include "app/settings_view/pickers.h"

#include <imgui.h>

#include "agent/state/model_catalogue.h"
#include "agent/ui/helpers/tooltips.h"
#include "app/settings_view/settings_view.h"
#include "app/settings_view/widgets.h"
#include "drav/ui/rtl_row.h"
#include "drav/ui/widgets.h"

#ifndef DRAV_PRIVACY_URL
// A build can define another address; the caption beside the link is derived from it, so the two
// stay in step.
#define DRAV_PRIVACY_URL "https://www.drav.dev/privacy"
#endif

namespace drav::app {
namespace {

// A selectable item of an open list; true when clicked.
bool list_item(std::string_view text, bool selected) {
  // The visible label is the same for each item, so the text itself serves as the ID. Two entries
  // with equal text in one list would clash.
  ImGui::PushID(text.data(), text.data() + text.size());
  const bool clicked = ImGui::Selectable("##item", selected);
  const ImVec2 at = ImGui::GetItemRectMin();
  // The text is drawn by hand over the empty selectable, with an explicit end because a string
  // view need not be null-terminated.
  ImGui::GetWindowDrawList()->AddText(ImVec2(at.x, at.y), ImGui::GetColorU32(ImGuiCol_Text), text.data(),
                                      text.data() + text.size());
  ImGui::PopID();
  return clicked;
}

void default_model_list(const StoredModel& choice, std::string& stored, bool& changed) {
  // Entry 0 is auto and the offered models follow from 1. model_list_selected has to count with
  // the same filter and order as the loop below, or the wrong entry is highlighted.
  const auto selected = model_list_selected(choice);
  // The comma keeps both assignments under the if, so `changed` is raised only by a click.
  // Clicking the entry already selected raises it too.
  if (list_item("auto", selected == std::size_t(0))) stored = "auto", changed = true;
  std::size_t n = 0;
  for (const agent::ModelSpec& row : agent::MODEL_SPECS) {
    if (!agent::offered_in_spawn_picker(row)) continue;
    ++n;
    if (list_item(row.label, selected == n)) stored = std::string(row.id), changed = true;
  }
}

void permission_mode_list(settings::PermissionPolicy& mode, bool& changed) {
  using M = settings::PermissionPolicy;
  if (list_item("Agent decides", mode == M::AgentDecides)) mode = M::AgentDecides, changed = true;
  if (list_item("Always ask", mode == M::AlwaysAsk)) mode = M::AlwaysAsk, changed = true;
}

}  // namespace

StoredModel classify_stored_model(std::string_view stored) {
  if (stored == "auto") return {};
  // The row is an index into MODEL_SPECS and means something only for a Catalogue result; the 0
  // returned for Unknown is just a filler.
  if (auto row = agent::model_choice_index(stored)) return {StoredModel::Catalogue, *row};
  return {StoredModel::Unknown, 0};
}

// Gives none only for auto. A catalogue match returns the catalogue's id, and anything else
// returns the stored text unchanged.
std::optional<std::string> unknown_model_id(std::string_view stored) {
  const StoredModel c = classify_stored_model(stored);
  if (c.kind == StoredModel::Auto) return std::nullopt;
  if (c.kind == StoredModel::Catalogue) return std::string(agent::MODEL_SPECS[c.row].id);
  return std::string(stored);
}

// An unknown id shows as auto, which agrees with the note added by model_row_description.
std::string_view model_picker_text(const StoredModel& choice) {
  return choice.kind == StoredModel::Catalogue ? agent::MODEL_SPECS[choice.row].label : std::string_view("auto");
}

std::optional<std::size_t> model_list_selected(const StoredModel& choice) {
  // Auto and unknown ids both highlight the first entry.
  if (choice.kind != StoredModel::Catalogue) return 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < agent::MODEL_SPECS.size(); ++i) {
    if (!agent::offered_in_spawn_picker(agent::MODEL_SPECS[i])) continue;
    ++n;
    // Skipped models take no number: if row 1 of the catalogue is not offered, a choice of row 2
    // is entry 2, after auto and row 0.
    if (i == choice.row) return n;
  }
  // The stored model is in the catalogue but not offered, so no entry is highlighted, though the
  // closed picker still shows its label.
  return std::nullopt;
}

std::string_view permission_mode_text(settings::PermissionPolicy mode) {
  return mode == settings::PermissionPolicy::AgentDecides ? "Agent decides" : "Always ask";
}

void default_model_picker(std::string_view row_label, std::string& stored, bool& changed) {
  // Holds a kind and an index, not a view of the text, so it stays usable when a click in the list
  // overwrites `stored`.
  const StoredModel choice = classify_stored_model(stored);
  ImGui::PushID("model_default");
  agent::labeled_dropdown(row_label, model_picker_text(choice), 220, [&] { default_model_list(choice, stored, changed); });
  ImGui::PopID();
}

void permission_mode_picker(std::string_view row_label, settings::PermissionPolicy& mode, bool& changed) {
  ImGui::PushID("perm");
  agent::labeled_dropdown(row_label, permission_mode_text(mode), 150, [&] { permission_mode_list(mode, changed); });
  ImGui::PopID();
}

std::string model_row_description(std::string_view description, std::string_view stored) {
  if (classify_stored_model(stored).kind != StoredModel::Unknown) return std::string(description);
  return std::string(description) + "\n" + std::string(stored) + " is no longer offered \u2014 using auto";
}

bool settings_model_row(std::string_view label, std::string_view description, std::string& stored) {
  bool changed = false;
  // Built before the picker runs, so after a new choice the note about the old id disappears on
  // the next frame.
  const std::string shown = model_row_description(description, stored);
  // The 220 here, in the slot and in default_model_picker must agree, or the dropdown and its
  // reserved space differ. The permission row does the same with 150.
  settings_control_row(label, shown, 220, [&](ui::RightToLeftRow& row) {
    row.place({220, ImGui::GetFrameHeight()});
    default_model_picker(label, stored, changed);
  });
  return changed;
}

bool settings_permission_row(std::string_view label, std::string_view description,
                             settings::PermissionPolicy& mode) {
  bool changed = false;
  settings_control_row(label, description, 150, [&](ui::RightToLeftRow& row) {
    row.place({150, ImGui::GetFrameHeight()});
    permission_mode_picker(label, mode, changed);
  });
  return changed;
}

std::string_view privacy_policy_url() { return DRAV_PRIVACY_URL; }

std::string privacy_policy_caption(std::string_view url) {
  std::string_view rest = url;
  // Drops the scheme, then the first host label if at least two dots are present: host a.b.c with
  // path /p becomes b.c/p, while b.c is kept whole. Without a path, /privacy is added.
  if (const auto scheme = rest.find("://"); scheme != std::string_view::npos) rest.remove_prefix(scheme + 3);
  const auto slash = rest.find('/');
  std::string_view host = rest.substr(0, slash);
  const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  if (const auto dot = host.find('.'); dot != std::string_view::npos && host.find('.', dot + 1) != std::string_view::npos)
    host.remove_prefix(dot + 1);
  std::string out(host);
  out += path.empty() ? "/privacy" : path;
  return out;
}

void privacy_policy_link(std::optional<SettingsAction>& action) {
  // Only the horizontal spacing is changed, to put 10 points between link and caption; it must
  // stay pushed until after SameLine has used it.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(10, ImGui::GetStyle().ItemSpacing.y));
  // A click only fills in `action`; without one, a request already stored there is left alone.
  if (hover_text_button("privacy_policy_link", "Read the privacy policy", false, true).clicked)
    action = SettingsAction{settings_action::OpenLink{std::string(privacy_policy_url())}};
  ImGui::SameLine();
  const std::string caption = privacy_policy_caption(privacy_policy_url());
  // SameLine starts at the top of the link's line, so the smaller caption is moved down 7 points.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 7);
  {
    ui::FontScope f(ui::proportional_font(11.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, settings_colour::muted_text().packed());
    ImGui::TextUnformatted(caption.c_str());
    ImGui::PopStyleColor();
  }
  ImGui::PopStyleVar();
}

}  // namespace drav::app
