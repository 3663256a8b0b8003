// The review panel's language bar in its two states, for ui-shot.
#include <imgui.h>

#include "review/lang_bar.h"
#include "review/mod.h"
#include "ui_shot.h"

namespace {

void langbar(drav::shot::ShotContext& ctx) {
  using drav::review::ReviewPanel;
  static ReviewPanel off = ReviewPanel::make("/tmp/fx", false);
  static ReviewPanel failed = [] {
    ReviewPanel p = ReviewPanel::make("/tmp/fx", false);
    p.language_label = "rust-analyzer";
    p.language_status = "Couldn't start rust-analyzer \u2014 install it and make sure it's on PATH";
    return p;
  }();
  const drav::ui::Rect a{{20, 20}, {720, 120}};
  const drav::ui::Rect b{{20, 140}, {720, 240}};
  drav::review::draw_language_bar(off, a);
  drav::review::draw_language_bar(failed, b);
  ctx.mark("bar_fill", 400, a.max.y - 5);
  ctx.mark("bar_edge", 400, a.max.y - 30);
}

[[maybe_unused]] const bool review_scenes_registered = [] {
  drav::shot::register_scene("review-langbar", langbar);
  return true;
}();

}  // namespace
