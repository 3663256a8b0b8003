// The review panel: its language bar in two states, one card, three cards (expanded, collapsed,
// truncated), the comment box, the commit box, the base picker and the editor, for ui-shot.
#include <imgui.h>
#include <imgui_internal.h>

#include <string_view>

#include "review/lang_bar.h"
#include "review/mod.h"
#include "review/panel_frame.h"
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

// A panel with one card: context, removed, added and context rows, and three branches.
drav::review::ReviewPanel one_card() {
  using namespace drav::review;
  ReviewPanel r;
  r.root = "/tmp/fx";
  r.folder_name = "fx";
  r.is_repo = true;
  r.branch = "main";
  r.branches = {"main", "feature/parser", "release-1.2"};
  ChangedFile f;
  f.path = "src/main.rs";
  f.added = 1;
  f.removed = 1;
  f.hunks.push_back(DiffHunk{{{"fn main() {", 1, DiffLineKind::Context},
                              {"    println!(\"old\");", 2, DiffLineKind::Removed},
                              {"    println!(\"new\");", 2, DiffLineKind::Added},
                              {"}", 3, DiffLineKind::Context}}});
  r.files.push_back(std::move(f));
  return r;
}

// The panel with one card: context, removed, added and context rows.
void one_card_panel(drav::shot::ShotContext& ctx) {
  using namespace drav::review;
  // One card, without a branch list.
  static ReviewPanel p = [] {
    auto r = one_card();
    r.branches.clear();
    return r;
  }();
  (void)p.show(drav::ui::Rect{{20, 20}, {620, 720}});
  for (ImGuiWindow* w : GImGui->Windows) {
    if (!w->Active || std::string_view(w->Name).find("##rev_body") == std::string_view::npos) continue;
    const float top = w->DC.CursorStartPos.y + 10 + 12;
    const float x = w->WorkRect.Max.x - 12 - 80;
    ctx.mark("removed_row", x, top + 35 + 21 * 1 + 10.5f);
    ctx.mark("added_row", x, top + 35 + 21 * 2 + 10.5f);
  }
}

// Three cards: an expanded one, a collapsed one and one whose diff was cut short.
void cards(drav::shot::ShotContext& ctx) {
  using namespace drav::review;
  static ReviewPanel p = [] {
    ReviewPanel r;
    r.root = "/tmp/fx";
    r.folder_name = "fx";
    r.is_repo = true;
    r.branch = "main";
    auto card = [](std::string path, bool truncated) {
      ChangedFile f;
      f.path = std::move(path);
      f.added = 1;
      f.removed = 1;
      f.truncated = truncated;
      f.hunks.push_back(DiffHunk{{{"fn main() {", 1, DiffLineKind::Context},
                                  {"    println!(\"old\");", 2, DiffLineKind::Removed},
                                  {"    println!(\"new\");", 2, DiffLineKind::Added},
                                  {"}", 3, DiffLineKind::Context}}});
      return f;
    };
    r.files.push_back(card("src/main.rs", false));
    r.files.push_back(card("src/lib.rs", false));
    r.files.push_back(card("src/big.rs", true));
    r.collapsed_files.insert("src/lib.rs");
    return r;
  }();
  (void)p.show(drav::ui::Rect{{20, 20}, {620, 720}});
  // Under the list of three names: the first card's rows, and the truncated card's below the
  // collapsed one (looked at in the images).
  ctx.mark("removed_row", 500, 335.5f);
  ctx.mark("added_row", 500, 356.5f);
  ctx.mark("truncated_removed_row", 500, 545.5f);
  ctx.mark("truncated_added_row", 500, 566.5f);
}


// The card's rows right of the boxes, which open over the card's left part.
void mark_one_card_rows(drav::shot::ShotContext& ctx) {
  ctx.mark("removed_row", 560, 189.5f);
  ctx.mark("added_row", 560, 210.5f);
}

void commit_box(drav::shot::ShotContext& ctx) {
  static drav::review::ReviewPanel p = [] {
    auto r = one_card();
    r.commit_open = true;
    r.commit_message = "Print the new greeting";
    return r;
  }();
  (void)p.show(drav::ui::Rect{{20, 20}, {620, 720}});
  mark_one_card_rows(ctx);
}

void comment_box(drav::shot::ShotContext& ctx) {
  using namespace drav::review;
  static ReviewPanel p = [] {
    auto r = one_card();
    r.comments.push_back(ReviewComment{"src/main.rs", "fn main() {", "Keep the old name?", 1});
    r.comment_target = CommentTarget{"src/main.rs", "    println!(\"new\");", ScreenPos{120, 250}, 2};
    r.comment_draft = "Say why it changed";
    return r;
  }();
  (void)p.show(drav::ui::Rect{{20, 20}, {620, 720}});
  mark_one_card_rows(ctx);
}

void base_picker(drav::shot::ShotContext& ctx) {
  static drav::review::ReviewPanel p = [] {
    auto r = one_card();
    r.base_picker_open = true;
    return r;
  }();
  (void)p.show(drav::ui::Rect{{20, 20}, {620, 720}});
  mark_one_card_rows(ctx);
}

// The panel's editor on a changed Rust buffer with two compiler errors: header, gutter,
// coloured text and the error strip.
void editor(drav::shot::ShotContext& ctx) {
  using namespace drav::review;
  static ReviewPanel p = [] {
    ReviewPanel r;
    r.root = "/tmp/fx";
    r.folder_name = "fx";
    ReviewEditor e;
    e.path = "/tmp/fx/src/main.rs";
    e.rel_path = "src/main.rs";
    e.syntax = "rs";
    e.saved_text = "fn main() {\n}\n";
    e.text = "// The entry point.\nfn main() {\n    let n: u32 = \"two\";\n    println!(\"{}\", m);\n}\n";
    e.errors = {{3, "mismatched types: expected `u32`, found `&str`"}, {4, "cannot find value `m` in this scope"}};
    r.editor = std::move(e);
    return r;
  }();
  const drav::ui::Rect rect{{20, 20}, {720, 520}};
  (void)p.show(rect);
  ctx.mark("header_fill", rect.max.x - 200, rect.min.y + 4);
  ctx.mark("strip_fill", rect.max.x - 40, rect.max.y - 4);
}

[[maybe_unused]] const bool review_scenes_registered = [] {
  drav::shot::register_scene("review-card", cards);
  drav::shot::register_scene("review-comment", comment_box);
  drav::shot::register_scene("review-commit", commit_box);
  drav::shot::register_scene("review-picker", base_picker);
  drav::shot::register_scene("review-editor", editor);
  drav::shot::register_scene("review-langbar", langbar);
  drav::shot::register_scene("review-panel", one_card_panel);
  return true;
}();

}  // namespace
