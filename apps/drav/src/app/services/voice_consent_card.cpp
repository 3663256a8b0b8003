/*
 * Draws the consent card with Dear ImGui: a backdrop over the whole viewport, then a centred
 * window with the text and two buttons. It is drawn anew on each call and returns None until a
 * call in which a button is pressed, so the caller has to keep calling it and act on the first
 * other answer. The answer isn't stored here. Only the button rectangles outlast the call, in a
 * variable that voice_consent_prompt writes and last_voice_consent_buttons reads.
 */
#include "app/services/voice_consent_card.h"

#include <imgui.h>
#include <imgui_internal.h>

#include "drav/ui/area.h"
#include "drav/ui/color.h"
#include "drav/ui/widgets.h"

namespace drav::app {
namespace {

// The card window sizes itself to its contents, so this wrap width largely decides how wide the
// card gets.
constexpr float kTextWidth = 520.0f;
VoiceConsentButtons g_buttons;

void paragraph(const char* text, ui::FontId font, ui::Rgba colour) {
  ui::FontScope f(font);
  ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
  // ImGui takes the wrap position as an x inside the window, so the cursor's x is added: with the
  // card's padding of 28 the text wraps at 28 + 520 = 548.
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + kTextWidth);
  ImGui::TextUnformatted(text);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

void body(const char* text, bool last = false) {
  paragraph(text, ui::proportional_font(12.5f), ui::muted_text_color());
  // The last paragraph leaves a wider gap, which sets the buttons apart from the text.
  ImGui::Dummy(ImVec2(0, last ? 14 : 8));
}

}  // namespace

ConsentAnswer voice_consent_prompt() {
  ConsentAnswer answer = ConsentAnswer::None;
  paragraph("Send this recording to Drav's speech-to-text?", ui::bold_font(16), ui::strong_text_color());
  ImGui::Dummy(ImVec2(0, 12));
  body(
      "Drav records audio only while the mic button is active. When you stop, that recording is sent to Drav's "
      "servers and on to Groq, which converts it to text and sends the text back.");
  body(
      "Groq's published terms: \"By default, Groq does not retain customer data for inference requests.\" It may log "
      "a request while troubleshooting an error or investigating abuse, and \"these logs are retained for up to 30 "
      "days, unless legally required to retain longer.\" Groq is not permitted to train on your inputs or outputs "
      "without explicit permission, which Drav has not given.");
  body(
      "Drav itself stores no audio. The recording is held in memory, uploaded once, and dropped; the transcript goes "
      "into your input box and nowhere else.");
  body(
      "Prefer nothing leaving your machine? Set $DRAV_VOICE_CMD to a local transcription command (e.g. a whisper.cpp "
      "wrapper). Drav uses it instead and never contacts the cloud. It is checked first, and it needs no account.",
      true);
  if (ImGui::Button("Allow cloud transcription")) answer = ConsentAnswer::Allow;
  // Must be read before the next button is submitted, because it describes the latest item only.
  g_buttons.allow = ui::last_item_rect();
  ImGui::SameLine();
  if (ImGui::Button("Not now")) answer = ConsentAnswer::NotNow;
  g_buttons.not_now = ui::last_item_rect();
  return answer;
}

ConsentAnswer draw_voice_consent_card() {
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  // Shared by both windows: they can't be moved, take no keyboard navigation and leave nothing in
  // ImGui's settings file.
  const ImGuiWindowFlags fixed = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav;
  // The backdrop takes the clicks meant for what lies under it and does nothing with them.
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(vp->Size);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 170));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::Begin("##voice_consent_backdrop", nullptr, fixed | ImGuiWindowFlags_NoFocusOnAppearing);
  // The backdrop goes to the front before the card does the same below, so the card ends up on
  // top. In the reverse order the backdrop would cover the card and take its clicks.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImGui::End();
  // The counts must match the pushes above: two style variables and one colour here, three and two
  // for the card.
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor();

  // The pivot of 0.5 places the window's centre at this point, so its size needn't be known, and
  // ImGuiCond_Always centres it again on each call as the viewport or the card changes size.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f), ImGuiCond_Always,
                          ImVec2(0.5f, 0.5f));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::card_fill_color().packed());
  ImGui::PushStyleColor(ImGuiCol_Border, ui::border_color().packed());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(28.0f, 24.0f));
  ConsentAnswer answer = ConsentAnswer::None;
  if (ImGui::Begin("##voice_consent_card", nullptr, fixed | ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    ui::place_current_window_in(ui::AreaOrder::Foreground);
    answer = voice_consent_prompt();
  }
  // ImGui wants End after Begin even when Begin returned false; in that case the answer stays
  // None.
  ImGui::End();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  return answer;
}

VoiceConsentButtons last_voice_consent_buttons() { return g_buttons; }

}  // namespace drav::app
