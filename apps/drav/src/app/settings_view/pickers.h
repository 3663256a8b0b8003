#pragma once
// The drop-downs that end the model and permission rows, and the privacy-policy link row.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings_record.h"

namespace drav::app {

struct SettingsAction;

// How a stored default-model text reads against the built-in catalogue.
struct StoredModel {
  enum Kind : std::uint8_t { Auto, Catalogue, Unknown } kind = Auto;
  std::size_t row = 0;  // the catalogue row of a Catalogue id
};
StoredModel classify_stored_model(std::string_view stored);
// None for "auto" and for a catalogue id (its own id then), else a copy of the text: an id the
// catalogue no longer offers.
std::optional<std::string> unknown_model_id(std::string_view stored);

// What the closed picker shows: the row's label for a catalogue id, else "auto".
std::string_view model_picker_text(const StoredModel& choice);
// The highlighted item of the open list: 0 "auto", n the n-th offered row; none when the stored
// row is not offered.
std::optional<std::size_t> model_list_selected(const StoredModel& choice);

// "Agent decides" / "Always ask".
std::string_view permission_mode_text(settings::PermissionPolicy mode);

// Each sets `changed` when an item is clicked, the selected one included.
void default_model_picker(std::string_view row_label, std::string& stored, bool& changed);
void permission_mode_picker(std::string_view row_label, settings::PermissionPolicy& mode, bool& changed);

// The model row's description: a stored id the catalogue lacks adds a line saying so.
std::string model_row_description(std::string_view description, std::string_view stored);
// Rows of the kit that end in the pickers; true when the picker changed the value.
bool settings_model_row(std::string_view label, std::string_view description, std::string& stored);
bool settings_permission_row(std::string_view label, std::string_view description,
                             settings::PermissionPolicy& mode);

// The built-in privacy address and its short caption ("drav.dev/privacy").
std::string_view privacy_policy_url();
std::string privacy_policy_caption(std::string_view url);
// "Read the privacy policy" and the short address; a click sets OpenLink.
void privacy_policy_link(std::optional<SettingsAction>& action);

}  // namespace drav::app
