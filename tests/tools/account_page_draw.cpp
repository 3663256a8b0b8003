// account-page-draw OUT_FILE: the Account page signed in as Pro with 50 trigger tokens, in a
// few scenes (Telegram linked, the consent prompt; dark and light; a short scrolled view), each
// dumped at its first frame and after 40 more, as the toolkit's draw lists: commands (clip,
// texture, counts), vertices and indices. Two builds that paint alike write the same bytes.
#include <imgui.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/settings_view/account_page.h"
#include "settings/session.h"
#include "settings/settings_store.h"
#include "support/account_view.h"
#include "support/temp_home.h"
#include "support/ui_harness.h"

namespace {

using namespace drav;

using test::signed_in_account_view;

// Sums for one scene over its two dumps; they go to standard output, not into the dump file.
struct Totals {
  long vertices = 0, indices = 0, commands = 0;
};

// Reads the draw data of the current ImGui context, so it has to follow a finished frame and come
// before the next one starts. Floats are written with %a, which is exact, so even a last-bit
// difference in a position shows up in the file.
void dump(std::FILE* out, const char* scene, int frame, Totals& totals) {
  const ImDrawData* d = ImGui::GetDrawData();
  std::fprintf(out, "scene %s frame %d lists %d\n", scene, frame, d->CmdListsCount);
  for (int l = 0; l < d->CmdListsCount; ++l) {
    const ImDrawList* list = d->CmdLists[l];
    std::fprintf(out, "list %d cmds %d vtx %d idx %d\n", l, list->CmdBuffer.Size, list->VtxBuffer.Size,
                 list->IdxBuffer.Size);
    for (const ImDrawCmd& c : list->CmdBuffer)
      std::fprintf(out, "cmd %a %a %a %a tex %llu elems %u idx %u vtx %u\n", c.ClipRect.x, c.ClipRect.y, c.ClipRect.z,
                   c.ClipRect.w, (unsigned long long)(std::uintptr_t)c.TextureId, c.ElemCount, c.IdxOffset, c.VtxOffset);
    for (const ImDrawVert& v : list->VtxBuffer)
      std::fprintf(out, "v %a %a %a %a %08x\n", v.pos.x, v.pos.y, v.uv.x, v.uv.y, v.col);
    for (int i = 0; i < list->IdxBuffer.Size; ++i) std::fprintf(out, "i %u\n", unsigned(list->IdxBuffer[i]));
    totals.vertices += list->VtxBuffer.Size;
    totals.indices += list->IdxBuffer.Size;
    totals.commands += list->CmdBuffer.Size;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: account-page-draw OUT_FILE\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) return 1;
  test::TempHome home;
  home.set_env("DRAV_RELAY_URL", "http://127.0.0.1:9");
  (void)settings::save_session("tok-draw", "ada@example.com");
  // A `view_height` of 0 draws the page straight into the harness window, and `scroll` is then
  // unused.
  struct Scene {
    const char* name;
    bool consent, linked, light;
    float view_height, scroll;
  };
  const Scene scenes[] = {
      {"linked-dark", true, true, false, 0, 0},
      {"linked-light", true, true, true, 0, 0},
      {"consent-prompt-dark", false, false, false, 0, 0},
      {"linked-scrolled", true, true, false, 420, 610},
  };
  for (const Scene& s : scenes) {
    settings::update_settings([&](settings::DravSettings& st) {
      // The consent setting outlives a scene, so each one writes it, including the empty value.
      // Without that, "consent-prompt-dark" would inherit the record of "linked-light".
      st.tg_link_consent = s.consent ? std::optional(settings::ConsentRecord{1700000000, 2}) : std::nullopt;
    });
    app::SettingsView view = signed_in_account_view(s.linked);
    std::optional<app::SettingsAction> action;
    // View and harness are new for each scene, so no scroll position or widget state carries over
    // from the one before.
    test::UiHarness h{test::HarnessOptions{.light = s.light}};
    auto draw = [&] {
      if (s.view_height <= 0) return app::account_section(view, action);
      ImGui::BeginChild("page", ImVec2(900, s.view_height));
      // ImGui applies a scroll target when the window next begins. The first dump of
      // "linked-scrolled" therefore shows the top of the page, and the later one the scrolled
      // position, limited to the page's scroll range.
      ImGui::SetScrollY(s.scroll);
      app::account_section(view, action);
      ImGui::EndChild();
    };
    Totals totals;
    h.run(1, draw);
    dump(out, s.name, 1, totals);
    // 1 + 40 frames have run by now, hence the label 41 in the second dump.
    h.run(40, draw);
    dump(out, s.name, 41, totals);
    std::printf("%s: %ld vertices, %ld indices, %ld commands over both frames\n", s.name, totals.vertices,
                totals.indices, totals.commands);
  }
  // Buffered output may reach the disk only at fclose, so a failed write there also has to give a
  // nonzero exit.
  return std::fclose(out) == 0 ? 0 : 1;
}
