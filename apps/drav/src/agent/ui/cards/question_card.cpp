/*
 * Draws one question from the agent: open with option rows and a free-text row, answered with a
 * chip, or abandoned with a note. draw_questions_card works out a candidate answer from the typed
 * text and the selection, gives it to the header for "Next", and then lets the rows change both,
 * so a new choice reaches "Next" in the following frame. A finished answer leaves through
 * out.answer, the selection goes back in the returned state, and the typed text is edited in
 * place. The split of an option and the shortened labels are kept between frames.
 */
#include "agent/ui/cards/question_card.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "agent/convo/chat_item.h"
#include "agent/state/transcript_requests.h"
#include "agent/ui/cards/card_parts.h"
#include "agent/ui/cards/card_rules.h"
#include "agent/ui/cards/decision_cards.h"
#include "agent/ui/helpers/card_chrome.h"
#include "agent/ui/helpers/text_fit.h"
#include "drav/core/unicode.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/widgets.h"

namespace drav::agent {

namespace cp = card_parts;

namespace {

// Left inset of everything below the header; the widths there have it subtracted so that the
// content still ends inside the card.
constexpr float kIndent = 17.0f;

// The return-key glyph of "Next", its cap spanning 20 to 8 points inside the button's right.
void paint_return_glyph(ui::Painter& p, float right, float cy, ui::Rgba c) {
  const ui::Rect cap{{right - 20.0f, cy - 6.0f}, {right - 8.0f, cy + 6.0f}};
  p.rect(cap, 3.0f, ui::kNoFill, ui::Stroke{1.1f, c});
  const ui::Vec2 m = cap.center();
  const ui::Stroke s{1.2f, c};
  // The shaft comes down from the upper right and runs left; the two head strokes below start at
  // its left end and go 2.2 points across and 2.2 up or down.
  const std::array<ui::Vec2, 3> arrow{ui::Vec2{m.x + 2.5f, m.y - 3.0f}, ui::Vec2{m.x + 2.5f, m.y + 1.5f},
                                      ui::Vec2{m.x - 3.0f, m.y + 1.5f}};
  p.polyline(arrow, false, s);
  p.line({m.x - 3.0f, m.y + 1.5f}, {m.x - 0.8f, m.y - 0.7f}, s);
  p.line({m.x - 3.0f, m.y + 1.5f}, {m.x - 0.8f, m.y + 3.7f}, s);
}

// The header row; returns an answer when "Next" or "Skip all" was clicked.
std::optional<std::string> draw_question_header(std::uint32_t card_id, bool open, bool answered,
                                                std::optional<std::string_view> time_limit,
                                                std::optional<std::string_view> candidate, float width) {
  const ui::Rect row = cp::take_rect(width, 42.0f);
  cp::rounded_rect(row, 8.0f, 0.0f, ui::themed(ui::rgb(233, 234, 237), ui::rgb(30, 30, 30)));
  auto p = ui::window_painter();
  const float cy = row.center().y;
  p.rect({{row.min.x + 19.0f - 4.5f, cy - 4.5f}, {row.min.x + 19.0f + 4.5f, cy + 4.5f}}, 1.5f,
         open ? cp::success() : cp::muted(), ui::Stroke{});
  const ui::FontId title_font = ui::proportional_font(13.0f);
  const std::string_view title = answered ? "You answered" : open ? "Agent questions" : "Question left unanswered";
  cp::text_left(p, row.min.x + 40.0f, cy, title, title_font, cp::strong());
  // A closed question shows its title alone: no button is set up, so no answer can come from this
  // row.
  if (!open) return std::nullopt;

  std::optional<std::string> answer;
  const ui::FontId bold = ui::bold_font(12.0f);
  // The 34 points are 8 before the word, 6 between the word and the key cap, and the 20 that the
  // cap's left edge lies from the button's right.
  const float next_w = ui::text_width("Next", bold) + 34.0f;
  const ui::Rect next{{row.max.x - 16.0f - next_w, cy - 11.0f}, {row.max.x - 16.0f, cy + 11.0f}};
  const cp::Sense ns = cp::sense(cp::sub_id(card_id, "next"), next, false);
  // Without a candidate a click is dropped, so the hand cursor is held back and the fill is faded.
  if (ns.hovered && candidate) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  p.rect(next, 5.0f, candidate ? cp::success() : cp::success().faded(0.4f), ui::Stroke{});
  cp::text_left(p, next.min.x + 8.0f, cy, "Next", bold, cp::ink_on_accent());
  paint_return_glyph(p, next.max.x, cy, cp::ink_on_accent());
  // The candidate is a view, and the rows drawn later in this frame may clear the typed text, so
  // the answer takes its own copy.
  if (ns.clicked && candidate) answer = std::string(*candidate);

  const float skip_w = ui::text_width("Skip all", bold) + 12.0f;
  // The row is laid out from right to left: this button hangs 14 points off "Next", and the time
  // pill 10 points off this one.
  const ui::Rect skip{{next.min.x - 14.0f - skip_w, next.min.y}, {next.min.x - 14.0f, next.max.y}};
  const cp::Sense ss = cp::sense(cp::sub_id(card_id, "skip"), skip);
  if (ss.hovered) p.rect(skip, 5.0f, ui::themed(ui::rgb(221, 223, 227), ui::rgb(42, 42, 42)), ui::Stroke{});
  cp::text_left(p, skip.min.x + 6.0f, cy, "Skip all", bold, cp::strong());
  if (ss.clicked) answer = std::string(kSkipAllAnswer);

  if (time_limit) {
    const ui::FontId small = ui::proportional_font(11.0f);
    char buf[96];
    // A string_view need not end in a null byte, so the length is passed as the precision. Capped
    // at 40 bytes, the text takes at most 59 with the words around it and fits the buffer.
    const int n = std::snprintf(buf, sizeof buf, "\xE2\x8F\xB1  %.*s min to answer", int(std::min<std::size_t>(time_limit->size(), 40)),
                                time_limit->data());
    // snprintf returns a negative number on failure and the untruncated length on overflow; the
    // clamp keeps the view inside the buffer in both cases.
    const std::string_view text(buf, std::size_t(std::clamp(n, 0, int(sizeof buf) - 1)));
    const float w = ui::text_width(text, small) + 18.0f;
    const ui::Rect pill{{skip.min.x - 10.0f - w, skip.min.y}, {skip.min.x - 10.0f, skip.max.y}};
    const float title_end = row.min.x + 40.0f + ui::text_width(title, title_font);
    // In a narrow card the pill is left out rather than drawn within 10 points of the title.
    if (pill.min.x >= title_end + 10.0f) {
      p.rect(pill, 7.0f, ui::themed(ui::rgb(228, 229, 232), ui::rgb(42, 42, 42)), ui::Stroke{1.0f, cp::outline()});
      cp::text_left(p, pill.min.x + 9.0f, cy, text, small, cp::muted());
    }
  }
  return answer;
}

void draw_answer_chip(std::string_view answer, float avail) {
  const ui::FontId font = ui::proportional_font(12.5f);
  // The chip adds 34 points to its text, so reserving 40 leaves 6 to spare: with 300 available,
  // the text gets 260 and the chip is at most 294 wide. The floor of 60 keeps a very narrow card
  // from cutting the answer to nothing.
  const float max_text = std::max(avail - 40.0f, 60.0f);
  const std::string_view shown = remembered_cut(CutKind::Middle, answer, font, max_text);
  const ui::Rect chip = cp::take_rect(ui::text_width(shown, font) + 34.0f, 28.0f);
  auto p = ui::window_painter();
  p.rect(chip, 8.0f, ui::themed(ui::rgb(228, 232, 255), ui::rgb(7, 12, 44)),
         ui::Stroke{1.0f, ui::themed(ui::premultiplied(1, 19, 126, 128), ui::premultiplied(65, 74, 128, 128))});
  const float cy = chip.center().y;
  cp::check_mark(p, {chip.min.x + 16.0f, cy}, cp::link());
  cp::text_left(p, chip.min.x + 26.0f, cy, shown, font, cp::link());
}

// An option's split, worked out again only when its text changes.
struct RememberedSplit {
  std::string source;
  MarkerSplit split;
};
// The split is stored under the row's id, and the source is compared by content, so a row that now
// carries another option gets a fresh one. The result refers to the stored entry and is not a
// copy.
const MarkerSplit& remembered_split(std::uint32_t row_id, const std::string& option) {
  RememberedSplit* held = ui::temp_get<RememberedSplit>(row_id);
  if (!held || held->source != option) held = &ui::temp_set(row_id, RememberedSplit{option, split_recommended_marker(option)});
  return held->split;
}

}  // namespace

void draw_option_number(ui::Painter& p, std::size_t number, ui::Vec2 c) {
  p.rect({{c.x - 9.0f, c.y - 9.0f}, {c.x + 9.0f, c.y + 9.0f}}, 3.0f, ui::kNoFill,
         ui::Stroke{1.0f, ui::themed(ui::rgb(180, 182, 187), ui::rgb(85, 85, 85))});
  // A 64-bit number has at most 20 digits, which leaves room for the closing null byte.
  char digits[24];
  const int n = std::snprintf(digits, sizeof digits, "%zu", number);
  p.text(c, std::string_view(digits, std::size_t(std::max(n, 0))), ui::proportional_font(12.0f), cp::strong());
}

void draw_question_text(std::string_view question, std::optional<std::string_view> time_limit, bool open) {
  const float width = std::clamp(ImGui::GetContentRegionAvail().x - kIndent, 80.0f, 980.0f);
  // Tightens the vertical gap alone; the horizontal spacing is passed through as it was.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6.0f));
  ImGui::BeginGroup();
  cp::spaced_wrapped_label(question, ui::proportional_font(13.0f), cp::strong(), width, 19.5f);
  if (time_limit && open)
    cp::wrapped_label("If nobody answers in time, the work continues without it.", ui::proportional_font(11.5f),
                      cp::muted(), width);
  ImGui::EndGroup();
  ImGui::PopStyleVar();
}

// The selection and the typed text exclude each other: clicking an option clears the text, and
// typing drops the selection. `answer` is written on a double click or on Enter in the last row
// and is otherwise left as the caller set it.
void draw_plan_question_card(std::span<const std::string> options, std::uint32_t card_id,
                             std::optional<std::size_t>& selected, std::string& typed,
                             std::optional<std::string>& answer) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0.0f, 5.0f));
  ImGui::BeginGroup();
  const float row_w = std::max(ImGui::GetContentRegionAvail().x - kIndent, 80.0f);
  const ui::FontId label_font = ui::proportional_font(13.0f);
  const ui::FontId pill_font = ui::proportional_font(11.5f);
  for (std::size_t i = 0; i < options.size(); ++i) {
    const ui::Rect row = cp::take_rect(row_w, 29.0f);
    const cp::Sense s = cp::sense(cp::sub_id(card_id, "opt", i), row);
    const float t = ui::animate_bool(cp::sub_id(card_id, "opt_wash", i), s.hovered, 0.12f);
    if (s.clicked) {
      selected = i;
      typed.clear();
    }
    // The option goes out in full, with any recommendation marker, not as the shortened label
    // shown in the row.
    if (s.double_clicked) answer = options[i];
    // Rows scrolled out of view have already claimed their space and handled their clicks, so
    // skipping the painting changes neither the layout nor the input.
    if (!ImGui::IsRectVisible(ImVec2(row.min.x, row.min.y), ImVec2(row.max.x, row.max.y))) continue;
    auto p = ui::window_painter();
    if (selected == i) p.rect(row, 4.0f, cp::selected_fill(), ui::Stroke{1.0f, cp::link()});
    else p.rect(row, 4.0f, t > 0 ? cp::hover_wash().faded(t) : ui::kNoFill, ui::Stroke{1.0f, cp::outline()});
    const float cy = row.center().y;
    draw_option_number(p, i + 1, {row.min.x + 23.0f, cy});
    const MarkerSplit& split = remembered_split(cp::sub_id(card_id, "opt", i), options[i]);
    float pill_space = 0;
    if (split.recommended) {
      const float word = ui::text_width("Recommended", pill_font);
      const ui::Rect pill{{row.max.x - 16.0f - word - 10.0f, cy - 10.0f}, {row.max.x - 16.0f, cy + 10.0f}};
      p.rect(pill, 4.0f, ui::themed(ui::rgb(233, 234, 237), ui::rgb(30, 30, 30)), ui::Stroke{});
      cp::text_left(p, pill.min.x + 5.0f, cy, "Recommended", pill_font, cp::muted());
      // The pill is the word plus 10 points and ends 16 from the row's right edge, so it takes 26
      // more than the word.
      pill_space = word + 26.0f;
    }
    // With a row of 500 and a word of 70, the pill takes 96 and the label gets 500 - 43 - 96 - 12
    // = 349 points.
    const float room = std::max(row_w - 43.0f - pill_space - 12.0f, 40.0f);
    const std::string_view shown = remembered_cut(CutKind::Middle, split.label, label_font, room);
    cp::text_left(p, row.min.x + 43.0f, cy, shown, label_font, cp::strong());
  }

  // "Other…": a free-text answer.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ui::Rect row{{at.x, at.y}, {at.x + row_w, at.y + 29.0f}};
  const std::uint32_t field_id = cp::sub_id(card_id, "other");
  // The highlight lies under the field, so focus must be known before the field is drawn. The
  // input's id is worked out ahead from the label that text_field gets below and must match the
  // one it builds inside.
  ImGui::PushID(int(field_id));
  ImGui::PushID("other");
  const ImGuiID input_id = ImGui::GetID("##field");
  ImGui::PopID();
  const bool focused = ImGui::GetActiveID() == input_id;
  {
    auto p = ui::window_painter();
    if (focused || !typed.empty()) p.rect(row, 4.0f, cp::selected_fill(), ui::Stroke{1.0f, cp::link()});
    else p.rect(row, 4.0f, ui::kNoFill, ui::Stroke{1.0f, cp::outline()});
    draw_option_number(p, options.size() + 1, {row.min.x + 23.0f, row.center().y});
  }
  ImGui::SetCursorScreenPos(ImVec2(row.min.x + 43.0f, row.min.y + 4.0f));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, 0);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0);
  ImGui::PushStyleColor(ImGuiCol_Text, cp::strong().packed());
  // Padding of 4 above and below a 13-point font gives a field 21 high, which sits centred in the
  // 29-point row with 4 points on either side.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0.0f, (21.0f - 13.0f) * 0.5f));
  ui::TextFieldResult field;
  {
    ui::FontScope font(label_font);
    field = ui::text_field("other", typed, other_row_hint(options), false, row_w - 43.0f - 12.0f);
  }
  // This asks about the last item, so it has to come before any other item is submitted.
  const bool deactivated = ImGui::IsItemDeactivated();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(4);
  ImGui::PopID();
  // The field covered part of the row; going back and claiming the whole row makes the layout
  // continue below the row's edge.
  ImGui::SetCursorScreenPos(ImVec2(row.min.x, row.min.y));
  cp::take_rect(row_w, 29.0f);
  if (field.changed && !typed.empty()) selected.reset();
  const bool enter = ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
  // Losing focus also happens on a click elsewhere, so Enter must be pressed in the same frame.
  // Text of nothing but blanks gives no answer.
  if ((deactivated || field.submitted) && enter) {
    if (std::string_view t = core::trim(typed); !t.empty()) answer = std::string(t);
  }
  ImGui::EndGroup();
  ImGui::PopStyleVar();
}

QuestionCardState draw_questions_card(const QuestionCardInput& in, TranscriptRequests& out) {
  QuestionCardState state{in.selected};
  // With no item nothing is drawn, and the caller gets its selection back unchanged.
  if (!in.item) return state;
  const chat::Question& q = *in.item;
  const bool open = !q.answer && !q.abandoned;
  const std::uint32_t card_id = cp::item_id("ask_card", in.salt, in.index);
  const float width = card_width(in.width);
  // Without the transcript's copy, the typed text lives in the toolkit's memory for this item.
  std::string& typed =
      in.typed ? *in.typed : ui::temp_get_or_insert<std::string>(cp::item_id("question_typed", in.salt, in.index), {});
  const std::optional<std::string_view> candidate =
      open ? candidate_answer_view(typed, state.selected, q.options) : std::nullopt;

  ImGui::BeginGroup();
  if (auto a = draw_question_header(card_id, open, q.answer.has_value(), in.time_limit, candidate, width))
    out.answer = std::move(a);
  cp::space(14.0f);
  cp::indent_next(kIndent);
  draw_question_text(in.question, in.time_limit, open);
  cp::space(10.0f);
  cp::indent_next(kIndent);
  if (open) {
    // A local result keeps an answer from the header in place when the rows give none; if both
    // give one, the rows' answer wins.
    std::optional<std::string> answer;
    ImGui::BeginGroup();
    draw_plan_question_card(q.options, card_id, state.selected, typed, answer);
    ImGui::EndGroup();
    if (answer) out.answer = std::move(answer);
  } else if (q.answer) {
    draw_answer_chip(*q.answer, width - kIndent);
  } else {
    // A question that is neither open nor answered must have been abandoned, so the optional holds
    // a value here.
    cp::wrapped_label(*q.abandoned, ui::proportional_font(11.5f), cp::muted(), width - kIndent);
  }
  cp::space(14.0f);
  ImGui::EndGroup();
  return state;
}

}  // namespace drav::agent
