#include "app/services/library_run.h"

#include <imgui.h>

#include <fmt/format.h>

#include <map>

#include "agent/prompt_run.h"
#include "app/app.h"
#include "app/chrome/window_surfaces.h"
#include "app/dialogs/dialog_frame.h"
#include "app/services/text_into_panes.h"
#include "app/tabs/agent_panes.h"
#include "app/window/pane_intents.h"
#include "drav/core/unicode.h"
#include "drav/ui/color.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"

namespace drav::app {
namespace {

Pane* focused_pane_in_tree(App& app) {
  if (app.active_tab >= app.tabs.size()) return nullptr;
  Tab& tab = app.tabs[app.active_tab];
  return find_pane(tab.root, tab.focused);
}

Pane* pane_anywhere(App& app, std::uint64_t id) {
  for (Tab& t : app.tabs)
    if (Pane* p = find_pane(t.root, id)) return p;
  return nullptr;
}

}  // namespace

void run_drive_object(App& app, std::string_view title, std::string_view text) {
  if (app.active_tab >= app.tabs.size()) return;
  const std::uint64_t target = app.tabs[app.active_tab].focused;
  std::vector<std::string> names = agent::prompt_placeholders(text);
  if (names.empty()) {
    // A pane closed meanwhile takes nothing.
    if (Pane* p = focused_pane_in_tree(app)) paste_into_pane(*p, std::string(text));
    return;
  }
  PromptInputsForm form;
  form.pane = target;
  form.title = std::string(title);
  form.text = std::string(text);
  form.values.assign(names.size(), std::string());
  form.names = std::move(names);
  app.window.prompt_inputs = std::move(form);
}

void run_library_prompt(App& app, std::string_view name) {
  Pane* p = focused_pane_in_tree(app);
  if (!p) {
    app.window_notice.set(fmt::format("Open a pane to run /{}.", name));
    return;
  }
  std::string text = "/" + std::string(name);
  if (!p->agent) {
    send_prompt_to_agent(*p, std::move(text));
    return;
  }
  // The conversation it shows takes it, now or after the running turn; none is started anew.
  p->agent->send_or_queue(std::string(core::trim(text)), true, p->cwd, false);
  ui::request_repaint_after(std::chrono::milliseconds(0));
}

std::string filled_prompt_text(const PromptInputsForm& form) {
  std::map<std::string, std::string> values;
  for (std::size_t i = 0; i < form.names.size() && i < form.values.size(); ++i) values[form.names[i]] = form.values[i];
  return fill_prompt_placeholders(form.text, values);
}

void show_prompt_inputs(App& app, bool escape_pressed) {
  if (!app.window.prompt_inputs) return;
  if (escape_pressed) {
    app.window.prompt_inputs.reset();
    return;
  }
  PromptInputsForm& form = *app.window.prompt_inputs;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const DialogArea area{"##prompt_inputs", DialogLayer::Foreground,
                        {vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.3f}, {0.5f, 0.0f}};
  bool run = false, cancel = false;
  show_styled_window(area, dialog_frame_style(DialogKind::LinkConfirmation), [&] {
    constexpr float kWidth = 360;
    hold_contents_width(kWidth);
    {
      ui::FontScope f(ui::bold_font(15));
      ImGui::TextUnformatted(form.title.empty() ? "Fill in the inputs" : form.title.c_str());
    }
    ImGui::Dummy(ImVec2(0, 6));
    for (std::size_t i = 0; i < form.names.size(); ++i) {
      ImGui::PushID(int(i));
      {
        ui::FontScope f(ui::proportional_font(12));
        ImGui::PushStyleColor(ImGuiCol_Text, ui::muted_text_color().packed());
        ImGui::TextUnformatted(form.names[i].c_str());
        ImGui::PopStyleColor();
      }
      if (i == 0 && std::exchange(form.focus_request, false)) ImGui::SetKeyboardFocusHere();
      if (ui::text_field("prompt_input", form.values[i], {}, false, kWidth).submitted &&
          i + 1 == form.names.size())
        run = true;
      ImGui::PopID();
    }
    ImGui::Dummy(ImVec2(0, 8));
    if (ImGui::Button("Run##prompt_inputs_run")) run = true;
    ImGui::SameLine();
    if (ImGui::Button("Cancel##prompt_inputs_cancel")) cancel = true;
  });
  if (run) {
    const std::string text = filled_prompt_text(form);
    if (Pane* p = pane_anywhere(app, form.pane)) paste_into_pane(*p, text);
    app.window.prompt_inputs.reset();
  } else if (cancel) {
    app.window.prompt_inputs.reset();
  }
}

}  // namespace drav::app
