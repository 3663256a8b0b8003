#include "pane/prompt/prompt_box.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "drav/core/utf8.h"
#include "drav/shell/pty_session.h"
#include "drav/ui/color.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/text_layout.h"
#include "drav/ui/widgets.h"
#include "pane/prompt/conversation_picker.h"
#include "pane/prompt/notices.h"
#include "pane/prompt/prompt_menus.h"
#include "chips/suggest.h"
#include "history/history_popup.h"
#include "pane/clear_view.h"
#include "pane/pane_draw.h"
#include "pane/prompt_actions.h"
#include "pane/text_util.h"
#include "settings/settings_store.h"

namespace drav::pane {
namespace {

using ui::rgb;
using ui::themed;

bool enter_pressed() {
  return ImGui::IsKeyPressed(ImGuiKey_Enter, ImGuiKeyOwner_Any) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, ImGuiKeyOwner_Any);
}

ui::Rgba style_caret_color() {
  const ImVec4 c = ImGui::GetStyleColorVec4(ImGuiCol_Text);
  return ui::Rgba{std::uint8_t(c.x * 255.0f + 0.5f), std::uint8_t(c.y * 255.0f + 0.5f), std::uint8_t(c.z * 255.0f + 0.5f), 255};
}

// Takes the text out of the prompt; blank gives no prompt.
std::optional<std::string> take_for_agent(Pane& pane) {
  std::string text = std::exchange(pane.prompt_text, std::string());
  pane.prompt_attached = false;
  if (is_blank(text)) return std::nullopt;
  return text;
}

}  // namespace

float prompt_text_size(float font_size) { return std::clamp(font_size, 12.0f, 20.0f) - 2.0f; }

float prompt_box_height(float font_size, float text_height, float pane_height) {
  const float row = prompt_text_size(font_size);
  const float rows = std::max(1.0f, std::ceil(text_height / row - 0.01f));
  const float spare = std::floor((pane_height * 0.5f - prompt_area_height(font_size)) / row);
  return std::min(rows, std::max(1.0f, 1.0f + spare)) * row;
}

PromptEnv current_prompt_env() {
  PromptEnv env;
  const auto s = settings::settings_snapshot();
  env.font_size = s->font_size;
  env.cursor = s->cursor_type;
  env.show_input_hints = s->show_input_hints;
  env.now = std::chrono::steady_clock::now();
  return env;
}

bool history_key_pressed(std::uint32_t owner) {
  const ImGuiIO& io = ImGui::GetIO();
  if (io.KeyCtrl || io.KeySuper) return false;
  if (!ImGui::IsKeyPressed(ImGuiKey_UpArrow, owner, ImGuiInputFlags_Repeat)) return false;
  ImGui::SetKeyOwner(ImGuiKey_UpArrow, owner, ImGuiInputFlags_LockThisFrame);
  return true;
}

std::uint32_t prompt_editor_id(std::uint64_t pane_id) {
  ImGui::PushID(static_cast<const void*>(reinterpret_cast<const char*>(pane_id)));
  const std::uint32_t id = ui::text_editor_id("pane_input");
  ImGui::PopID();
  return id;
}

PromptResult draw_prompt(Pane& pane, bool focused, const ui::Rect& prompt_area, PaneUi& ui, const PromptEnv& env) {
  PromptResult res;
  ImGuiIO& io = ImGui::GetIO();
  const float size = prompt_text_size(env.font_size);

  // The history popup takes its keys before the box can see them; it hangs above last frame's box.
  const bool history_was_open = pane.history.open;
  if (pane.history.open) {
    const ui::Rect last_box{{prompt_area.min.x, pane.prompt_rect.min_y}, {prompt_area.max.x, pane.prompt_rect.max_y}};
    if (auto chosen = history::show_history_popup(pane.history, last_box, pane.id)) {
      pane.prompt_text = std::move(*chosen);
      pane.prompt_attached = false;
      const std::size_t end = core::char_count(pane.prompt_text);
      pane.pending_cursor = std::pair{end, end};
      pane.focus_prompt_request = true;
    }
  }

  // The box.
  ImGui::Dummy(ImVec2(12.0f, 0.0f));
  ImGui::SameLine(0.0f, 0.0f);
  ui::TextEditorOptions opt;
  opt.id = "pane_input";
  opt.hint = kPromptHint;
  opt.format.font = ui::monospace_font(size);
  opt.format.color = ui::strong_text_color();
  opt.hint_color = themed(rgb(108, 110, 116), rgb(105, 105, 105));
  opt.caret_color = style_caret_color();
  opt.selection_color = ui::accent_color().faded(0.35f);
  opt.width = std::max(1.0f, ImGui::GetContentRegionAvail().x - 22.0f);
  opt.height = prompt_box_height(env.font_size, pane.prompt_text_height, pane.rect.height());
  opt.caret = env.cursor == settings::CursorShape::Bar ? ui::CaretStyle::Bar : ui::CaretStyle::Hidden;
  // While a command runs the box answers it; a terminal with echo off asks for a secret.
  const bool answering = pane.session.has_value();
  opt.masked = answering && shell::session_wants_secret(*pane.session);
  ImGui::PushID(static_cast<const void*>(reinterpret_cast<const char*>(pane.id)));
  const ui::TextEditorOutput box = ui::text_editor(pane.prompt_text, opt);
  ImGui::PopID();
  res.box = box;
  const std::uint32_t id = box.id;
  // A paste, a history pick or a drop that added rows grows the box in the next frame.
  const float text_height = box.galley ? box.galley->size().y : 0.0f;
  if (text_height != pane.prompt_text_height) {
    pane.prompt_text_height = text_height;
    ui.request_repaint();
  }

  // Emptied, the prompt no longer holds attached output: Enter runs lines again.
  if (pane.prompt_text.empty()) pane.prompt_attached = false;

  // Caret and what the window reads.
  paint_custom_caret(box, opt.caret_color, env.cursor);
  pane.prompt_has_focus = box.has_focus;
  pane.prompt_rect = Rect{box.rect.min.x, box.rect.min.y, box.rect.max.x, box.rect.max.y};

  // Notices above the box.
  show_drop_hint(pane, box.rect.min.x, box.rect.min.y, box.changed, env.now);
  draw_pane_toast(pane.id, pane.toast, box.rect.min.x, box.rect.min.y, env.now);

  // Focus request, when nothing else holds the keyboard.
  if (pane.focus_prompt_request && focused && !pane.chip_popup_open) {
    ui::request_text_editor_focus(id);
    pane.focus_prompt_request = false;
  }

  // Pending cursor, applied once.
  if (pane.pending_cursor) {
    ui::TextEditState st = ui::load_text_edit_state(id);
    st.anchor = pane.pending_cursor->first;
    st.cursor = pane.pending_cursor->second;
    ui::store_text_edit_state(id, st);
    pane.pending_cursor.reset();
  }

  // Inline suggestion.
  if (box.has_focus && env.show_input_hints && !opt.masked) {
    std::optional<std::string> suggestion = env.suggest ? env.suggest(pane) : chips::prompt_suggestion(pane.prompt_text, pane.blocks, pane.cwd);
    if (!suggestion) suggestion = chips::ghost_suggestion(pane.prompt_text, pane.cwd, pane.blocks);
    if (suggestion && suggestion->size() > pane.prompt_text.size() &&
        suggestion->compare(0, pane.prompt_text.size(), pane.prompt_text) == 0) {
      const std::string ghost = suggestion->substr(pane.prompt_text.size());
      res.ghost = ghost;
      ui::LayoutJob job;
      ui::TextFormat f = opt.format;
      f.color = ui::muted_text_color();
      job.append(ghost, f);
      auto g = ui::layout_text(job);
      // It continues the typed text's last row.
      const ui::CaretPlace end = box.galley->caret_at(box.char_count);
      const ui::Vec2 at{box.text_origin.x + end.rect.min.x, box.text_origin.y + end.rect.min.y};
      ImDrawList* dl = ImGui::GetWindowDrawList();
      ImGui::PushClipRect(ImVec2(prompt_area.min.x, box.rect.min.y), ImVec2(prompt_area.max.x, box.rect.max.y), true);
      g->paint(dl, at);
      ui::DrawListPainter painter(dl);
      ui::paint_send_split_glyph(painter, at.x + g->size().x + 9.0f, at.y + end.rect.height() * 0.5f);
      ImGui::PopClipRect();
      const std::size_t cursor = ui::load_text_edit_state(id).cursor;
      if (suggestion_accept_key() && cursor >= core::char_count(pane.prompt_text)) {
        pane.prompt_text = *suggestion;
        const std::size_t n = core::char_count(pane.prompt_text);
        ui::TextEditState st = ui::load_text_edit_state(id);
        st.cursor = st.anchor = n;
        ui::store_text_edit_state(id, st);
      }
    }
  }

  // Ctrl+L on an empty box clears the view, as `clear` does.
  if (!answering && focused && pane.prompt_text.empty() && io.KeyCtrl && !io.KeyShift && !io.KeyAlt &&
      ImGui::IsKeyPressed(ImGuiKey_L, false))
    clear_block_view(pane);

  // Ctrl+D on an empty box ends the running command's input, as at a terminal.
  if (answering && focused && pane.prompt_text.empty() && io.KeyCtrl && !io.KeyShift && !io.KeyAlt &&
      ImGui::IsKeyPressed(ImGuiKey_D, ImGuiKeyOwner_Any, ImGuiInputFlags_Repeat))
    shell::write_input(*pane.session, "\x04");

  // Ctrl+Enter hands the line to the agent; a secret never goes there.
  if (box.has_focus && (io.KeyCtrl || io.KeySuper) && enter_pressed() && !opt.masked) {
    request_agent_start(pane, NewSessionKind::Agent, take_for_agent(pane));
    return res;
  }
  // Attached output is context, not a slash command either.
  const bool attached = pane.prompt_attached;

  // Slash menu.
  const ui::Rect anchor{{prompt_area.min.x, box.rect.min.y}, {prompt_area.max.x, box.rect.max.y}};
  bool over_menu = false;
  if (auto r = popup_area_rect("slash_menu")) {
    over_menu = io.MousePos.x >= r->min.x && io.MousePos.x < r->max.x && io.MousePos.y >= r->min.y && io.MousePos.y < r->max.y;
  }
  // An answer to a running command may well start with "/" (a path); it is not a slash command.
  if (!answering && !attached && !pane.prompt_text.empty() && pane.prompt_text.front() == '/' &&
      (box.has_focus || box.lost_focus || over_menu)) {
    const bool enter = box.lost_focus && enter_pressed();
    const std::string query = pane.prompt_text.substr(pane.prompt_text.find_first_not_of('/') == std::string::npos
                                                          ? pane.prompt_text.size()
                                                          : pane.prompt_text.find_first_not_of('/'));
    const ui::Rect room{{pane.rect.min_x, pane.rect.min_y}, {pane.rect.max_x, pane.rect.max_y}};
    SlashMenuResult menu = show_slash_menu(anchor, pane.id, query, {}, pane.slash_selected, enter, room);
    res.slash_menu_open = menu.open;
    if (menu.clear_prompt) pane.prompt_text.clear();
    if (menu.choice) {
      pane.prompt_text.clear();
      if (menu.choice->builtin) run_pane_slash_command(pane, menu.choice->text);
      else request_agent_start(pane, NewSessionKind::Agent, "/" + menu.choice->text);
      return res;
    }
  }

  // Conversation picker.
  if (pane.conversation_picker_request) run_conversation_picker(pane, box.rect);

  // History key.
  if (focused && !pane.history.open && !res.slash_menu_open && !pane.conversation_picker_request && box.has_focus &&
      history_key_pressed(id)) {
    open_history_picker(pane);
  }

  if (pane.history.open) ui::request_text_editor_focus(id);

  // Enter runs the line, or hands it to the command that is running. Attached output never
  // reaches a shell or a program: Enter hands it to the agent, as Ctrl+Enter does.
  if (box.lost_focus && enter_pressed() && !res.slash_menu_open && !pane.conversation_picker_request &&
      !pane.history.open && !history_was_open) {
    if (attached) {
      // A secret being typed stays in the box, as with Ctrl+Enter.
      if (opt.masked) pane.focus_prompt_request = true;
      else request_agent_start(pane, NewSessionKind::Agent, take_for_agent(pane));
      return res;
    }
    std::string line = std::exchange(pane.prompt_text, std::string());
    if (answering)
      answer_running_command(pane, std::move(line));
    else
      run_typed_command(pane, line, ui);
    pane.focus_prompt_request = true;
  }
  return res;
}

}  // namespace drav::pane
