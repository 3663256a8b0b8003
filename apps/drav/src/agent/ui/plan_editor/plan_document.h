#pragma once
// A plan as a column of blocks and its Markdown form: a small line reader of our own (inline
// marks stay in a block's text) and the writer whose output reads back into the same blocks.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace drav::agent {

enum class PlanKind : std::uint8_t {
  Heading, Paragraph, Bulleted, Numbered, ToDo, Quote, Code, Command, DriveEmbed, Divider, Table
};

// A kind with its payload; fields that do not belong to the kind stay at their defaults, so
// two kinds compare equal exactly when kind and payload do.
struct PlanBlockKind {
  PlanKind tag = PlanKind::Paragraph;
  std::uint8_t level = 0;    // Heading, 1 to 6
  std::uint32_t number = 0;  // Numbered
  bool checked = false;      // ToDo
  std::string language;      // Code
  std::string path;          // DriveEmbed
  bool operator==(const PlanBlockKind&) const = default;

  static PlanBlockKind of(PlanKind k) {
    PlanBlockKind r;
    r.tag = k;
    return r;
  }
  static PlanBlockKind heading(std::uint8_t level) {
    PlanBlockKind r = of(PlanKind::Heading);
    r.level = level;
    return r;
  }
  static PlanBlockKind numbered(std::uint32_t n) {
    PlanBlockKind r = of(PlanKind::Numbered);
    r.number = n;
    return r;
  }
  static PlanBlockKind todo(bool checked) {
    PlanBlockKind r = of(PlanKind::ToDo);
    r.checked = checked;
    return r;
  }
  static PlanBlockKind code(std::string language) {
    PlanBlockKind r = of(PlanKind::Code);
    r.language = std::move(language);
    return r;
  }
  static PlanBlockKind embed(std::string path) {
    PlanBlockKind r = of(PlanKind::DriveEmbed);
    r.path = std::move(path);
    return r;
  }
};

struct PlanBlock {
  std::string text;
  PlanBlockKind kind;
  std::uint64_t id = 0;
  std::uint8_t indent = 0;
  bool operator==(const PlanBlock&) const = default;
};

bool is_list_kind(PlanKind k);
bool is_text_bearing(PlanKind k);
bool is_verbatim(PlanKind k);

std::vector<PlanBlock> parse_plan_markdown(std::string_view text);
std::string plan_markdown(const std::vector<PlanBlock>& blocks);
std::vector<std::optional<std::uint32_t>> number_plan_lists(const std::vector<PlanBlock>& blocks);
// The same into a vector the caller keeps, so a frame's numbering allocates nothing.
void number_plan_lists(const std::vector<PlanBlock>& blocks, std::vector<std::optional<std::uint32_t>>& out);
std::string escape_plan_line(std::string_view line);

struct PlanHeading {
  std::uint8_t level = 0;
  std::string_view text;
};
std::optional<PlanHeading> parse_plan_heading(std::string_view line);

struct PlanListMarker {
  PlanBlockKind kind;
  std::string_view text;
};
std::optional<PlanListMarker> parse_plan_list_marker(std::string_view line);

bool is_plan_divider(std::string_view line);

struct DriveEmbedLine {
  std::string_view title;
  std::string_view path;
};
std::optional<DriveEmbedLine> parse_drive_embed(std::string_view line);

struct CodeFence {
  char ch = '`';
  std::size_t length = 0;
};
std::optional<CodeFence> code_fence_of(std::string_view line);

struct PlanLineText {
  std::string_view text;
  bool hard_break = false;
};
PlanLineText plan_line_text(std::string_view line);

// The fence a code text needs: one longer than any run of the fence character opening one of
// its lines, never shorter than three.
std::size_t code_fence_length(std::string_view text, char fence = '`');

}  // namespace drav::agent
