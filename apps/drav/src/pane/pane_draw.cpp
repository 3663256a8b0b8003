#include "pane/pane_draw.h"

#include "block_view/block_list.h"
#include "block_view/render.h"
#include "pane/block_card_actions.h"
#include "block_view/select/copy.h"
#include "block_view/select/selection.h"

#include <algorithm>
#include <cmath>
#include <regex>

#include <imgui.h>
#include <imgui_internal.h>

#include "drav/core/utf8.h"
#include "drav/platform/opener.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/primary_selection.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"
#include "agent/ui/agent_pane.h"
#include "pane/close_agent.h"
#include "pane/dictation.h"
#include "pane/prompt/notices.h"
#include "pane/prompt/shared_widgets.h"
#include "pane/prompt_actions.h"
#include "pane/run_command.h"
#include "pane/text_util.h"

namespace drav::pane {
namespace {

using ui::rgb;
using ui::themed;

InteractiveView& interactive_view() {
  static InteractiveView v;
  return v;
}

ImVec2 iv(ui::Vec2 v) { return ImVec2(v.x, v.y); }

const void* pane_key(std::uint64_t id) { return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(id)); }

// A click (or press) inside the pane's rectangle, seen over any of the pane's own items.
bool clicked_inside(const ui::Rect& r) {
  if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left)) return false;
  if (!ImGui::IsMouseHoveringRect(iv(r.min), iv(r.max), false)) return false;
  return ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem |
                                ImGuiHoveredFlags_AllowWhenBlockedByPopup);
}

bool sense_focus_click(const char* id_text, std::uint64_t pane_id, const ui::Rect& r) {
  ImGui::PushID(id_text);
  ImGui::PushID(pane_key(pane_id));
  ImGui::KeepAliveID(ImGui::GetID("sense"));
  ImGui::PopID();
  ImGui::PopID();
  return clicked_inside(r);
}

void run_queued(Pane& pane, PaneUi& ui) {
  if (!pane.queued_command) return;
  std::string cmd = std::move(*pane.queued_command);
  pane.queued_command.reset();
  run_pane_command(pane, cmd, cmd, ui);
}

bool node_version_ok(std::string_view v) {
  if (v.empty()) return false;
  for (char c : v)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-')) return false;
  return true;
}

void draw_pill(Pane& pane, const ui::Rect& rect, ui::Rgba accent) {
  agent::AgentSession& a = *pane.agent;
  const std::string text = background_pill_text(a);
  const ui::Rgba tc = a.turn_running ? accent : ui::strong_text_color();
  const std::string id = "bg_agent_pill##" + std::to_string(pane.id);
  ImGui::SetNextWindowPos(ImVec2(rect.min.x + 12.0f, rect.max.y - 26.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10.0f, 4.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 6.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::control_fill_color().packed());
  ImGui::PushStyleColor(ImGuiCol_Border, pill_border_color(tc).packed());
  ImGui::Begin(id.c_str(), nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
  {
    ui::FontScope font(ui::proportional_font(11.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, tc.packed());
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopStyleColor();
  }
  if (ImGui::IsWindowHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::SetTooltip("Return to the conversation");
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) a.shows_terminal = false;
  }
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  if (a.turn_running) ui::request_repaint_after(std::chrono::milliseconds(300));
}

// The scroll keys of the output area, when the pane has the keyboard and no window chord
// takes them: Shift with PageUp, PageDown, Home or End, and PageUp and PageDown alone while the
// prompt is empty (there they have nothing to edit).
ScrollKey pressed_scroll_key(const PaneDrawEnv& env, bool prompt_empty) {
  static constexpr std::pair<ImGuiKey, ScrollKey> kKeys[] = {{ImGuiKey_PageUp, ScrollKey::PageUp},
                                                             {ImGuiKey_PageDown, ScrollKey::PageDown},
                                                             {ImGuiKey_Home, ScrollKey::Top},
                                                             {ImGuiKey_End, ScrollKey::Bottom}};
  static constexpr Key kLogical[] = {Key::PageUp, Key::PageDown, Key::Home, Key::End};
  const KeyMods shift{false, true, false};
  const KeyMods none{};
  auto takes = [&](std::size_t i, KeyMods mods) {
    if (mods != shift && !(mods == none && prompt_empty && i < 2)) return false;
    return !(env.chord_bound && env.chord_bound(kLogical[i], mods));
  };
  if (env.keys_from_input) {
    for (const InputEvent& e : env.input) {
      if (!e.is_press() || e.consumed || !e.key) continue;
      for (std::size_t i = 0; i < std::size(kLogical); ++i)
        if (*e.key == kLogical[i] && takes(i, e.mods)) return kKeys[i].second;
    }
    return ScrollKey::None;
  }
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    if (ImGui::IsKeyChordPressed(ImGuiMod_Shift | kKeys[i].first, ImGuiKeyOwner_Any, ImGuiInputFlags_Repeat) &&
        takes(i, shift))
      return kKeys[i].second;
    if (ImGui::IsKeyChordPressed(kKeys[i].first, ImGuiKeyOwner_Any, ImGuiInputFlags_Repeat) && takes(i, none))
      return kKeys[i].second;
  }
  return ScrollKey::None;
}

// What a middle click pastes goes in at the prompt's caret, as the paste key would put it,
// once the selection's owner has answered; until then the pane looks again shortly.
void take_primary_paste(Pane& pane, std::uint32_t id) {
  if (!pane.primary_paste) return;
  if (!pane.primary_paste->answered()) {
    ui::request_repaint_after(std::chrono::milliseconds(30));
    return;
  }
  const std::string text = ui::clean_pasted_text(pane.primary_paste->take());
  pane.primary_paste.reset();
  if (text.empty()) return;
  ui::TextEditState st = ui::load_text_edit_state(id);
  const std::size_t at = std::min(st.cursor, core::char_count(pane.prompt_text));
  pane.prompt_text.insert(core::char_byte_offset(pane.prompt_text, at), text);
  st.cursor = st.anchor = at + core::char_count(text);
  ui::store_text_edit_state(id, st);
  pane.focus_prompt_request = true;
}

// The width a new console gets before the block list has measured the pane.
float pane_output_width(const ui::Rect& rect) { return std::max(rect.width() - 24.0f, 1.0f); }

}  // namespace

float prompt_area_height(float font_size, float box_height) {
  const float size = std::clamp(font_size, 12.0f, 20.0f);
  return size + 86.0f + std::max(0.0f, box_height - prompt_text_size(size));
}

float output_area_height(float pane_height, float font_size, float box_height) {
  return std::max(0.0f, pane_height - prompt_area_height(font_size, box_height));
}

void set_interactive_view(InteractiveView view) { interactive_view() = std::move(view); }

// The rows the block list drew this frame and what the pointer did on them move the pane's
// text selection; a change repaints at once and a drag shows the text cursor.
static void update_pane_selection(Pane& pane) {
  const auto before_anchor = pane.selection.anchor, before_head = pane.selection.head;
  const bool before_dragging = pane.selection.dragging;
  const ImGuiIO& io = ImGui::GetIO();
  block_view::PointerState pointer;
  if (ImGui::IsMousePosValid()) pointer.pos = block_view::Point{io.MousePos.x, io.MousePos.y};
  pointer.dt = io.DeltaTime;
  pointer.primary_down = io.MouseDown[ImGuiMouseButton_Left];
  pointer.primary_pressed = ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  const ImVec2 pos = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
  const block_view::Viewport view{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
  if (block_view::finish_output_selection(pane.selection, pointer, view, ImGui::GetScrollY(), ImGui::GetScrollMaxY()))
    ui::request_repaint_after(std::chrono::milliseconds(0));
  if (pane.selection.dragging) ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
  // A selection that has settled (the drag ended, a word or row was picked) becomes the X
  // PRIMARY selection, as in any X terminal; not every frame of a drag.
  const bool settled = !pane.selection.dragging && (before_dragging || before_anchor != pane.selection.anchor ||
                                                    before_head != pane.selection.head);
  if (settled)
    if (const auto range = block_view::selection_range(pane.selection)) {
      std::string text = block_view::selection_copy_text(pane.blocks, pane.block_filters, range->first, range->second);
      if (!text.empty()) ui::offer_primary_selection(std::move(text));
    }
}

std::string background_pill_text(const agent::AgentSession& s) {
  const std::string title = s.conversation_title && !s.conversation_title->empty() ? *s.conversation_title : "agent";
  return s.turn_running ? "⚡ Working in background — " + title : "✓ Finished — " + title + " · click to open";
}

ui::Rgba pill_border_color(ui::Rgba t) {
  // Scaling a premultiplied colour's four channels fades it; as straight alpha only alpha moves.
  auto s = [](std::uint8_t v) { return std::uint8_t(std::min(255L, std::lround(v * 0.55))); };
  return ui::premultiplied(s(std::uint8_t(t.r * t.a / 255)), s(std::uint8_t(t.g * t.a / 255)), s(std::uint8_t(t.b * t.a / 255)),
                           s(t.a));
}

void apply_chip_action(Pane& pane, const ChipAction& action, PaneUi& ui) {
  switch (action.kind) {
    case ChipAction::Kind::RunCommand: run_pane_command(pane, action.shown, action.line, ui); break;
    case ChipAction::Kind::UseNodeVersion: {
      // Only a plain version name reaches the shell line.
      if (!node_version_ok(action.version)) break;
      const std::string& v = action.version;
      pane.nvm_version = v;
      run_pane_command(pane, "nvm use " + v,
                       "export NVM_DIR=\"$HOME/.nvm\"; [ -s \"$NVM_DIR/nvm.sh\" ] && . \"$NVM_DIR/nvm.sh\"; nvm use " + v, ui);
      pane.context_refresh_requested = true;
      break;
    }
    case ChipAction::Kind::ShowFolder: platform::reveal_in_file_manager(pane.cwd); break;
    case ChipAction::Kind::ReviewChanges: pane.code_review_request = true; break;
  }
}

bool draw_pane_view(Pane& pane, const ui::Rect& rect, ui::Rgba accent, bool focused, PaneUi& ui, const PaneDrawEnv& env) {
  // Housekeeping.
  pane.retired_agents.clear();
  // Until the block list measures it (and whenever the pane's width changes) a new console is
  // sized from the pane itself, not from a width that belongs to no pane.
  const bool list_shown = !pane.interactive && (!pane.agent || pane.agent->shows_terminal) &&
                          (!pane.blocks.empty() || !pane.recent_conversations.empty());
  if (!list_shown || pane.rect.width() != rect.width()) pane.output_width = pane_output_width(rect);
  pane.rect = Rect{rect.min.x, rect.min.y, rect.max.x, rect.max.y};
  const float font = std::clamp(env.prompt.font_size, 12.0f, 20.0f);
  run_queued(pane, ui);

  // Layout numbers.
  const float box_h = prompt_box_height(font, pane.prompt_text_height, rect.height());
  const float prompt_h = prompt_area_height(font, box_h);
  const float out_h = output_area_height(rect.height(), font, box_h);
  const float prompt_top = rect.min.y + out_h;

  // The focus mark. The pane's background is the fill the frame is cleared to and nothing is
  // drawn beneath a pane, so it is not painted again (a software renderer pays for every pixel
  // of every spinner step).
  ImDrawList* dl = ImGui::GetWindowDrawList();
  auto focus_mark = [&] {
    if (!focused) return;
    dl->AddTriangleFilled(ImVec2(rect.max.x, prompt_top), ImVec2(rect.max.x - 10.0f, prompt_top),
                          ImVec2(rect.max.x, prompt_top + 10.0f), accent.packed());
  };
  const bool terminal_view = !pane.interactive && (!pane.agent || pane.agent->shows_terminal);
  if (!terminal_view) focus_mark();

  // Interactive view (inside the agent pane while its conversation is shown).
  const bool agent_shown = pane.agent && !pane.agent->shows_terminal;
  if (pane.interactive && !agent_shown) {
    pane.prompt_rect = pane.rect;
    InteractiveViewResult r;
    if (interactive_view()) r = interactive_view()(pane, rect, focused, env.input);
    if (r.open_explorer) pane.explorer_request = true;
    if (r.view_changes) pane.code_review_request = true;
    if (r.toggle_voice) toggle_pane_dictation(pane);
    if (r.melt) {
      InteractiveSession session = std::move(*pane.interactive);
      pane.interactive.reset();
      for (shell::CommandBlock& b : pane.blocks) {
        if (b.id != session.id) continue;
        shell::block_append_output(b, kMeltedNote);
        shell::block_finish(b, 0);
      }
      pane.agent = create_melted_agent_session(pane.cwd, pane.id, r.melt->target, r.melt->ssh_args);
      return false;
    }
    return !focused && sense_focus_click("pane_focus_inter", pane.id, rect);
  }

  // Agent view.
  if (agent_shown) {
    pane.prompt_rect = pane.rect;
    agent::AgentPaneInput in;
    // One pointer captured keeps the call free of allocations.
    struct ViewCall {
      Pane& pane;
      bool focused;
      const PaneDrawEnv& env;
    } call{pane, focused, env};
    if (pane.interactive && interactive_view())
      in.interactive = [&call](ui::Rect body) {
        const InteractiveViewResult r = interactive_view()(call.pane, body, call.focused, call.env.input);
        agent::InteractiveViewOutcome out;
        out.open_explorer = r.open_explorer;
        out.view_changes = r.view_changes;
        out.toggle_voice = r.toggle_voice;
        if (r.melt) {
          out.ssh_host = r.melt->target;
          out.ssh_args = r.melt->ssh_args;
        }
        return out;
      };
    for (const InputEvent& e : env.input) in.copy_event |= e.kind == InputEventKind::Copy;
    if (env.action_pressed) {
      in.fast_forward = env.action_pressed("fast_forward");
      in.background_agent = env.action_pressed("background_agent");
      in.toggle_plan = env.action_pressed("toggle_plan");
    }
    if (env.handoff_code) in.handoff_code = env.handoff_code(*pane.agent);
    agent::AgentSession& a = *pane.agent;
    const VoiceBeltState voice = voice_belt_state(pane);
    // A running dictation stays stoppable even after voice input was turned off.
    const agent::DictationState dictation{voice.elapsed_secs, voice.level, voice.phase,
                                          voice.voice_enabled || pane.dictation_rx.has_value()};
    const bool open = agent::draw_agent_pane(a, rect, pane.cwd, std::nullopt, focused, dictation, in);
    // The owner's one-shot requests.
    if (std::exchange(a.sign_in_request, false)) pane.sign_in_request = true;
    if (std::exchange(a.sign_out_request, false)) pane.sign_out_request = true;
    if (std::exchange(a.export_requested, false)) pane.export_request = true;
    if (std::exchange(a.handoff_requested, false)) pane.phone_handoff_request = true;
    if (std::exchange(a.info_requested, false)) pane.session_details_request = true;
    if (std::exchange(a.explorer_requested, false)) pane.explorer_request = true;
    if (std::exchange(a.code_review_requested, false)) pane.code_review_request = true;
    if (std::exchange(a.dictation_toggle_requested, false)) toggle_pane_dictation(pane);
    if (auto program = std::exchange(a.composer.interactive_request, std::nullopt)) run_pane_command(pane, *program, *program, ui);
    // The composer's requests (its hints, chips, slash menu and landing page).
    agent::ComposerState& asks = a.composer;
    if (std::exchange(asks.shortcuts_requested, false)) pane.shortcuts_request = true;
    if (std::exchange(asks.preview_requested, false)) pane.preview_request = true;
    if (std::exchange(asks.open_file_requested, false)) pane.open_file_request = true;
    if (std::exchange(asks.memory_view_requested, false)) pane.memory_request = true;
    if (std::exchange(asks.adopt_requested, false)) pane.adopt_request = true;
    if (auto file = std::exchange(asks.open_conversation_requested, std::nullopt))
      pane.open_conversation_request = OpenConversationRequest{file->stem().string(), 0, false};
    std::optional<std::string> slash = std::exchange(asks.pending_slash_command, std::nullopt);
    if (std::exchange(asks.conversations_requested, false)) slash = "/conversations";
    if (!open) a.save_conversation();
    if (!open) {
      close_agent_conversation(pane);
      pane.focus_prompt_request = true;
    }
    // Last: a fresh conversation may take the session's place.
    if (slash) run_pane_slash_command(pane, *slash);
    draw_pane_toast(pane.id, pane.toast, rect.min.x + 12.0f, rect.max.y - 8.0f, env.prompt.now);
    return !focused && sense_focus_click("pane_focus_agent", pane.id, rect);
  }

  // Background-agent pill.
  if (pane.agent && pane.agent->shows_terminal) draw_pill(pane, rect, accent);

  // Output area.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::PushID(pane_key(pane.id));
  ImGui::SetCursorScreenPos(iv(rect.min));
  const ImVec2 out_size(std::max(1.0f, rect.width()), std::max(1.0f, out_h));
  bool scroll_keys_used = false;
  if (!pane.blocks.empty() || !pane.recent_conversations.empty()) {
    // Where the area is scrolled this frame: the wheel, the scroll keys and a newly submitted
    // command move it before it is drawn, so the frame shows the result at once.
    ScrollAsk ask;
    ask.new_block = pane.blocks.size() != pane.output_scroll.block_count ||
                    (!pane.blocks.empty() && pane.blocks.back().id != pane.output_scroll.last_block_id);
    pane.output_scroll.block_count = pane.blocks.size();
    pane.output_scroll.last_block_id = pane.blocks.empty() ? 0 : pane.blocks.back().id;
    const ImGuiIO& io = ImGui::GetIO();
    const ui::Rect out_rect{rect.min, {rect.max.x, rect.min.y + out_h}};
    if (io.MouseWheel != 0.0f && ImGui::IsMouseHoveringRect(iv(out_rect.min), iv(out_rect.max), false) &&
        ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows))
      ask.wheel = io.MouseWheel;
    if (focused) ask.key = pressed_scroll_key(env, pane.prompt_text.empty());
    scroll_keys_used = ask.key == ScrollKey::Top || ask.key == ScrollKey::Bottom;
    // The list starts below the space that keeps a short list at the area's foot.
    const float list_offset = std::max(0.0f, out_h - pane.block_list_height - 8.0f);
    if (auto r = std::exchange(pane.output_scroll.reveal, std::nullopt))
      ask.reveal = std::pair{list_offset + r->first, list_offset + r->second};
    const float font_size = block_view::clamped_font_size(font);
    if (auto y = plan_output_scroll(pane.output_scroll, ask, block_view::output_line_height(font_size)))
      ImGui::SetNextWindowScroll(ImVec2(-1.0f, *y));
    if (ImGui::BeginChild("output", out_size, false, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollWithMouse)) {
      ImGui::Dummy(ImVec2(0.0f, list_offset));
      const float list_top = ImGui::GetCursorPosY();
      // A drag past the list's edge asked for this scroll in the last frame.
      bool user_moved = false;
      if (pane.selection.scroll_pending) {
        ImGui::SetScrollY(pane.selection.scroll_to);
        pane.selection.scroll_pending = false;
        user_moved = true;
      }
      ImGuiWindow* area = ImGui::GetCurrentWindow();
      if (ImGui::GetActiveID() == ImGui::GetWindowScrollbarID(area, ImGuiAxis_Y)) user_moved = true;
      if (std::optional<ConversationRef> open =
              draw_pane_block_list(pane, accent, env.chord_label ? &env.chord_label : nullptr))
        pane.open_conversation_request = OpenConversationRequest{open->first, open->second, false};
      // The space above the list comes from this height, so a change is drawn again at once;
      // else the list would sit at its old place until the next input.
      const float list_height = ImGui::GetCursorPosY() - list_top;
      if (list_height != pane.block_list_height) ui.request_repaint();
      pane.block_list_height = list_height;
      ScrollSeen seen;
      seen.y = ImGui::GetScrollY();
      seen.visible = out_h;
      seen.content = ImGui::GetCursorPosY();
      seen.user_moved = user_moved;
      if (note_output_scroll(pane.output_scroll, seen)) ui.request_repaint();
      update_pane_selection(pane);
    }
    ImGui::EndChild();
  } else {
    ZeroStateAction action = ZeroStateAction::None;
    if (ImGui::BeginChild("zero", out_size, false, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar)) {
      ZeroStateEnv zenv = env.zero_state ? env.zero_state() : ZeroStateEnv{};
      action = zero_state(pane.id, focused, zenv);
    }
    ImGui::EndChild();
    switch (action) {
      case ZeroStateAction::AskAgent: {
        std::string text = std::exchange(pane.prompt_text, std::string());
        request_agent_start(pane, NewSessionKind::Agent, is_blank(text) ? std::nullopt : std::optional<std::string>(text));
        break;
      }
      case ZeroStateAction::SearchHistory: open_history_picker(pane); break;
      case ZeroStateAction::ReviewChanges:
        pane.code_review_request = true;
        pane.focus_prompt_request = true;
        break;
      case ZeroStateAction::ReopenConversation:
        pane.picker_query.clear();
        pane.picker_selected = 0;
        pane.conversation_picker_request = true;
        break;
      case ZeroStateAction::None: break;
    }
  }

  // Ctrl+Up attaches the last output.
  if (focused && !pane.interactive) {
    const ImGuiID owner = ImGui::GetID("pane_ctrl_up");
    if (ImGui::IsKeyChordPressed(ImGuiMod_Ctrl | ImGuiKey_UpArrow, owner)) {
      ImGui::SetKeyOwner(ImGuiKey_UpArrow, owner, ImGuiInputFlags_LockThisFrame);
      attach_last_output_as_context(pane);
    }
  }

  // Prompt area.
  const ui::Rect prompt_area{{rect.min.x, prompt_top}, {rect.max.x, prompt_top + prompt_h}};
  dl->AddRectFilled(iv(prompt_area.min), iv(prompt_area.max), ui::border_color().packed());
  // The focus mark sits on the prompt area's top edge, so it goes over its fill.
  focus_mark();
  ImGui::SetCursorScreenPos(iv(prompt_area.min));
  std::optional<ChipAction> chip;
  std::uint32_t prompt_box_id = 0;  // under the child's id scope, so it is taken inside it
  if (ImGui::BeginChild("prompt_area", ImVec2(std::max(1.0f, rect.width()), prompt_h), false,
                        ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
    ImGui::Dummy(ImVec2(0, 11.0f));
    prompt_chip_row(pane, chip);
    ImGui::Dummy(ImVec2(0, 15.5f));
    const std::uint32_t prompt_id = prompt_editor_id(pane.id);
    prompt_box_id = prompt_id;
    // Typing goes to the prompt after a click on a block or the scroll bar took the keyboard
    // from it, as long as no other field holds it.
    const ImGuiIO& io = ImGui::GetIO();
    if (focused && !pane.chip_popup_open && ImGui::GetActiveID() == 0 && !io.InputQueueCharacters.empty() &&
        !(io.KeyCtrl && !io.KeyAlt))
      ui::request_text_editor_focus(prompt_id);
    // Shift+Home and Shift+End scrolled the output; the prompt's caret stays where it was.
    std::optional<ui::TextEditState> caret;
    if (scroll_keys_used) caret = ui::load_text_edit_state(prompt_id);
    const PromptResult pr = draw_prompt(pane, focused, prompt_area, ui, env.prompt);
    if (caret) ui::store_text_edit_state(prompt_id, *caret);
    ImGui::Dummy(ImVec2(0, 15.0f));
    prompt_action_hints(pane, focused, pr.slash_menu_open, env.hints);
    ImGui::Dummy(ImVec2(0, 8.5f));
  }
  ImGui::EndChild();
  ImGui::PopID();
  ImGui::PopStyleVar(2);

  // The chip row's action.
  if (chip) apply_chip_action(pane, *chip, ui);

  // A middle click anywhere on the terminal view pastes the X PRIMARY selection.
  const bool middle_clicked =
      ImGui::IsMouseClicked(ImGuiMouseButton_Middle) && ImGui::IsMouseHoveringRect(iv(rect.min), iv(rect.max), false) &&
      ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  if (middle_clicked) pane.primary_paste = ui::read_primary_selection();
  if (prompt_box_id != 0) take_primary_paste(pane, prompt_box_id);
  const bool middle_pasted = middle_clicked && pane.primary_paste;

  // Focus.
  if (focused) return false;
  if (middle_pasted) return true;
  if (pane.selection.dragging) return true;
  if (sense_focus_click("pane_focus", pane.id, rect)) {
    pane.focus_prompt_request = true;
    return true;
  }
  return false;
}

}  // namespace drav::pane
