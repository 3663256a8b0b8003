// The prompt box: chords, the slash menu, history, inline completion, the custom cursor, the
// cloud-task confirmation and the compose editor in its place.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "agent/ui_menu/model_panel.h"
#include "agent/agent_session.h"
#include "agent/context/classify.h"
#include "agent/ui/composer/composer.h"
#include "agent/ui/composer/dialogs.h"
#include "agent/session/composer_rules.h"
#include "agent/session/sending.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/tooltips.h"
#include "drav/core/unicode.h"
#include "chips/suggest.h"
#include "history/history_popup.h"
#include "drav/core/utf8.h"
#include "drav/ui/focus_handover.h"
#include "drav/ui/color.h"
#include "drav/ui/key_input.h"
#include "drav/ui/repaint.h"
#include "drav/ui/shortcuts.h"
#include "drav/ui/text_editor.h"
#include "drav/ui/widgets.h"
#include "settings/settings_store.h"
#include "agent/ui/helpers/palette.h"
#include "agent/session/prompt_run.h"
#include "library/cache.h"

namespace drav::agent {

namespace {


std::uint64_t unix_now() {
  const auto t = std::time(nullptr);
  return t < 0 ? 0 : static_cast<std::uint64_t>(t);
}

float agent_font_size() {
  return std::clamp(settings::settings_snapshot()->font_size, 12.0f, 20.0f) - 2.0f;
}

// The byte offset of character `n` of the text.
std::size_t byte_of_char(std::string_view text, std::size_t n) {
  return core::truncate_chars(text, n).size();
}

// The confirmation of a cloud task; 1 run, 2 cancel, 0 nothing yet.
std::uint8_t cloud_task_popover(std::uint64_t salt, ui::Vec2 at, std::string_view preview) {
  char id[48];
  std::snprintf(id, sizeof id, "cloud_task_confirm##%llx", static_cast<unsigned long long>(salt));
  ImGui::SetNextWindowPos(ImVec2(at.x, at.y), ImGuiCond_Always);
  push_popover_style();
  std::uint8_t answer = 0;
  if (ImGui::Begin(id, nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav)) {
    {
      ui::FontScope f(ui::proportional_font(11.5f));
      ImGui::PushStyleColor(ImGuiCol_Text, primary_text_color().packed());
      const std::string q = fmt::format("\xE2\x98\x81 Run \xE2\x80\x9C{}\xE2\x80\x9D in Drav's cloud, for up to 2 h?", preview);
      ImGui::TextUnformatted(q.c_str());
      ImGui::PopStyleColor();
    }
    if (popover_button("Run in the cloud", ui::themed(ui::rgb(2, 38, 251), ui::rgb(201, 209, 255)),
               ui::themed(ui::rgb(228, 232, 255), ui::rgb(30, 30, 30))))
      answer = 1;
    ImGui::SameLine();
    if (popover_button("Cancel", primary_text_color(), ui::themed(ui::rgb(228, 229, 232), ui::rgb(42, 42, 42)))) answer = 2;
  }
  ImGui::End();
  pop_popover_style();
  return answer;
}

// The inputs form of a library prompt that was sent without its inputs, its bottom-left corner
// at `at`: one field per missing input; 1 run, 2 cancel, 0 nothing yet.
std::uint8_t library_inputs_popover(std::uint64_t salt, ui::Vec2 at, const LibraryRun& run,
                                    std::vector<std::string>& values, bool& focus_first) {
  char id[48];
  std::snprintf(id, sizeof id, "library_inputs##%llx", static_cast<unsigned long long>(salt));
  ImGui::SetNextWindowPos(ImVec2(at.x, at.y), ImGuiCond_Always, ImVec2(0.0f, 1.0f));
  push_popover_style();
  std::uint8_t answer = 0;
  if (ImGui::Begin(id, nullptr,
                   ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                       ImGuiWindowFlags_NoNav)) {
    {
      ui::FontScope f(ui::proportional_font(11.5f));
      ImGui::PushStyleColor(ImGuiCol_Text, primary_text_color().packed());
      const std::string q = fmt::format("\xE2\x80\x9C/{}\xE2\x80\x9D needs {}", run.name,
                                        run.missing.size() == 1 ? "a value" : "values");
      ImGui::TextUnformatted(q.c_str());
      ImGui::PopStyleColor();
    }
    bool submitted = false;
    for (std::size_t i = 0; i < run.missing.size() && i < values.size(); ++i) {
      {
        ui::FontScope f(ui::proportional_font(11.0f));
        ImGui::PushStyleColor(ImGuiCol_Text, faint_text_color().packed());
        ImGui::TextUnformatted(run.missing[i].c_str());
        ImGui::PopStyleColor();
      }
      if (i == 0 && std::exchange(focus_first, false)) ui::focus_next_text_field();
      char field[32];
      std::snprintf(field, sizeof field, "input_%zu", i);
      submitted |= ui::text_field(field, values[i], run.missing[i], false, 320.0f).submitted;
    }
    if (popover_button("Run", ui::themed(ui::rgb(2, 38, 251), ui::rgb(201, 209, 255)),
               ui::themed(ui::rgb(228, 232, 255), ui::rgb(30, 30, 30))) ||
        submitted)
      answer = 1;
    ImGui::SameLine();
    if (popover_button("Cancel", primary_text_color(), ui::themed(ui::rgb(228, 229, 232), ui::rgb(42, 42, 42))) ||
        consume_exact(ImGuiKey_Escape, 0))
      answer = 2;
  }
  ImGui::End();
  pop_popover_style();
  return answer;
}

// The form's answer: the filled values join those typed after "/name" (now back in the box),
// and the prompt is filled on the worker as a typed one is.
void show_library_inputs_form(AgentSession& s, ui::Rect r, const std::filesystem::path& folder) {
  ComposerState& c = s.composer;
  if (!s.pending_library_run || s.pending_library_run->missing.empty()) {
    c.run_input_values.clear();
    return;
  }
  const LibraryRun& run = *s.pending_library_run;
  s.focus_input = false;  // the form's field keeps the keyboard while it shows
  if (c.run_input_values.size() != run.missing.size()) {
    c.run_input_values.assign(run.missing.size(), std::string());
    c.run_inputs_focus = true;
  }
  const std::uint8_t a =
      library_inputs_popover(s.session_key, {r.min.x + 12, r.min.y - 6}, run, c.run_input_values, c.run_inputs_focus);
  if (a == 0) return;
  if (a == 1) {
    const auto index = library::library_for_folder(folder);
    library::SlashPromptRequest request;
    if (auto typed = slash_prompt_request(s.input_text, index->items); typed && typed->name == run.name) {
      request = std::move(*typed);
    } else {
      request.items = index->items;
      request.name = run.name;
    }
    for (std::size_t i = 0; i < run.missing.size(); ++i) request.values[run.missing[i]] = c.run_input_values[i];
    s.input_text.clear();
    s.start_prompt_load(std::move(request), folder);
  }
  s.pending_library_run.reset();
  c.run_input_values.clear();
  s.focus_input = true;
  ui::request_repaint_after(std::chrono::milliseconds(0));
}

// What a pick from the slash menu does; true when the rest of the frame is skipped.
bool handle_slash_pick(AgentSession& s, const SlashMenuResult& r, const std::filesystem::path& folder) {
  if (r.picked) {
    const std::string& pick = *r.picked;
    if (pick.starts_with('/')) {
      s.input_text.clear();
      if (pick == "/plan") s.enter_plan_mode();
      else if (pick == "/model") open_model_menu(s);
      else if (pick == "/preview") s.composer.preview_requested = true;
      else if (pick == "/compact") set_input_text(s, prompt_box_id(s), "/compact ");
      else if (pick == "/explorer") s.explorer_requested = true;
      else if (pick == "/open-file") s.composer.open_file_requested = true;
      else s.composer.pending_slash_command = pick;
      return true;
    }
    s.input_text = "/" + pick;
    s.send_input_box(folder, false);
    return true;
  }
  if (r.dismissed) {
    s.input_text.clear();
    return true;
  }
  if (r.shown) {
    if (!ui::text_editor_has_focus(prompt_box_id(s))) ui::request_text_editor_focus(prompt_box_id(s));
    return true;
  }
  return false;
}

void run_send_decision(AgentSession& s, const std::filesystem::path& folder, bool ctrl_enter) {
  SendFacts f;
  f.ctrl_enter = ctrl_enter;
  f.running = s.turn_running;
  f.text = s.input_text;
  f.attachments = !s.attachments.empty();
  f.autodetect = settings::settings_snapshot()->autodetect_shell_in_agent;
  f.classified_natural = classify_prompt(core::trim(s.input_text));
  f.flipped = s.shell_override;
  // A turn waiting on a card (approval, question, more agents) is at a tool step too.
  f.tool_running = tool_running_since_last_user(s.items) || s.waits_for_user() || s.pending_spawn.has_value();
  const SendDecision d = decide_send(f);
  if (!d.send) return;
  if (d.interrupt) {
    interrupt_and_merge(s);
    // The flip was spent on this send's classification.
    s.shell_override = false;
  }
  s.send_input_box(folder, d.steer);
}

}  // namespace

std::uint32_t prompt_box_id(const AgentSession& s) { return prompt_box_id_for(s.session_key); }

void insert_newline_at_cursor(std::uint32_t id, std::string& text) {
  ui::TextEditState st = ui::load_text_edit_state(id);
  const std::size_t chars = core::char_count(text);
  std::size_t a = std::min(st.anchor, chars), b = std::min(st.cursor, chars);
  if (a > b) std::swap(a, b);
  const std::size_t ba = byte_of_char(text, a), bb = byte_of_char(text, b);
  text.replace(ba, bb - ba, "\n");
  st.cursor = st.anchor = a + 1;
  ui::store_text_edit_state(id, st);
}

void set_input_text(AgentSession& s, std::uint32_t id, std::string text) {
  s.input_text = std::move(text);
  ui::TextEditState st = ui::load_text_edit_state(id);
  st.cursor = st.anchor = core::char_count(s.input_text);
  ui::store_text_edit_state(id, st);
  s.focus_input = true;
}

void paint_expand_glyph(ui::Painter& p, ui::Vec2 c, ui::Rgba colour) {
  const ui::Stroke st{1.0f, colour};
  const float r = 4.5f, k = 2.5f;
  // Upper-right arrow and lower-left arrow, each a diagonal and two arms.
  p.line({c.x + 1.0f, c.y - 1.0f}, {c.x + r, c.y - r}, st);
  p.line({c.x + r - k, c.y - r}, {c.x + r, c.y - r}, st);
  p.line({c.x + r, c.y - r}, {c.x + r, c.y - r + k}, st);
  p.line({c.x - 1.0f, c.y + 1.0f}, {c.x - r, c.y + r}, st);
  p.line({c.x - r + k, c.y + r}, {c.x - r, c.y + r}, st);
  p.line({c.x - r, c.y + r}, {c.x - r, c.y + r - k}, st);
}

void paint_chip_frame(ui::Painter& p, ui::Rect r) {
  p.rect(r, 4.0f, ui::themed(ui::rgb(237, 237, 239), ui::rgb(17, 17, 17)),
         ui::Stroke{1.0f, ui::themed(ui::rgb(213, 214, 218), ui::rgb(42, 42, 42))});
}

void draw_prompt_box(AgentSession& s, ui::Rect r, ui::Rect room, const std::filesystem::path& folder, bool active) {
  ComposerState& c = s.composer;
  const std::uint32_t id = prompt_box_id(s);
  const bool send_request = std::exchange(c.send_requested, false);
  // Shift+Alt+Enter sends the suggested follow-up while no turn runs.
  if (!s.turn_running && s.follow_up_suggestion &&
      consume_exact(ImGuiKey_Enter, ui::alt_modifier() | ui::shift_modifier())) {
    std::string text = *std::exchange(s.follow_up_suggestion, std::nullopt);
    s.submit_input(std::move(text), folder);
  }
  // The cloud-task popover: 1 starts the task, 2 (Cancel) puts its text back into the box.
  if (c.pending_cloud_task) {
    const std::uint8_t a = cloud_task_popover(s.session_key, {r.min.x + 12, r.min.y - 36}, cloud_task_preview(*c.pending_cloud_task));
    if (a == 1) {
      std::string previous = std::exchange(s.input_text, *c.pending_cloud_task);
      s.start_cloud_task();
      s.input_text = std::move(previous);
      c.pending_cloud_task.reset();
    } else if (a == 2) {
      s.input_text = cloud_task_cancel_text(*c.pending_cloud_task, s.input_text);
      s.focus_input = true;
      c.pending_cloud_task.reset();
    }
  }
  show_library_inputs_form(s, r, folder);
  // The expanded compose editor takes the box's place for the whole frame.
  if (s.composer_expanded) {
    const std::string hint =
        fmt::format("Write a long prompt \xE2\x80\x94 \xE2\x86\xB5 sends, {} starts a new line",
                    ui::shortcut_label("\xE2\x86\xB5", false, true, false));
    const std::uint8_t a = draw_compose_editor(r, {"agent_compose", hint, "send"}, s.input_text, c.compose_focus_requested);
    if (a != 0) {
      s.composer_expanded = false;
      s.focus_input = true;
      if (a == 1) s.send_input_box(folder, false);
    }
    return;
  }
  auto p = ui::window_painter();
  const ui::Rect box{{r.min.x + 12, r.min.y}, {r.max.x - 12, r.max.y}};
  p.rect(box, 8.0f, ui::themed(ui::rgb(0xFF, 0xFF, 0xFF), ui::rgb(0x16, 0x16, 0x16)), ui::Stroke{1.0f, rule_colour()});
  const float size = agent_font_size();
  const ui::FontId font = ui::monospace_font(size);
  const float row_h = size * 1.25f;
  const float inset = std::clamp((r.height() - row_h - 2.0f) / 2.0f, 3.0f, 9.0f);
  // The expand button is left out where it would leave the text less than a few letters' room;
  // the text then takes its place.
  const bool expand_fits = r.width() - 62 >= 24;
  const ui::Rect text_area{{r.min.x + 16 + 8, r.min.y + inset},
                           {std::max(r.max.x - (expand_fits ? 38 : 24), r.min.x + 25), r.max.y - inset}};
  const bool focused = ui::text_editor_has_focus(id);
  // The popup takes its keys before the field can see them; the field keeps the focus meanwhile.
  if (c.history.open) {
    if (auto chosen = history::show_history_popup(c.history, box, s.session_key)) set_input_text(s, id, std::move(*chosen));
    ui::request_text_editor_focus(id);
  }
  // Taken before the field draws: Enter and Ctrl+Enter send; Shift+Enter, Alt+Enter, Ctrl+J break the line.
  bool enter = false, ctrl_enter = false;
  if (focused && !c.history.open) {
    const int ctrl = ui::ctrl_modifier(), shift = ui::shift_modifier(), alt = ui::alt_modifier();
    if (consume_exact(ImGuiKey_Enter, ctrl) || consume_exact(ImGuiKey_KeypadEnter, ctrl)) ctrl_enter = true;
    if (consume_exact(ImGuiKey_Enter, 0) || consume_exact(ImGuiKey_KeypadEnter, 0)) enter = true;
    if (consume_exact(ImGuiKey_Enter, shift) || consume_exact(ImGuiKey_Enter, alt) ||
        consume_exact(ImGuiKey_J, ctrl))
      insert_newline_at_cursor(id, s.input_text);
  }
  if (active && consume_exact(ImGuiKey_G, ui::ctrl_modifier())) {
    s.composer_expanded = true;
    c.compose_focus_requested = true;
    ui::request_repaint_after(std::chrono::milliseconds(0));
  }
  // A lone "?" opens the shortcuts instead of staying in the box.
  if (s.input_text == "?") {
    s.input_text.clear();
    c.shortcuts_requested = true;
  }
  const bool slash_text = s.input_text.starts_with('/') && !has_unicode_space(s.input_text);
  std::vector<SlashEntry> slash_extra;
  std::string slash_query;
  bool menu_lists = false;
  if (slash_text) {
    std::string_view q = s.input_text;
    while (q.starts_with('/')) q.remove_prefix(1);
    slash_query = std::string(q);
    slash_extra = library_slash_entries(usable_library_prompts(folder));
    menu_lists = !slash_matches(slash_query, slash_extra).empty();
  }
  // Escape dismisses the menu before the field would let go of the focus with it.
  if (menu_lists && (focused || c.slash_menu_shown) && consume_exact(ImGuiKey_Escape, 0)) {
    c.slash_menu_shown = false;
    s.input_text.clear();
    return;
  }
  // Up on the first row opens the history (while the menu lists entries, Up is the menu's).
  if (active && focused && !menu_lists && !c.history.open && ui::key_pressed(ImGuiKey_UpArrow) &&
      ui::held_modifiers() == 0) {
    if (s.input_text.empty() || c.caret_on_first_row) {
      (void)consume_exact(ImGuiKey_UpArrow, 0);  // the popup takes the key from the field
      history::open_history_popup(c.history, build_history_entries(c.command_history, chips::load_shell_history().entries(),
                                                                   recent_conversation_prompts(20),
                                                                   collect_user_prompts(s.items, unix_now())));
    }
  }
  // Tab or Right at the end accepts the completion, before the field can take those keys.
  std::optional<std::string> completion;
  if (focused && !s.input_text.empty() && !c.history.open) {
    const ui::TextEditState st = ui::load_text_edit_state(id);
    const std::size_t chars = core::char_count(s.input_text);
    if (st.cursor == chars && st.anchor == chars) {
      auto found = chips::composer_prompt_suggestion(s.input_text, c.command_history, folder);
      if (found && found->size() > s.input_text.size() && found->starts_with(s.input_text)) completion = std::move(found);
    }
    if (completion && (consume_exact(ImGuiKey_Tab, 0) || consume_exact(ImGuiKey_RightArrow, 0))) {
      set_input_text(s, id, *completion);
      completion.reset();
    }
  }
  // Made once: a frame of the box allocates nothing for its hint.
  static const std::string kFollowUp =
      fmt::format("Send a follow-up \xE2\x80\x94 \xE2\x86\xB5 sends it now, {} queues it for when this finishes",
                  ui::shortcut_label("\xE2\x86\xB5", true, false, false));
  const std::string_view placeholder =
      s.turn_running ? std::string_view(kFollowUp)
                     : std::string_view("Tell Drav what you need, e.g. Optimize my Docker images to reduce build times and size");
  ui::TextEditorOptions o;
  o.fixed_id = id;
  // The box is one row high while empty: in a narrow pane the placeholder ends in "…" rather
  // than wrapping onto a row cut in half.
  // A room too narrow for more than the "…" shows none.
  const bool hint_fits = text_area.width() - 1 >= ui::text_width("\u2026", font) * 3;
  o.hint = !hint_fits                ? std::string_view()
           : s.input_text.empty() ? remembered_cut(CutKind::End, placeholder, font, text_area.width() - 1)
                                  : placeholder;
  o.format.font = font;
  o.format.color = primary_text_color();
  o.hint_color = faint_text_color();
  o.caret_color = pink_colour();
  o.enter_inserts_newline = false;
  o.vertical_keys = !c.history.open && !menu_lists;
  o.width = text_area.width();
  o.height = text_area.height();
  const auto shape = settings::settings_snapshot()->cursor_type;
  if (shape != settings::CursorShape::Bar) o.caret = ui::CaretStyle::Hidden;
  std::vector<ui::TextSection> sections;
  if (const std::size_t n = builtin_command_prefix_len(s.input_text); n > 0) {
    ui::TextFormat accent = o.format;
    accent.color = pink_colour();
    sections.push_back({0, n, accent});
    if (n < s.input_text.size()) sections.push_back({n, s.input_text.size(), o.format});
    o.text_sections = &sections;
  }
  if (focused && s.input_text == "/plan ") {
    ui::TextFormat hint = o.format;
    hint.color = faint_text_color();
    o.trailing.push_back({"<what should the agent plan?>", hint});
  } else if (completion) {
    ui::TextFormat ghost = o.format;
    ghost.color = secondary_text_color();
    o.trailing.push_back({completion->substr(s.input_text.size()), ghost});
  }
  if (std::exchange(s.focus_input, false)) ui::request_text_editor_focus(id);
  if (c.pending_cursor) {
    ui::TextEditState st = ui::load_text_edit_state(id);
    st.anchor = c.pending_cursor->first;
    st.cursor = c.pending_cursor->second;
    ui::store_text_edit_state(id, st);
    c.pending_cursor.reset();
  }
  ImGui::SetCursorScreenPos(ImVec2(text_area.min.x, text_area.min.y));
  const ui::TextEditorOutput out = ui::text_editor(s.input_text, o);
  // The custom cursor.
  if (out.has_focus && shape != settings::CursorShape::Bar) {
    // The editor keeps the blink's phase and its frames, and stops it when left alone.
    const bool on = !settings::settings_snapshot()->cursor_blink || out.caret_on;
    if (on) {
      const float cw = std::max(ui::text_width("M", font), 2.0f);
      const ui::Rect cell = out.caret_cell;
      const ui::Rgba cc = pink_colour();
      if (shape == settings::CursorShape::Block)
        p.rect({cell.min, {cell.min.x + cw, cell.max.y}}, 0.0f, cc.faded(0.55f), ui::Stroke{});
      else
        p.rect({{cell.min.x, cell.max.y - 2}, {cell.min.x + cw, cell.max.y}}, 0.0f, cc, ui::Stroke{});
    }
  }
  if (out.galley) c.caret_on_first_row = out.caret_cell.min.y - out.text_origin.y < row_h * 0.5f;
  // Slash menu: Enter picks from it and never sends while it is up.
  if (slash_text && (out.has_focus || c.pointer_over_slash_menu)) {
    const SlashMenuResult m = show_slash_menu(s.session_key, slash_query, slash_extra, c.slash_menu_state, enter, box, room);
    c.pointer_over_slash_menu = m.pointer_over;
    c.slash_menu_shown = m.shown;
    if (handle_slash_pick(s, m, folder)) return;
  } else {
    c.pointer_over_slash_menu = c.slash_menu_shown = false;
  }
  // The composer grows with the text from the next frame on.
  const float needed = std::max(out.galley ? out.galley->size().y : row_h, row_h);
  if (std::abs(needed - s.prompt_content_height) > 0.5f) {
    s.prompt_content_height = needed;
    ui::request_repaint_after(std::chrono::milliseconds(0));
  }
  if (expand_fits) {
    const ui::Vec2 centre{r.max.x - 24, text_area.min.y + row_h / 2};
    ImGui::SetCursorScreenPos(ImVec2(centre.x - 10, centre.y - 10));
    ImGui::PushID("agent_expand");
    const bool clicked = ImGui::InvisibleButton("##expand", ImVec2(20, 20));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    if (hovered) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      p.circle(centre, 10.0f, ui::themed(ui::rgb(237, 237, 239), ui::rgb(42, 42, 42)), ui::Stroke{});
      show_tooltip_above({{centre.x - 10, centre.y - 10}, {centre.x + 10, centre.y + 10}},
                         "Expand  " + ui::ctrl_shortcut_label("G", false, false));
    }
    paint_expand_glyph(p, centre, secondary_text_color());
    if (clicked) {
      s.composer_expanded = true;
      c.compose_focus_requested = true;
    }
  }
  // Exactly Ctrl+I flips shell mode (Ctrl+Shift+I is not it).
  if (active && consume_exact(ImGuiKey_I, ui::ctrl_modifier())) s.shell_override = !s.shell_override;
  // An open history popup holds back sending: its Enter picks an entry.
  if (!c.history.open && (enter || ctrl_enter || send_request)) run_send_decision(s, folder, ctrl_enter);
}

}  // namespace drav::agent
