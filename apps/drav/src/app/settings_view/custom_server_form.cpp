// The custom-server form: its check and its drawing.
#include "app/settings_view/custom_server_form.h"

#include <imgui.h>

#include "app/settings_view/form_field_label.h"
#include "app/settings_view/widgets.h"
#include "drav/core/unicode.h"
#include "drav/ui/color.h"
#include "drav/ui/widgets.h"

namespace drav::app {

namespace C = settings_colour;

namespace {

// Lines split at line feeds, a carriage return before one dropped by the trim.
template <class F>
void for_each_trimmed_line(std::string_view text, F&& f) {
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = core::trim(text.substr(0, nl));
    if (!line.empty()) f(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
}

void csf_text(std::string_view text, ui::FontId font, ui::Rgba colour) {
  ui::FontScope f(font);
  ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
  ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}


}  // namespace

std::vector<std::string> split_argument_lines(std::string_view text) {
  std::vector<std::string> out;
  for_each_trimmed_line(text, [&](std::string_view line) { out.emplace_back(line); });
  return out;
}

Result<CustomServerDefinition> validate_custom_server(std::string_view name,
                                                      std::string_view command,
                                                      std::string_view args, std::string_view env) {
  const std::string_view n = core::trim(name), c = core::trim(command);
  if (n.empty() || c.empty()) return fail(std::string(kCustomServerNeedsNameAndCommand));
  CustomServerDefinition def;
  def.server.name = n;
  def.server.command = c;
  def.server.args = split_argument_lines(args);
  for_each_trimmed_line(env, [&](std::string_view line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return;
    const std::string_view key = core::trim(line.substr(0, eq));
    if (key.empty()) return;
    def.server.env_names.emplace_back(key);
    def.secrets.emplace_back(std::string(key), std::string(core::trim(line.substr(eq + 1))));
  });
  return def;
}

std::optional<CustomServerFormAction> custom_server_section(std::optional<CustomServerForm>& form, bool busy) {
  ImGui::Dummy(ImVec2(0, 4));
  if (!form) {
    if (hover_text_button("custom_server_open", "Custom server\u2026", false, true).clicked)
      return CustomServerFormAction::open;
    return std::nullopt;
  }
  std::optional<CustomServerFormAction> out;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::BeginGroup();
  ImGui::Dummy(ImVec2(0, 10));
  ImGui::Indent(14);
  ImGui::PushItemWidth(width - 28);
  ImGui::BeginGroup();
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - 28);
  csf_text("Add a custom server", ui::bold_font(13), C::primary_text());
  ImGui::Dummy(ImVec2(0, 2));
  csf_text("Run a server on this computer and let Drav call its tools. Drav starts it only when a tool is used.",
           ui::proportional_font(12), C::muted_text());
  ImGui::Dummy(ImVec2(0, 6));
  form_field_label("Name", form->name, false);
  form_field_label("Command", form->command, false);
  form_field_label("Arguments (one per line)", form->args, true);
  form_field_label("Environment (KEY=value, one per line)", form->env, true);
  ImGui::Dummy(ImVec2(0, 4));
  csf_text("Values are stored on this computer the way your API keys are.", ui::proportional_font(11),
           C::muted_text());
  if (form->error) {
    ImGui::Dummy(ImVec2(0, 4));
    csf_text(*form->error, ui::proportional_font(12), ui::themed(ui::rgb(173, 33, 102), ui::rgb(244, 114, 182)));
  }
  ImGui::Dummy(ImVec2(0, 10));
  if (settings_button("Add server", !busy, 120, 0).clicked && !busy) out = CustomServerFormAction::add;
  ImGui::SameLine();
  if (hover_text_button("custom_server_cancel", "Cancel", false, !busy).clicked && !busy)
    out = CustomServerFormAction::close;
  ImGui::PopTextWrapPos();
  ImGui::EndGroup();
  ImGui::PopItemWidth();
  ImGui::Unindent(14);
  ImGui::Dummy(ImVec2(0, 10));
  ImGui::EndGroup();
  const float bottom = ImGui::GetItemRectMax().y;
  settings_paint([&](ui::Painter& p) {
    p.rect({{start.x, start.y}, {start.x + width, bottom}}, 6, ui::kNoFill, {1, C::control_border()});
  });
  ImGui::Dummy(ImVec2(0, 6));
  return out;
}

}  // namespace drav::app
