// Small drawings that must keep inside their place: each case draws one real piece the way
// the main window does (the central panel has no window padding) and measures, from what the
// frame drew, a part and the room it must keep to.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "agent/agent_session.h"
#include "agent/convo/chat_item.h"
#include "agent/drive/drive_objects.h"
#include "agent/drive/drive_records.h"
#include "agent/ui/agent_pane.h"
#include "agent/ui/cards/card_parts.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"
#include "tools/drive.h"
#include "tools/drive_editor.h"
#include "tools/mod.h"
#include "agent/mcp/key_store.h"
#include "app/settings_view/custom_server_form.h"
#include "app/settings_view/library_page.h"
#include "app/settings_view/widgets.h"

namespace drav::in_place_layout {
namespace {

namespace fs = std::filesystem;

// A drawn part and the room it must stay inside (both in screen points).
struct Fit {
  ImRect part;
  ImRect room;
};

constexpr float kNone = -FLT_MAX;

// Calls f(triangle box, clip rect, colour) for each textured triangle (a glyph's half).
void each_glyph_triangle(const ImDrawList* dl, const std::function<void(ImRect, ImRect, ImU32)>& f) {
  if (!dl) return;
  const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
  for (const ImDrawCmd& cmd : dl->CmdBuffer) {
    const ImRect clip(cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w);
    for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
      ImRect box(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
      bool textured = true;
      ImU32 col = 0;
      for (unsigned k = 0; k < 3; ++k) {
        const ImDrawVert& v = dl->VtxBuffer[int(cmd.VtxOffset + dl->IdxBuffer[int(cmd.IdxOffset + i + k)])];
        textured = textured && (v.uv.x != white.x || v.uv.y != white.y);
        box.Add(v.pos);
        col = v.col;
      }
      if (textured) f(box, clip, col);
    }
  }
}

// The part of the glyphs in a band of rows that the clip leaves visible.
ImRect visible_glyphs(const ImDrawList* dl, float y0, float y1, float x0, float x1) {
  ImRect out(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
  each_glyph_triangle(dl, [&](ImRect box, ImRect clip, ImU32) {
    const ImVec2 c = box.GetCenter();
    if (c.y < y0 || c.y > y1 || c.x < x0 || c.x > x1) return;
    box.ClipWithFull(clip);
    if (box.GetWidth() > 0 && box.GetHeight() > 0) out.Add(box);
  });
  return out;
}

// The box of every vertex in a colour.
ImRect colour_box(const ImDrawList* dl, ImU32 col, float y0, float y1) {
  ImRect out(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
  if (dl)
    for (const ImDrawVert& v : dl->VtxBuffer)
      if (v.col == col && v.pos.y >= y0 && v.pos.y <= y1) out.Add(v.pos);
  return out;
}


// Draws f in the harness's window with the style the central panel draws with.
void central(test::UiHarness& h, int frames, const std::function<void()>& f) {
  h.run(frames, [&] {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    f();
    ImGui::PopStyleVar(3);
  });
}

Fit workflow_card_title() {
  tools::ToolsPanel panel;
  panel.drive.root = agent::ensure_drive_starters();
  const fs::path wf = panel.drive.root / "Personal" / "Long.workflow.json";
  EXPECT_TRUE(agent::write_workflow(wf, {"Deploy the whole site to the production servers tonight, then tell everyone on the team", "", "make"}));
  panel.drive.card = wf;
  test::UiHarness h;
  Fit fit;
  central(h, 3, [&] {
    (void)tools::show_drive_tab(panel, ui::Rect{{0, 0}, {320, 700}});
    ImGuiWindow* card = ImGui::FindWindowByName("##drive_workflow_card");
    if (!card) return;
    const float top = card->DC.CursorStartPos.y, bottom = top + 24;
    // The pencil's and the close button's frames, then the name left of them.
    const ImRect buttons = colour_box(card->DrawList, ImGui::GetColorU32(ImGuiCol_Button), top - 2, bottom);
    fit.part = visible_glyphs(card->DrawList, top, bottom, card->Pos.x, buttons.Min.x);
    // The name keeps a few points from the pencil, and the buttons keep inside the card.
    fit.room = ImRect(card->Pos.x, top - 2, buttons.Min.x - 4, bottom);
    if (buttons.Max.x > card->Pos.x + card->Size.x) fit.room.Max.x = kNone;
  });
  return fit;
}

// Where a glyph was drawn (the box of the triangles sampling it) and where the whole glyph
// would have been at that height: a cut glyph leaves a narrower box.
Fit whole_glyph(const ImDrawList* dl, ImWchar ch) {
  const ImFontGlyph* g = ImGui::GetFont()->FindGlyphNoFallback(ch);
  Fit fit;
  if (!g || !dl) return fit;
  ImRect drawn(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
  for (const ImDrawCmd& cmd : dl->CmdBuffer)
    for (unsigned i = 0; i < cmd.ElemCount; ++i) {
      const ImDrawVert& v = dl->VtxBuffer[int(cmd.VtxOffset + dl->IdxBuffer[int(cmd.IdxOffset + i)])];
      if (v.uv.x >= g->U0 && v.uv.x <= g->U1 && v.uv.y >= g->V0 && v.uv.y <= g->V1) drawn.Add(v.pos);
    }
  if (drawn.Min.x >= drawn.Max.x) return fit;
  const float scale = drawn.GetHeight() / (g->Y1 - g->Y0);
  fit.part = ImRect(drawn.Min.x, drawn.Min.y, drawn.Min.x + (g->X1 - g->X0) * scale, drawn.Max.y);
  fit.room = ImRect(drawn.Min.x - 0.5f, drawn.Min.y - 0.5f, drawn.Max.x + 0.5f, drawn.Max.y + 0.5f);
  return fit;
}

Fit env_row_eye() {
  const fs::path set = agent::ensure_drive_starters() / "Personal" / "Staging.env.json";
  EXPECT_TRUE(agent::write_env_set(set, {"Staging", "", {{"API_URL", "https://staging.example.com", "literal", ""}}}));
  tools::ToolsPanel panel;
  tools::DriveEditor& editor = tools::drive_editor(panel);
  editor.open_env_set(set);
  test::UiHarness h;
  Fit fit;
  central(h, 3, [&] {
    (void)editor.show(ui::Rect{{0, 0}, {390, 700}});
    fit = whole_glyph(ImGui::GetCurrentWindow()->DrawList, 0x1F441);
    if (ImGuiWindow* body = test::child_window("##harness", "drive_editor_body"))
      fit = whole_glyph(body->DrawList, 0x1F441);
  });
  return fit;
}

// The third pending approval of a conversation carries the hands-off hint under its
// always-allow box; the card's pulsing bar keeps left of the hint's text.
Fit approval_hint() {
  namespace cp = agent::card_parts;
  agent::AgentSession s;
  for (const char* c : {"touch one.txt", "touch two.txt", "touch three.txt"})
    s.items.push_back(agent::ChatItem(agent::chat::Approval{c, "command"}));
  std::map<std::uint32_t, ui::Rect> sensed;
  cp::set_sense_observer([&](std::uint32_t id, ui::Rect r) { sensed[id] = r; });
  test::UiHarness h;
  central(h, 3, [&] { agent::draw_transcript_area(s, ui::Rect{{0, 0}, {1000, 800}}, "/tmp"); });
  cp::set_sense_observer({});
  Fit fit;
  const ImGuiWindow* w = test::child_window("##harness", "agent_scroll");
  const auto box = sensed.find(cp::item_id("approval_always", s.session_key, 2));
  const auto allow = sensed.find(cp::sub_id(cp::item_id("approval_card", s.session_key, 2), "allow"));
  if (!w || box == sensed.end() || allow == sensed.end()) return fit;
  // (The buttons' edge, a point above their top, is left out.)
  const float top = box->second.max.y, bottom = allow->second.min.y - 1;
  // The hint's glyphs: the muted text between the box and the buttons.
  fit.part = ImRect(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
  each_glyph_triangle(w->DrawList, [&](ImRect glyph, ImRect, ImU32 col) {
    if (col == cp::muted().packed() && glyph.GetCenter().y > top && glyph.GetCenter().y < bottom) fit.part.Add(glyph);
  });
  // The bar: the triangles in the green of the status colour (faded by its pulse) that
  // reach into the hint's rows.
  float bar_right = kNone;
  const ImDrawList* dl = w->DrawList;
  for (const ImDrawCmd& cmd : dl->CmdBuffer)
    for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
      ImRect tri(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
      bool green = true;
      for (unsigned k = 0; k < 3; ++k) {
        const ImDrawVert& v = dl->VtxBuffer[int(cmd.VtxOffset + dl->IdxBuffer[int(cmd.IdxOffset + i + k)])];
        const int r = int(v.col & 0xFF), g = int((v.col >> 8) & 0xFF), b = int((v.col >> 16) & 0xFF);
        green = green && g > r + 20 && g > b + 20;
        tri.Add(v.pos);
      }
      if (green && tri.Max.y > top && tri.Min.y < bottom && tri.Min.x < fit.part.Min.x)
        bar_right = std::max(bar_right, tri.Max.x);
    }
  if (bar_right == kNone) fit.room.Max.x = kNone;
  else fit.room = ImRect(bar_right, top, w->Pos.x + w->Size.x, bottom);
  return fit;
}

// The box of every vertex in a colour in a window and the windows inside it.
ImRect colour_box_within(const ImGuiWindow* w, ImU32 col) {
  ImRect out = colour_box(w->DrawList, col, -FLT_MAX, FLT_MAX);
  for (const ImGuiWindow* child : w->DC.ChildWindows) out.Add(colour_box_within(child, col));
  return out;
}

// Settings → Connectors' form for a server of one's own, open: its four text fields keep
// inside the card's border, as far from its right side as from its left.
Fit custom_server_fields() {
  std::optional<app::CustomServerForm> form = app::CustomServerForm{};
  test::UiHarness h;
  Fit fit;
  central(h, 3, [&] {
    ImGui::SetCursorScreenPos(ImVec2(40, 40));
    ImGui::BeginChild("connectors_page", ImVec2(520, 700));
    (void)app::custom_server_section(form, false);
    ImGuiWindow* page = ImGui::GetCurrentWindow();
    ImGui::EndChild();
    fit.part = colour_box_within(page, ImGui::GetColorU32(ImGuiCol_FrameBg));
    const ImRect border = colour_box(page->DrawList, app::settings_colour::control_border().packed(), -FLT_MAX, FLT_MAX);
    // As far in from the border on the right as on the left (half a point for smoothing).
    const float margin = fit.part.Min.x - border.Min.x;
    fit.room = ImRect(border.Min.x + 1, border.Min.y + 1, border.Max.x - margin + 0.5f, border.Max.y - 1);
  });
  return fit;
}

// With no keychain on the machine (no session bus here) secrets went to the key file, and
// the Library's texts on them say so once a read has found no store.
std::string library_secret_texts() {
  agent::mcp::reset_key_store_for_tests();
  (void)agent::mcp::keystore_get("connector:nothing");
  struct Forget {
    ~Forget() { agent::mcp::reset_key_store_for_tests(); }
  } forget;
  if (!agent::mcp::credential_store_missing()) return "a keychain answered: no key-file machine here";
  for (const char* text : {app::mcp_paste_row_description(agent::mcp::credential_store_missing()),
                           app::mcp_secret_values_note(agent::mcp::credential_store_missing())}) {
    const std::string_view t(text);
    if (t.find("your OS keychain") != t.npos || t.find("key file") == t.npos) return std::string("says ") + text;
  }
  return "";
}

// "" when the part keeps inside its room, else both boxes.
std::string outside(const Fit& fit) {
  if (!(fit.part.Min.x < fit.part.Max.x)) return "nothing measured";
  if (fit.room.Contains(fit.part)) return "";
  return "part " + std::to_string(fit.part.Min.x) + "," + std::to_string(fit.part.Min.y) + " .. " +
         std::to_string(fit.part.Max.x) + "," + std::to_string(fit.part.Max.y) + " room " +
         std::to_string(fit.room.Min.x) + "," + std::to_string(fit.room.Min.y) + " .. " +
         std::to_string(fit.room.Max.x) + "," + std::to_string(fit.room.Max.y);
}

struct Case {
  const char* what;
  // Draws or reads the piece and returns what is wrong with it ("" when nothing).
  std::function<std::string()> check;
};

class InPlaceLayout : public test::TempHomeTest {};

TEST_F(InPlaceLayout, EachPartKeepsInsideItsRoom) {
  const Case cases[] = {
      {"the workflow card's name ends before its pencil and close buttons", [] { return outside(workflow_card_title()); }},
      {"an environment set row's eye is drawn whole", [] { return outside(env_row_eye()); }},
      {"the approval card's hands-off hint starts right of the card's pulsing bar", [] { return outside(approval_hint()); }},
      {"the custom server form's text fields keep inside its card", [] { return outside(custom_server_fields()); }},
      {"the Library's secret texts name the key file on a machine with no keychain", library_secret_texts},
  };
  for (const Case& c : cases) EXPECT_EQ(c.check(), "") << c.what;
}

}  // namespace
}  // namespace drav::in_place_layout
