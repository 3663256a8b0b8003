/*
 * Maps a plan block to the values it is drawn with: font, size, colours, spacing, hint text and
 * embed label. Everything is computed afresh from the arguments and the current theme, and nothing
 * is cached here. plan_block_style starts from defaults and lets the block's kind override them,
 * taking its text colours from plan_colors. The spacing functions rely on the list and verbatim
 * groupings that belong to the block kinds.
 */
#include "agent/ui/plan_editor/plan_block_style.h"

#include <algorithm>

#include "agent/drive/drive_objects.h"
#include "drav/core/utf8.h"

namespace drav::agent {

PlanColors plan_colors() {
  // Read on each call, so a PlanColors held across a theme change still carries the old theme's
  // colours.
  const bool light = ui::is_light_theme();
  auto pick = [&](ui::Rgba l, ui::Rgba d) { return light ? l : d; };
  PlanColors c;
  c.text = pick(ui::rgb(23, 24, 27), ui::rgb(230, 230, 230));
  c.muted = pick(ui::rgb(95, 97, 103), ui::rgb(155, 155, 155));
  c.accent = pick(ui::rgb(10, 111, 154), ui::rgb(31, 167, 216));
  c.rule = pick(ui::rgb(216, 217, 220), ui::rgb(30, 30, 30));
  c.code_frame = pick(ui::rgb(228, 229, 232), ui::rgb(42, 42, 42));
  c.embed_idle = pick(ui::rgb(228, 229, 232), ui::rgb(42, 42, 42));
  c.embed_hover = pick(ui::rgb(237, 237, 239), ui::rgb(42, 42, 42));
  c.embed_outline = pick(ui::rgb(213, 214, 218), ui::rgb(42, 42, 42));
  c.code_span = pick(ui::rgb(15, 110, 42), ui::rgb(180, 250, 114));
  c.code_span_bg = pick(ui::rgb(230, 232, 236), ui::rgb(42, 42, 42));
  c.link = pick(ui::rgb(11, 107, 203), ui::rgb(78, 161, 243));
  c.plus_wash = pick(ui::rgb(237, 237, 239), ui::rgb(42, 42, 42));
  c.tip_label = pick(ui::rgb(245, 245, 246), ui::rgb(5, 5, 5));
  return c;
}

float heading_size(std::uint8_t level) {
  switch (level) {
    case 1: return 30;
    case 2: return 23;
    case 3: return 19;
    case 4: return 16;
    case 5: return 14;
    default: return 13;
  }
}

PlanBlockStyle plan_block_style(const PlanBlockKind& kind, const PlanFamilies& families) {
  const PlanColors c = plan_colors();
  PlanBlockStyle s;
  s.bold_family = families.bold;
  s.color = c.text;
  switch (kind.tag) {
    case PlanKind::Heading:
      s.family = families.medium;
      s.size = heading_size(kind.level);
      s.factor = 1.47f;
      break;
    case PlanKind::Code:
    case PlanKind::Command:
    case PlanKind::Table:
      s.family = ui::FontFamily::Monospace;
      s.size = 12.5f;
      s.factor = 1.5f;
      s.plain = true;
      break;
    case PlanKind::Quote: s.color = c.muted; break;
    case PlanKind::ToDo:
      if (kind.checked) s.color = c.muted;
      break;
    default: break;
  }
  return s;
}

float plan_block_gap(const PlanBlock* previous, const PlanBlock& b) {
  if (!previous) return 0;
  const PlanKind k = b.kind.tag, p = previous->kind.tag;
  // The first matching test wins, so their order is part of the result. A heading keeps its own
  // gap even after another heading, while any other block directly below a heading gets none.
  if (k == PlanKind::Heading) return b.kind.level == 1 ? 12.0f : 8.5f;
  if (p == PlanKind::Heading) return 0;
  if (is_list_kind(p) && is_list_kind(k)) return 8;
  // Stands before the verbatim tests, so a list item after a code block gets 3.5 and not 8.
  if (!is_list_kind(p) && is_list_kind(k)) return 3.5f;
  if (is_verbatim(p)) return 8;
  if (is_verbatim(k)) return 8;
  return 4;
}

float plan_text_column_offset(const PlanBlock& b) {
  // A to-do at indent 2 starts at 40 + 27 + 24 = 91, a paragraph at the same indent at 67.
  return b.indent * 20.0f + 27.0f + (is_list_kind(b.kind.tag) ? 24.0f : 0.0f);
}

std::string_view plan_block_hint(const PlanBlockKind& kind) {
  static constexpr std::string_view kHeadings[] = {"Heading 1", "Heading 2", "Heading 3",
                                                   "Heading 4", "Heading 5", "Heading 6"};
  switch (kind.tag) {
    case PlanKind::Paragraph: return "Type text or Markdown, or '/' to insert content";
    // The clamp keeps the index inside the table: level 0 reads as 1 and level 9 as 6.
    case PlanKind::Heading: return kHeadings[std::clamp<int>(kind.level, 1, 6) - 1];
    case PlanKind::Bulleted:
    case PlanKind::Numbered: return "List";
    case PlanKind::ToDo: return "To-do";
    case PlanKind::Code: return "Code";
    case PlanKind::Command: return "Command";
    default: return {};
  }
}

std::string_view drive_embed_label(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // A path without a slash was taken whole as the name. Bytes that are not UTF-8 get the general
  // label here, before the name reaches drive_kind_of_name.
  if (!core::is_valid_utf8(name)) return "Drav Drive";
  switch (drive_kind_of_name(name)) {
    case DriveKind::Workflow: return "Workflow";
    case DriveKind::Prompt: return "Prompt";
    case DriveKind::Notebook: return "Notebook";
    case DriveKind::EnvSet: return "Environment variables";
    case DriveKind::Rules: return "Rule";
    default: return "Drav Drive";
  }
}

}  // namespace drav::agent
