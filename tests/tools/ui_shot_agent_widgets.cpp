// The "agent_widgets" scene of ui-shot: the shared widgets of the agent interface side by side
// (tooltips, menu rows, badges, key-hint buttons, card headers, tool icons, the pill, the
// floating note, the mini chip and choice chips), with marks at checked pixels.
#include <imgui.h>

#include <string>
#include <vector>

#include "agent/ui/helpers/card_chrome.h"
#include "agent/ui/helpers/key_hint_button.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/pane_utils.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/tooltips.h"
#include "agent/ui/mini_chip.h"
#include "agent/ui/helpers/floating_areas.h"
#include "drav/ui/color.h"
#include "drav/ui/painter.h"
#include "ui_shot.h"
#include "chips/choice.h"

namespace {

using namespace drav::agent;
using drav::ui::Rect;
using drav::ui::Vec2;

void agent_widgets(drav::shot::ShotContext& ctx) {
  drav::ui::DrawListPainter p = drav::ui::window_painter();
  const float left = 40;

  // Tooltips: the painted one and the one in its own area.
  paint_text_tooltip(p, Rect{{left, 60}, {left + 120, 80}}, "Copy the whole answer", 1280);
  show_tooltip_above(Rect{{left + 300, 60}, {left + 400, 80}}, "Stop dictation");

  // Menu rows: plain, with an icon and shortcut, disabled.
  ImGui::SetCursorScreenPos(ImVec2(left, 100));
  ImGui::BeginChild("##menu", ImVec2(300, 90));
  menu_item_row("export", "Export conversation", {}, std::string_view("Ctrl+E"), true);
  const MenuIconPainter share = [](drav::ui::Painter& q, drav::ui::Rgba c, float x, float y, float) {
    paint_sparkle(q, c, x, y, 5.5f, 0);
  };
  menu_item_row("share", "Share link", share, std::string_view("Ctrl+Shift+S"), true);
  menu_item_row("phone", "Continue on my phone…", share, std::nullopt, false);
  ImGui::EndChild();

  // Key-hint buttons.
  ImGui::SetCursorScreenPos(ImVec2(left, 210));
  key_hint_button("Accept", "⏎", true);
  ImGui::SameLine();
  key_hint_button("Reject", "^C", false);

  // Card headers: running, done, a command, narrow.
  const float cards = 260;
  CardHeader running;
  running.rect = Rect{{left, cards}, {left + 420, cards + 28}};
  running.icon_colour = accent_colour();
  running.tool_name = "search_files";
  running.detail = "needle in the whole workspace";
  running.running = true;
  running.chevron_mode = 1;
  draw_card_header(running);
  CardHeader done = running;
  done.rect = Rect{{left, cards + 32}, {left + 420, cards + 60}};
  done.running = false;
  done.icon_text = "✓";
  done.icon_colour = drav::ui::success_color();
  done.tool_name = "run_command";
  done.detail = "cmake --build build -j4 --target app_agent_ui_tests";
  done.open_fraction = 1;
  draw_card_header(done);
  CardHeader narrow = running;
  narrow.rect = Rect{{left, cards + 64}, {left + 70, cards + 92}};
  narrow.running = false;
  narrow.tool_name = "read_file";
  narrow.detail = "apps/drav/src/agent/ui/helpers/text_fit.cpp";
  draw_card_header(narrow);

  // Tool icons 0 to 6, the sparkle and the disclosure chevron.
  for (int k = 0; k <= 6; ++k)
    paint_icon(p, std::uint8_t(k), primary_text_color(), left + 10 + 24.0f * float(k), 390);
  paint_sparkle(p, accent_colour(), left + 190, 390, 7, 0);
  paint_small_triangle(p, Rect{{left + 210, 380}, {left + 230, 400}});

  // Shimmer text, captions and cuts.
  paint_shimmer_text(p, "Working on the plan…", drav::ui::proportional_font(13), secondary_text_color(),
                     primary_text_color(), left, 430, 0.4);
  const std::string cut = one_line_truncated("A long title\nwith lines and   spaces that will not fit the card",
                                             drav::ui::proportional_font(13), 220);
  p.text({left + 110, 455}, cut, drav::ui::proportional_font(13), primary_text_color());

  // The pill, at rest and as it looks hovered.
  const Rect rest{{left + 520, 60}, {left + 640, 86}};
  paint_jump_to_latest_pill(p, rest, false, "↓ Jump to latest", drav::ui::proportional_font(11.5f));
  const Rect hot{{left + 520, 100}, {left + 640, 126}};
  paint_jump_to_latest_pill(p, hot, true, "↓ Jump to latest", drav::ui::proportional_font(11.5f));
  ctx.mark("pill_hover", hot.min.x + 8, hot.min.y + 13);
  ctx.mark("pill_rest", rest.min.x + 8, rest.min.y + 13);

  // A floating note.
  drav::ui::AreaSettings note;
  note.name = "shot_note";
  note.position = {left + 520, 150};
  show_floating_note_body(note, "Plan mode is on", drav::ui::themed(drav::ui::rgb(0xAD, 0x21, 0x66), drav::ui::rgb(0xF4, 0x72, 0xB6)));

  // Mini chips and choice chips.
  ImGui::SetCursorScreenPos(ImVec2(left + 520, 200));
  ImGui::BeginChild("##chips", ImVec2(260, 80));
  draw_conversation_mini_chip("fix the FLAKY build on arm runners");
  draw_conversation_mini_chip("docs");
  ImGui::EndChild();
  ImGui::SetCursorScreenPos(ImVec2(left + 500, 300));
  static std::string current = "all";
  const std::vector<drav::chips::ChoiceChip> chips = {{"All", "all", std::nullopt}, {"Files", "files", std::string("F")},
                                         {"Commands", "cmds", std::nullopt}};
  ImGui::BeginGroup();
  drav::chips::draw_choice_chips(chips, current);
  ImGui::EndGroup();

  // A badge on its own.
  paint_shortcut_badge(p, "Ctrl+K", left + 700, 360);
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  ctx.mark("panel", 4.0f, size.y - 4.0f);
}

}  // namespace

void register_agent_widget_scenes() { drav::shot::register_scene("agent_widgets", agent_widgets); }
