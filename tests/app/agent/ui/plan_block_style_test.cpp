// The plan block looks: gaps between kinds, the style table, embed labels and hints.
#include <gtest/gtest.h>

#include "agent/ui/plan_editor/plan_block_style.h"
#include "drav/ui/color.h"

namespace {

using namespace drav::agent;

// Checks the functions that decide how a plan block looks: its gap, text style, colours, text
// column, embed label, hint and font family. The tests build their input by hand and compare the
// results with fixed numbers and strings, with no editor or window running. Colours follow the
// global theme mode, so the style test sets that first and puts it back to 0 at its end.
PlanBlock block_of(PlanBlockKind k) { return PlanBlock{"t", std::move(k), 0, 0}; }
// For kinds that carry no value of their own; a heading's level or a to-do's checked state goes
// through its own maker instead.
PlanBlockKind kind_of(PlanKind k) { return PlanBlockKind::of(k); }

TEST(PlanBlockStyle, Gaps) {
  struct Case {
    PlanBlockKind prev, cur;
    float gap;
  };
  // The gap belongs to the ordered pair, not to either kind alone: Bulleted then Paragraph gives
  // 4, Paragraph then Bulleted 3.5. Text right under a heading gets 0.
  const Case cases[] = {
      {PlanBlockKind::heading(1), PlanBlockKind::heading(1), 12.0f},
      {PlanBlockKind::heading(2), PlanBlockKind::heading(3), 8.5f},
      {PlanBlockKind::heading(2), kind_of(PlanKind::Paragraph), 0.0f},
      {PlanBlockKind::heading(2), kind_of(PlanKind::Bulleted), 0.0f},
      {kind_of(PlanKind::Bulleted), PlanBlockKind::todo(false), 8.0f},
      {kind_of(PlanKind::Bulleted), kind_of(PlanKind::Paragraph), 4.0f},
      {kind_of(PlanKind::Bulleted), PlanBlockKind::code(""), 8.0f},
      {kind_of(PlanKind::Paragraph), kind_of(PlanKind::Bulleted), 3.5f},
      {kind_of(PlanKind::Table), PlanBlockKind::numbered(1), 3.5f},
      {kind_of(PlanKind::Command), kind_of(PlanKind::Paragraph), 8.0f},
      {kind_of(PlanKind::Paragraph), kind_of(PlanKind::Table), 8.0f},
      {kind_of(PlanKind::Paragraph), kind_of(PlanKind::Divider), 4.0f},
      {kind_of(PlanKind::Quote), PlanBlockKind::embed("x"), 4.0f},
  };
  for (const Case& c : cases) {
    const PlanBlock p = block_of(c.prev), b = block_of(c.cur);
    EXPECT_FLOAT_EQ(plan_block_gap(&p, b), c.gap) << int(c.prev.tag) << " -> " << int(c.cur.tag);
  }
  // A null previous block stands for the top of the plan: a level 1 heading gets 12 after another
  // one, but 0 here.
  EXPECT_FLOAT_EQ(plan_block_gap(nullptr, block_of(PlanBlockKind::heading(1))), 0.0f);
}

TEST(PlanBlockStyle, StyleTable) {
  // The colour checks below hold for mode 0 only, so the mode is set rather than taken from
  // whatever ran before.
  drav::ui::g_theme_mode = 0;
  const PlanFamilies fam;
  const float sizes[] = {30, 23, 19, 16, 14, 13};
  for (int level = 1; level <= 6; ++level) {
    const auto s = plan_block_style(PlanBlockKind::heading(std::uint8_t(level)), fam);
    EXPECT_FLOAT_EQ(s.size, sizes[level - 1]) << level;
    EXPECT_FLOAT_EQ(s.factor, 1.47f);
    EXPECT_EQ(s.family, drav::ui::FontFamily::Medium);
  }
  // The block is a Table despite the variable's name: its source is shown as plain monospaced
  // text.
  const auto code = plan_block_style(kind_of(PlanKind::Table), fam);
  EXPECT_TRUE(code.plain);
  EXPECT_FLOAT_EQ(code.size, 12.5f);
  EXPECT_EQ(code.family, drav::ui::FontFamily::Monospace);
  EXPECT_EQ(plan_block_style(PlanBlockKind::todo(true), fam).color, drav::ui::rgb(155, 155, 155));
  EXPECT_EQ(plan_block_style(PlanBlockKind::todo(false), fam).color, drav::ui::rgb(230, 230, 230));
  EXPECT_EQ(plan_colors().code_frame, drav::ui::rgb(42, 42, 42));
  drav::ui::g_theme_mode = 1;
  EXPECT_EQ(plan_colors().code_frame, drav::ui::rgb(228, 229, 232));
  EXPECT_EQ(plan_block_style(kind_of(PlanKind::Quote), fam).color, drav::ui::rgb(95, 97, 103));
  // The mode is global to the process, so leaving 1 here would change the colours later tests
  // read.
  drav::ui::g_theme_mode = 0;
  // The last field is the indent: two levels of 20, plus the base of 27, plus 24 for the list
  // marker, make 91. A quote has no marker and stays at 27.
  PlanBlock nested{"x", kind_of(PlanKind::Bulleted), 0, 2};
  EXPECT_FLOAT_EQ(plan_text_column_offset(nested), 2 * 20 + 27 + 24);
  EXPECT_FLOAT_EQ(plan_text_column_offset(block_of(kind_of(PlanKind::Quote))), 27);
}

TEST(PlanBlockStyle, LabelsAndHints) {
  struct Case {
    const char* path;
    const char* label;
  };
  // The label comes from the end of the path. A trailing slash hides the suffix, and a path with
  // the byte 0xff, which is not valid UTF-8, gets the general label even though it ends in
  // .rules.md.
  for (const Case& c : {Case{"d/a.workflow.json", "Workflow"}, Case{"d/a.prompt.json", "Prompt"},
                        Case{"d/n.notebook.md", "Notebook"}, Case{"d/e.env.json", "Environment variables"},
                        Case{"d/x.rules.md", "Rule"}, Case{"d/x.md", "Drav Drive"},
                        Case{"d/x.rules.md/", "Drav Drive"}, Case{"d/\xff.rules.md", "Drav Drive"}})
    EXPECT_EQ(drive_embed_label(c.path), c.label) << c.path;
  EXPECT_EQ(plan_block_hint(kind_of(PlanKind::Paragraph)), "Type text or Markdown, or '/' to insert content");
  EXPECT_EQ(plan_block_hint(PlanBlockKind::heading(2)), "Heading 2");
  EXPECT_EQ(plan_block_hint(PlanBlockKind::numbered(3)), "List");
  EXPECT_EQ(plan_block_hint(PlanBlockKind::todo(false)), "To-do");
  EXPECT_EQ(plan_block_hint(kind_of(PlanKind::Command)), "Command");
  EXPECT_EQ(plan_block_hint(kind_of(PlanKind::Quote)), "");
}

}  // namespace

#include "agent/ui/plan_editor/plan_editor.h"
#include "drav/ui/fonts.h"

namespace {

TEST(PlanBlockStyle, NamedFontFamilies) {
  using drav::ui::FontFamily;
  const auto defs = drav::ui::build_font_definitions(drav::ui::default_symbol_font_paths(),
                                                     drav::ui::default_interface_font_paths());
  // The fallback differs from the expected family here and in the next two checks, so a failed
  // lookup cannot pass as a hit.
  EXPECT_EQ(named_font_family(defs, "bold", FontFamily::Proportional), FontFamily::Bold);
  EXPECT_EQ(named_font_family(defs, "medium", FontFamily::Bold), FontFamily::Medium);
  EXPECT_EQ(named_font_family(defs, "bold italic", FontFamily::Bold), FontFamily::BoldItalic);
  EXPECT_EQ(named_font_family(defs, "no such", FontFamily::Monospace), FontFamily::Monospace);
  // These definitions lack the named family, so even "bold" yields the fallback.
  EXPECT_EQ(named_font_family(drav::ui::default_font_definitions(), "bold", FontFamily::Proportional),
            FontFamily::Proportional);
}

}  // namespace
