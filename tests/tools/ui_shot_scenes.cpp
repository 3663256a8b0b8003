// Scenes of ui-shot: "gallery" (painters, buttons, widgets), "text" (families, styles,
// symbols and emoji) and "agent_widgets" (ui_shot_agent_widgets.cpp).
#include <imgui.h>

#include "drav/ui/color.h"
#include "drav/ui/font_atlas.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/shortcuts.h"
#include "drav/ui/theme.h"
#include "drav/ui/widgets.h"
#include "cards_shot_scenes.h"
#include "ui_shot.h"

namespace {

using namespace drav::ui;

// Screen coordinates, the space in which ImGui's draw lists work, so the result can go straight to
// a painter.
Vec2 cursor() {
  ImVec2 p = ImGui::GetCursorScreenPos();
  return Vec2{p.x, p.y};
}

void heading(const char* text) {
  FontScope f(text_style_font(TextStyle::Heading));
  ImGui::TextUnformatted(text);
}

// TextColored takes a float colour, hence the conversion from the packed one. The "%s" prints a
// percent sign in the text as it stands.
void label(const char* text) {
  FontScope f(text_style_font(TextStyle::Small));
  ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(muted_text_color().packed()), "%s", text);
}

// A box of the given size at the cursor, with a painter callback on its rectangle.
template <class Fn>
void boxed(float w, float h, Fn&& fn) {
  // Read before Dummy, which reserves the space and moves the cursor on; read afterwards, the
  // rectangle would miss the reserved box.
  Vec2 p = cursor();
  ImGui::Dummy(ImVec2(w, h));
  DrawListPainter painter = window_painter();
  fn(painter, Rect{p, Vec2{p.x + w, p.y + h}});
  // Leaves the next item on the same row, so a caller ends a run of boxes with NewLine.
  ImGui::SameLine();
}

void gallery(drav::shot::ShotContext& ctx) {
  heading("Drav gallery");
  label("Icon buttons, close button, mic, tick and send key");
  // Runs parallel to ids, and the loop below counts to a fixed 5, so a new glyph needs a change in
  // all three places.
  const GlyphPainter painters[] = {paint_x_glyph, paint_plus_glyph, paint_search_glyph,
                                   paint_copy_glyph, paint_info_glyph};
  const char* ids[] = {"x", "plus", "search", "copy", "info"};
  for (int i = 0; i < 5; ++i) {
    icon_button(ids[i], muted_text_color(), strong_text_color(), painters[i], 24.0f, 6.0f, 1.5f);
    ImGui::SameLine();
  }
  close_button("close", 22.0f, 13.0f);
  ImGui::SameLine();
  boxed(30, 30, [](Painter& p, Rect r) { paint_mic_glyph(p, true, r.center(), 13.0f); });
  boxed(30, 30, [](Painter& p, Rect r) { paint_mic_glyph(p, false, r.center(), 13.0f); });
  boxed(26, 26, [](Painter& p, Rect r) {
    // The disc goes first, since later shapes in a draw list cover earlier ones and the tick must
    // lie on top.
    p.circle(r.center(), 11.0f, accent_color(), Stroke{});
    paint_tick_glyph(p, r.center());
  });
  boxed(40, 26, [](Painter& p, Rect r) { paint_send_split_glyph(p, r.min.x + 2, r.center().y); });
  ImGui::NewLine();

  label("Context chip icons (12 x 12)");
  using BoxPainter = void (*)(Painter&, Rect);
  const BoxPainter badges[] = {paint_go_badge, paint_js_badge, paint_r_badge, paint_two_disc_badge,
                               paint_branch_glyph, paint_dir_chip_glyph};
  for (BoxPainter b : badges) boxed(20, 20, [b](Painter& p, Rect r) {
      // An inset of 4 on each side turns the 20 x 20 box into the 12 x 12 icon that the label
      // promises.
      Rect icon{{r.min.x + 4, r.min.y + 4}, {r.min.x + 16, r.min.y + 16}};
      b(p, icon);
    });
  ImGui::NewLine();

  label("Key caps and shortcut labels");
  keycap_chip("Ctrl");
  ImGui::SameLine(0, 4);
  keycap_chip("Shift");
  ImGui::SameLine(0, 4);
  keycap_chip("K");
  ImGui::SameLine(0, 4);
  keycap_chip("\u21B5");
  ImGui::SameLine();
  ImGui::TextUnformatted(shortcut_label("K", true, true, true).c_str());
  ImGui::SameLine();
  ImGui::TextUnformatted(chord_text({"\u2318", "\u21E7", "P"}).c_str());
  // A big empty key cap whose centre the probes read.
  {
    ImGui::SetWindowFontScale(1.0f);
    Vec2 p = cursor();
    DrawListPainter painter = window_painter();
    Rect cap{p, Vec2{p.x + 60, p.y + 26}};
    // In the second of each pair of themed colours fill and edge are equal, (42, 42, 42), so the
    // edge can't be told from the fill there.
    painter.rect(cap, 3.0f, themed(rgb(228, 229, 232), rgb(42, 42, 42)),
                 Stroke{1.0f, themed(rgb(201, 203, 208), rgb(42, 42, 42))});
    ImGui::Dummy(ImVec2(60, 26));
    // The centre lies (30, 13) from the cap's corner. The cap carries no letter, so the probe
    // reads the plain fill.
    ctx.mark("keycap", cap.center().x, cap.center().y);
  }

  label("Rule and divider");
  fill_available_rect(themed(rgb(216, 217, 220), rgb(30, 30, 30)));
  paint_divider_line();

  label("Text field");
  // Static so that the field is given the same string on every frame.
  static std::string field = "echo hello \u2192 world";
  text_field("field", field, "Type a command", false, 360.0f);

  label("Emoji and symbols");
  {
    FontScope f(text_style_font(TextStyle::Body));
    ImGui::TextUnformatted("\u2713 done  \u2717 failed  \u26A0 warning  \u26A1 fast  \u23F1 1.2s  \U0001F916 agent  \U0001F512 locked");
  }
  // A large smiling face whose middle the probes read.
  const FontId big{48.0f, FontFamily::Proportional};
  Vec2 p = cursor();
  ImFont* font = font_for(big);
  // Drawing through the draw list takes no layout space and leaves the cursor where it was; the 60
  // x 60 Dummy further down reserves the room.
  ImGui::GetWindowDrawList()->AddText(font, big.size, ImVec2(p.x, p.y), strong_text_color().packed(),
                                      "\U0001F600");
  // The code point is above 0xFFFF, so this needs ImGui built with a 32-bit ImWchar; a 16-bit one
  // would cut it to 0xF600.
  if (const ImFontGlyph* g = font->FindGlyph(ImWchar(0x1F600))) {
    // Glyph boxes are given at the font's own size, so they are scaled to the drawn one. A font
    // built at 24 gives k = 2, and a glyph from X0 = 2 to X1 = 22 then has its middle at p.x + 24.
    const float k = big.size / font->FontSize;
    ctx.mark("emoji", p.x + (g->X0 + g->X1) * 0.5f * k, p.y + (g->Y0 + g->Y1) * 0.5f * k);
  }
  ImGui::Dummy(ImVec2(60, 60));
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  // Probes 4 in from the bottom left corner: (4, 796) in a window 800 high.
  ctx.mark("panel", 4.0f, size.y - 4.0f);
}

void text(drav::shot::ShotContext& ctx) {
  const char* sample = "Drav \u2014 run \u2192 done \u2026 \u00B1 \u25B8 \u2713 \u2717 \u26A0 \u26A1 \u23F1 "
                       "\u2318 \u2303 \u21E7 \u2325 \u21E5 \u21B5 \u2304 \U0001F600 \U0001F916 \U0001F512";
  struct Row {
    const char* name;
    FontId font;
  };
  const TextStyles& t = current_text_styles();
  // The heavier faces take their size from the body or monospace style, so each can be compared
  // with its regular row at equal size.
  const Row rows[] = {
      {"Body", t.body},
      {"Small", t.small},
      {"Heading", t.heading},
      {"Monospace", t.monospace},
      {"Bold", bold_font(t.body.size)},
      {"Medium", medium_font(t.body.size)},
      {"Mono bold", mono_bold_font(ImGui::GetCurrentContext(), t.monospace.size)},
  };
  for (const Row& r : rows) {
    label(r.name);
    // Opened after the label and closed with the iteration, so the row's font covers the sample
    // alone.
    FontScope f(r.font);
    ImGui::TextUnformatted(sample);
  }
  label("Scripts, box drawing, braille");
  {
    FontScope f(t.body);
    ImGui::TextUnformatted("\u0391\u03B8\u03B7\u03BD\u03AC  \u041F\u0440\u0438\u0432\u0435\u0442  \u00C5ngstr\u00F6m  \u0141\u00F3d\u017A  \u20AC 12,50");
  }
  {
    FontScope f(t.monospace);
    // U+E0B0 and U+E0A0 are private use code points, which show only if a font in use supplies
    // them.
    ImGui::TextUnformatted("\u250C\u2500\u2500\u252C\u2500\u2500\u2510 \u2588\u2593\u2592\u2591 \u28FF\u2847\u2801 \uE0B0 \uE0A0 main");
    // U+200D sits between "zero" and "width" and U+FE0F between "a" and "b". Neither has a width
    // of its own, so a gap or a box there would show up in the image.
    ImGui::TextUnformatted("\u2502 ok \u2502 42 \u2502  zero\u200Dwidth: a\uFE0Fb");
    ImGui::TextUnformatted("\u2514\u2500\u2500\u2534\u2500\u2500\u2518");
  }
  const ImVec2 size = ImGui::GetIO().DisplaySize;
  ctx.mark("panel", 4.0f, size.y - 4.0f);
}

}  // namespace

// Declared by hand, so a changed signature at the definition shows up as a link error, not a
// compile error.
void register_agent_widget_scenes();
void register_decision_card_scenes();

// Other scenes register themselves during static initialisation, before this body runs. shot_main
// comes last because the scenes registered here must be in place when it starts.
int main(int argc, char** argv) {
  drav::shot::register_scene("gallery", gallery);
  register_agent_widget_scenes();
  drav::shot::register_scene("text", text);
  register_card_scenes();
  register_decision_card_scenes();
  return drav::shot::shot_main(argc, argv, "ui-shot");
}
