// Drawing of the tab config launcher; its state and decisions live in tab_config_launcher.cpp.
#include <imgui.h>

#include <algorithm>

#include "app/tabs/tab_config_launcher.h"
#include "drav/ui/color.h"
#include "drav/ui/widgets.h"

namespace drav::app {

namespace {

ImU32 col(ui::Rgba c) { return c.packed(); }
ImVec4 col4(ui::Rgba c) { return ImGui::ColorConvertU32ToFloat4(c.packed()); }

// Stored premultiplied in the design; ImGui blends straight alpha.
ui::Rgba action_fill() {
  return ui::is_light_theme() ? ui::premultiplied(1, 10, 63, 64) : ui::premultiplied(32, 37, 64, 64);
}

void text(const std::string& s, float size, ui::Rgba c) {
  ui::FontScope font(ui::proportional_font(size));
  ImGui::PushStyleColor(ImGuiCol_Text, col4(c));
  // Unformatted output, so a percent sign in a name or message is not read as a format code.
  ImGui::TextUnformatted(s.c_str());
  ImGui::PopStyleColor();
}

void space(float h) { ImGui::Dummy(ImVec2(0, h)); }

bool framed_button(const char* label, float size, ui::Rgba text_color, std::optional<ui::Rgba> fill, bool enabled) {
  ui::FontScope font(ui::proportional_font(size));
  ImGui::PushStyleColor(ImGuiCol_Text, col4(text_color));
  ImGui::PushStyleColor(ImGuiCol_Button, fill ? col4(*fill) : ImVec4(0, 0, 0, 0));
  // Hover and press repeat the resting fill, so the button does not change colour under the mouse.
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, fill ? col4(*fill) : ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, fill ? col4(*fill) : ImVec4(0, 0, 0, 0));
  ImGui::PushStyleColor(ImGuiCol_Border, col4(ui::border_color()));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 5.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
  if (!enabled) ImGui::BeginDisabled();
  bool clicked = ImGui::Button(label);
  if (!enabled) ImGui::EndDisabled();
  ImGui::PopStyleVar(2);
  // Both pop counts must match the pushes above, two style variables and five colours, or the
  // styles leak into later widgets.
  ImGui::PopStyleColor(5);
  return clicked && enabled;
}

// The face of a closed drop-down: the matching option's label, the value itself, or "(none)".
std::string face_of(const LauncherParamRow& row) {
  for (const auto& [label, value] : row.options)
    if (value == row.value) return label;
  return row.value.empty() ? "(none)" : row.value;
}

void dropdown(LauncherParamRow& row, float width) {
  // Every combo has the same hidden label, so the row's name is what keeps their ImGui ids apart.
  ImGui::PushID(("param_combo" + row.name).c_str());
  ImGui::SetNextItemWidth(width);
  if (ImGui::BeginCombo("##param_combo", face_of(row).c_str())) {
    for (std::size_t i = 0; i < row.options.size(); ++i) {
      const auto& [label, value] = row.options[i];
      // The index serves as id because two options may show the same label.
      ImGui::PushID(int(i));
      if (ImGui::Selectable(label.c_str(), value == row.value) && value != row.value) row.value = value;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::PopID();
}


}  // namespace

// Each frame draws the rows, applies a requested add, refreshes the branches and only then judges
// whether the form is complete. Returns nothing until a button is clicked.
std::optional<LauncherOutcome> tab_config_launcher_contents(TabConfigLauncher& s, float width, float screen_height) {
  std::optional<LauncherOutcome> outcome;
  text(launcher_heading(s), 15, ui::strong_text_color());
  ImGui::SameLine();
  text("ESC", 9.5f, ui::muted_text_color());
  space(12);

  // The rows may fill 55% of the screen's height, but at least 160: a height of 1000 gives 550,
  // while 200 would give 110 and is raised to 160. Beyond that limit they scroll.
  const float max_h = std::max(0.55f * screen_height, 160.0f);
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(width, max_h));
  ImGui::BeginChild("launcher_rows", ImVec2(width, 0), ImGuiChildFlags_AutoResizeY, 0);
  // Noted before the rows are drawn, because a drop-down can change the value within this same
  // frame.
  std::optional<std::string> noted;
  for (const auto& r : s.rows)
    if (r.kind == ParamType::Repo) {
      noted = r.value;
      break;
    }
  // A known repository, or one that can be picked, means an empty branch list is no reason to
  // offer the path input below branch rows.
  bool usable_repo = s.repo_path.has_value() || std::any_of(s.rows.begin(), s.rows.end(), [](const auto& r) {
                       return r.kind == ParamType::Repo && !r.options.empty();
                     });
  // The click is only remembered here and acted on after the loop, so that all rows of a frame are
  // drawn from the same options.
  bool add_clicked = false;
  for (auto& row : s.rows) {
    ImGui::PushID(row.name.c_str());
    text(row.name, 12.5f, ui::strong_text_color());
    if (row.description) text(*row.description, 10.5f, ui::muted_text_color());
    space(2);
    if (row.kind == ParamType::Text) {
      ImGui::PushStyleColor(ImGuiCol_Text, col4(ui::strong_text_color()));
      std::string hint = "Enter " + row.name;
      // Prompt modes get a field four text lines high; a tab config passes a height of 0.
      ui::text_field("value", row.value, hint, s.mode != LauncherMode::OpenTabConfig, width,
                     s.mode != LauncherMode::OpenTabConfig ? ImGui::GetTextLineHeight() * 4 : 0.0f);
      ImGui::PopStyleColor();
    } else {
      dropdown(row, width - 8);
      // An empty repository row always offers the path input; an empty branch row does so only
      // when no repository is usable.
      if (row.options.empty() && (row.kind == ParamType::Repo || !usable_repo)) {
        space(6);
        ImGui::PushStyleColor(ImGuiCol_Text, col4(ui::strong_text_color()));
        // Several rows can show this field at once. They all edit the one s.repo_input, while the
        // row's pushed id keeps the widgets distinct.
        ui::text_field("repo_input", s.repo_input, "Path to a repository…", false, width - 96);
        ImGui::PopStyleColor();
        ImGui::SameLine();
        if (framed_button("Add", 12, ui::strong_text_color(), std::nullopt, true)) add_clicked = true;
        if (s.repo_error) {
          space(3);
          text(*s.repo_error, 10.5f, ui::themed(ui::rgb(0xAD, 0x21, 0x66), ui::rgb(0xF4, 0x72, 0xB6)));
        }
      }
    }
    space(14);
    ImGui::PopID();
  }
  ImGui::EndChild();
  if (add_clicked) add_repo_from_input(s);
  // Has to follow the add and precede the notice: it catches both a picked and an added
  // repository, and the button below then judges the new branch values.
  refresh_branches_after_repo_change(s, noted);

  space(2);
  {
    auto p = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(p.x, p.y), ImVec2(p.x + width, p.y + 1), col(ui::border_color()));
    // Drawing on the draw list does not move the cursor, so the dummy item reserves the line's
    // space.
    ImGui::Dummy(ImVec2(width, 1));
  }
  space(8);

  auto notice = blank_param_message(s);
  const bool enabled = !notice;
  if (framed_button(launcher_button_label(s.mode).c_str(), 12.5f, enabled ? ui::strong_text_color() : ui::muted_text_color(),
                    enabled ? std::optional(action_fill()) : std::nullopt, enabled))
    outcome = LauncherOutcome{true, collect_param_values(s)};
  if (notice) {
    space(10);
    text(*notice, 11, ui::muted_text_color());
  }
  space(8);
  // Cancelling carries no values; the caller tells it from a confirmation by the flag.
  if (framed_button("Cancel", 12.5f, ui::muted_text_color(), std::nullopt, true)) outcome = LauncherOutcome{false, {}};
  return outcome;
}

std::optional<LauncherOutcome> launcher_panel(TabConfigLauncher& s, float screen_height) {
  ImGui::PushStyleColor(ImGuiCol_ChildBg, col4(ui::card_fill_color()));
  ImGui::PushStyleColor(ImGuiCol_Border, col4(ui::border_color()));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 10.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(22, 18));
  // The extra 44 is the horizontal padding of 22 on both sides, which leaves the contents exactly
  // the 460 they are given below. The height follows the contents.
  ImGui::BeginChild("tab_config_launcher", ImVec2(460 + 44, 0),
                    ImGuiChildFlags_Border | ImGuiChildFlags_AlwaysUseWindowPadding | ImGuiChildFlags_AutoResizeY, 0);
  auto out = tab_config_launcher_contents(s, 460, screen_height);
  // ImGui requires EndChild whatever BeginChild returned, so its result is not tested.
  ImGui::EndChild();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  return out;
}

}  // namespace drav::app
