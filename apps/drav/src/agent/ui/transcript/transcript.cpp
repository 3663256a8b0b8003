// The renderer: column, visible range, per-block fade and height measuring, and the dispatch
// of each block to the card of its first item; the small rows live here too.
#include "agent/ui/transcript/transcript.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "agent/agent_session.h"
#include "agent/context/classify.h"
#include "agent/ui/cards/decision_cards.h"
#include "agent/ui/helpers/card_chrome.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/tooltips.h"
#include "agent/ui/helpers/ui_memory.h"
#include "agent/ui/markdown_view/markdown_view.h"
#include "agent/ui/transcript/card_frame.h"
#include "agent/ui/transcript/transcript_rules.h"
#include "agent/ui/helpers/transcript_widgets.h"
#include "drav/core/image_decode.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "drav/shell/login_env.h"
#include "drav/ui/color.h"
#include "drav/ui/repaint.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/widgets.h"
#include "agent/ui/helpers/palette.h"

namespace drav::agent {

namespace {

// The display text of the folder that holds a file card's file, worked out once per path.
std::string_view shown_folder(std::uint32_t id, std::string_view path) {
  return memo_text(id, hash_text(path), [&] { return shell::display_path(folder_of_file(path)); });
}


// draw_transcript sets the vertical item spacing to 0, so inside it a gap is exactly h high.
void space(float h) { ImGui::Dummy(ImVec2(0, h)); }

// Measured from the cursor, so an Indent or SameLine before the call makes the result smaller.
float avail() { return ImGui::GetContentRegionAvail().x; }

// A one-line text at the cursor's left, centred on the row's middle.
void paint_left_text(ui::Painter& p, float x, float mid_y, std::string_view text, ui::FontId font, ui::Rgba colour) {
  // The painter centres text on the given point, so half the width is added to make x the left
  // edge: x 100 and a 40 px text give a centre of 120.
  const float w = ui::text_width(text, font);
  p.text({x + w / 2, mid_y}, text, font, colour);
}

// A wrapped text at the cursor in the font and colour.
void wrapped_text(std::string_view text, ui::FontId font, ui::Rgba colour, float wrap_right) {
  ui::FontScope f(font);
  ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
  // The wrap position is wanted relative to the window's content, while wrap_right is a screen
  // coordinate. With the window at 200 and no scrolling, 900 becomes 700.
  ImGui::PushTextWrapPos(wrap_right - ImGui::GetWindowPos().x + ImGui::GetScrollX());
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

void draw_skill_row(const chat::Tool& t) {
  const ui::FontId font = ui::proportional_font(12.0f);
  const float width = avail();
  // The pill starts 16 px in and adds 34 px to its text, so 72 leaves 22 px free at the right. A
  // row of 400 gives 328 px of text and a pill ending at 378.
  const float room = std::max(width - 72.0f, 60.0f);
  // The room's bytes go into the key beside the skill text, so a resize cuts the label afresh
  // instead of reusing one made for another width.
  const std::string_view label = memo_text(ImGui::GetID("skill_label"), hash_text(t.detail, hash_bytes(&room, sizeof room)),
                                           [&] { return truncate_to_width("Using skill: " + flatten_to_one_line(t.detail), font, room); });
  space(4);
  ImGui::Dummy(ImVec2(width, 24.0f));
  const ui::Rect row = ui::last_item_rect();
  const float label_w = ui::text_width(label, font);
  const ui::Rect pill{{row.min.x + 16, row.min.y}, {row.min.x + 16 + label_w + 34, row.max.y}};
  auto p = faded_painter();
  const bool light = ui::is_light_theme();
  // The pill goes down first, because the sparkle and the label are painted on top of it.
  p.rect(pill, 12, light ? ui::rgb(228, 232, 255) : ui::rgb(7, 12, 44),
         ui::Stroke{1.0f, light ? ui::premultiplied(1, 13, 88, 89) : ui::premultiplied(45, 51, 89, 89)});
  paint_sparkle(p, accent_colour(), pill.min.x + 13, row.center().y, 4.5f, 0);
  paint_left_text(p, pill.min.x + 24, row.center().y, label, font, accent_colour());
  space(4);
}

// The text is cut to one line, so the row stays 16 px high however long the notice is. The 20 px
// taken off its room are those the check mark stands in.
void draw_success_notice(std::string_view text) {
  CardFrame frame(ImGui::GetID("notice_frame"), card_frame_style(FrameKind::Notice));
  const ui::FontId font = ui::proportional_font(11.5f);
  ImGui::Dummy(ImVec2(avail(), 16.0f));
  const ui::Rect row = ui::last_item_rect();
  auto p = faded_painter();
  paint_check_mark(p, success_colour(), {row.min.x + 7, row.center().y});
  paint_left_text(p, row.min.x + 20, row.center().y, remembered_cut(CutKind::FlatEnd, text, font, row.width() - 20), font,
                  ui::strong_text_color());
}

// This one wraps instead of being cut, so it grows with its text. The indent applies to the
// wrapped lines as well, and has to be undone before returning because it would shift whatever is
// drawn next.
void draw_plain_notice(std::string_view text, ui::Rgba colour) {
  ImGui::Indent(16.0f);
  wrapped_text(text, ui::proportional_font(11.0f), colour, ImGui::GetCurrentWindow()->WorkRect.Max.x);
  ImGui::Unindent(16.0f);
}

// Lays out up to four pieces on one line: marker, heading, dash and detail. With an empty heading
// the dash goes too, and the detail follows the marker directly.
void draw_heading_notice(std::string_view heading, std::string_view detail) {
  const ui::FontId font = ui::proportional_font(11.0f);
  ImGui::Dummy(ImVec2(avail(), 17.0f));
  const ui::Rect row = ui::last_item_rect();
  auto p = faded_painter();
  float x = row.min.x + 16;
  const float mid = row.center().y;
  // Moves the shared x past the piece it has drawn, plus 5 px, so the order of the calls is the
  // order on screen.
  auto put = [&](std::string_view s, ui::Rgba c) {
    paint_left_text(p, x, mid, s, font, c);
    x += ui::text_width(s, font) + 5;
  };
  put("▸", accent_colour());
  if (!heading.empty()) {
    put(heading, ui::strong_text_color());
    put("—", ui::muted_text_color());
  }
  // x now stands after the pieces already drawn, so the detail is cut to what is left of the row,
  // with a floor of 24 px.
  if (!detail.empty()) put(remembered_cut(CutKind::FlatEnd, detail, font, std::max(row.max.x - x, 24.0f)), ui::muted_text_color());
}

// A two-line row when closed; opened, the second line gives way to the full label. The open flag
// lives in the UI's temporary memory under an id made from session and item index, and starts out
// closed.
void draw_worker_note(const chat::WorkerNote& w, std::uint64_t salt, std::size_t index, float width) {
  const std::uint32_t id = transcript_id("worker_note_open", salt, index);
  bool& open = ui::temp_get_or_insert(id, false);
  const ui::Rgba colour = worker_kind_colour(static_cast<std::uint8_t>(w.kind));
  space(4);
  ImGui::PushID(static_cast<int>(id));
  // The click is applied before the arrow and the lower part are drawn, so both show the new state
  // in the same frame.
  if (ImGui::InvisibleButton("row", ImVec2(width, 22.0f))) open = !open;
  ImGui::PopID();
  const ui::Rect row = ui::last_item_rect();
  auto p = faded_painter();
  const float cy = row.center().y;
  p.circle({row.min.x + 26, cy}, 8, worker_avatar_colour(w.name), {});
  p.text({row.min.x + 26, cy}, worker_initial(w.name), ui::bold_font(10.0f),
         ui::themed(ui::rgb(247, 248, 250), ui::rgb(18, 18, 18)));
  const ui::FontId name_font = ui::bold_font(11.5f);
  // The name starts 40 px in and stops 24 px before the right edge, where the arrow sits: a 400 px
  // row leaves it 336.
  paint_left_text(p, row.min.x + 40, cy, remembered_cut(CutKind::FlatEnd, w.name, name_font,
                                                         std::max(row.max.x - 24 - (row.min.x + 40), 40.0f)),
                  name_font, ui::strong_text_color());
  paint_left_text(p, row.max.x - 12, cy, open ? "⌄" : "›", ui::proportional_font(11.0f), ui::muted_text_color());
  // Kind and detail both shape the label, so both are in the key.
  const std::string_view label = memo_text(sub_id(id, "label"), hash_text(w.detail, static_cast<std::uint32_t>(w.kind)),
                                           [&] { return worker_note_label(static_cast<std::uint8_t>(w.kind), w.detail); });
  if (!open) {
    // Closed, the label is cut to one line of fixed height; the cut text starts 48 px in and keeps
    // 8 px free at the right.
    ImGui::Dummy(ImVec2(width, 16.0f));
    const ui::Rect second = ui::last_item_rect();
    const ui::FontId font = ui::proportional_font(10.5f);
    paint_left_text(p, second.min.x + 48, second.center().y,
                    remembered_cut(CutKind::FlatEnd, label, font, std::max(width - 56, 40.0f)), font, colour);
  } else {
    draw_usage_detail_row(label, colour, width);
  }
  space(4);
}

// Folded, this is one line telling how long the summary is; opened, the summary text follows
// beneath it inside the same frame.
void draw_summary(const chat::Summary& sm, std::uint64_t salt, std::size_t index, float font_size) {
  CardFrame frame(transcript_id("summary_frame", salt, index), card_frame_style(FrameKind::Summary));
  const std::uint32_t id = transcript_id("agent_summary", salt, index);
  // Keyed by the text's hash, so the lines are counted again when the summary changes and not on
  // every frame.
  const std::string_view label = memo_text(sub_id(id, "label"), hash_text(sm.text), [&] {
    return "⋯  Context compacted — " + std::to_string(summary_line_count(sm.text)) +
           "-line summary of the earlier work in this turn";
  });
  bool& open = ui::temp_get_or_insert(id, false);
  const ui::FontId font = ui::proportional_font(11.0f);
  ImGui::PushID(static_cast<int>(id));
  if (ImGui::InvisibleButton("head", ImVec2(avail(), 18.0f))) open = !open;
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const ui::Rect row = ui::last_item_rect();
  auto p = faded_painter();
  // The chevron is given its end position at once, 1 for open and 0 for closed, without the
  // animation the tool cards use.
  paint_chevron(p, ui::muted_text_color(), {row.min.x + 5, row.center().y}, open ? 1.0f : 0.0f);
  paint_left_text(p, row.min.x + 14, row.center().y, remembered_cut(CutKind::End, label, font, row.width() - 14), font,
                  ui::themed(ui::rgb(51, 53, 59), ui::rgb(200, 200, 200)));
  if (open) wrapped_text(sm.text, ui::proportional_font(summary_body_size(font_size)), ui::muted_text_color(),
                         ImGui::GetCurrentWindow()->WorkRect.Max.x);
}

// What is kept between frames for one picture. The texture stays empty until a decode succeeds,
// and the size is that of the decoded picture, before scaling.
struct Thumbnail {
  std::optional<std::uint64_t> texture;
  float width = 0, height = 0;
  // The last frame in which this picture was reached. The start value equals neither frame 0 nor
  // the one before it, so a new entry gets its first try straight away.
  int tried_frame = -2;
};

// The image strip: each picture decoded once into a texture kept under its id; one that
// cannot be decoded is tried again when its block comes back into view.
void draw_image_strip(const chat::Images& im, std::uint64_t salt, std::size_t index, float max_width) {
  // Empty space as wide as the avatar column, so pictures line up with the message text. It also
  // gives the first SameLine below an item to follow.
  ImGui::Dummy(ImVec2(52, 0));
  const int frame = ImGui::GetFrameCount();
  for (std::size_t k = 0; k < im.thumbs.size(); ++k) {
    // Item index and picture number share one value, the number in the low 16 bits: picture 3 of
    // item 2 is 131075.
    Thumbnail& t = ui::temp_get_or_insert(transcript_id("convo_img", salt, (std::uint64_t(index) << 16) | k), Thumbnail{});
    // A failed picture drawn in consecutive frames is not decoded again. One that failed in frame
    // 100 is skipped in 101, which records 101; if the block next appears in frame 150, 101 is
    // neither 149 nor 150 and the decode runs again.
    if (!t.texture && t.tried_frame != frame - 1 && t.tried_frame != frame) {
      std::string bytes;
      if (decode_base64(core::trim(im.thumbs[k].data_b64), bytes)) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
        // Sizes of zero are turned away here, because the scale below divides by both width and
        // height.
        if (auto decoded = core::decode_image_capped({data, bytes.size()}); decoded && decoded->width > 0 && decoded->height > 0) {
          char name[64];
          std::snprintf(name, sizeof name, "convo_img/%llx/%zu/%zu", static_cast<unsigned long long>(salt), index, k);
          t.texture = load_thumbnail_texture(name, std::uint64_t(decoded->width), std::uint64_t(decoded->height),
                                             decoded->rgba);
          t.width = static_cast<float>(decoded->width);
          t.height = static_cast<float>(decoded->height);
        }
      }
    }
    // Without a texture the picture takes no room: the loop moves on before anything is laid out,
    // and the frame is noted for the retry test above.
    if (!t.texture) {
      t.tried_frame = frame;
      continue;
    }
    t.tried_frame = frame;
    // Fits the picture into 72 px of height and the given width without ever enlarging it. At 1440
    // by 720 and a limit of 500 the factors are 0.1, 0.35 and 1, which gives 144 by 72.
    const float scale = std::min({72.0f / t.height, max_width / t.width, 1.0f});
    ImGui::SameLine(0, 0);
    ImGui::Dummy(ImVec2(t.width * scale, t.height * scale));
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    // This goes straight to the draw list and not through faded_painter, so the block's opacity is
    // put into the white tint by hand.
    ImGui::GetWindowDrawList()->AddImageRounded(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(*t.texture)), a, b,
                                                ImVec2(0, 0), ImVec2(1, 1),
                                                ui::Rgba{255, 255, 255, 255}.faded(transcript_opacity()).packed(), 6.0f);
    ImGui::SameLine(0, 0);
    ImGui::Dummy(ImVec2(6, 0));
  }
}

// A copy of the session's measured heights, taken at the end of each drawn frame. It is kept apart
// from the height cache so that it survives when the cache is reset.
struct KnownHeights {
  std::vector<float> heights;
};

// Draws an approval that still waits for its answer. The item at index must be an approval, as the
// pointer from as<> is used unchecked; draw_item makes sure of it through the item's kind.
void draw_pending_approval(AgentSession& s, std::size_t index, std::uint64_t salt, TranscriptRequests& out) {
  const auto& item = *s.items[index].as<chat::Approval>();
  std::size_t count = 0;
  // Counts the approvals up to and including this one, decided or not, so the first in the
  // conversation is number 1.
  for (std::size_t i = 0; i <= index; ++i) count += s.items[i].as<chat::Approval>() != nullptr;
  CardFrame frame(transcript_id("approval_frame", salt, index), card_frame_style(FrameKind::Approval));
  const ui::Rect fill = frame.fill_rect();
  // The pulsing bar is inset 10 px at top and bottom, so a fill of 20 px or less would leave it no
  // height. A fill of 60 gives a bar of 40.
  if (fill.height() > 20) {
    auto p = faded_painter();
    const float f = approval_pulse_factor(current_input_time());
    p.rect({{fill.min.x + 17, fill.min.y + 10}, {fill.min.x + 20.5f, fill.max.y - 10}}, 2, success_colour().faded(f), {});
  }
  ApprovalCardInput in;
  in.item = &item;
  in.index = index;
  in.salt = salt;
  in.approval_count = count;
  in.kind = approval_kind_of(item.kind);
  // The preview and the phone marker belong to the one approval the session is holding; an
  // undecided card at another index is drawn without them.
  if (s.pending_approval && s.pending_approval->item == index) {
    in.preview = s.pending_approval->preview.get();
    // Only once the phone really has it: a mirror that was never delivered answers nothing.
    const auto& p = *s.pending_approval;
    if (p.mirror_id && p.delivered && p.delivered->load()) in.phone_marker = index;
  }
  in.width = frame.content_width();
  draw_approval_card(s, in, out);
  // The bar's strength depends on time, so a new frame is requested about 25 times a second even
  // when there is no input.
  ui::request_repaint_after(std::chrono::milliseconds(40));
}

// Draws a question, answered or not, and passes the selection between the card and the session:
// the cursor goes in before the card is drawn, and the card's result is written back afterwards.
void draw_question(AgentSession& s, std::size_t index, std::uint64_t salt, TranscriptRequests& out) {
  const auto& q = *s.items[index].as<chat::Question>();
  const PreparedQuestion prep = prepare_question(q.question);
  CardFrame frame(transcript_id("ask_card", salt, index), card_frame_style(FrameKind::Question));
  std::string& typed = ui::temp_get_or_insert(transcript_id("question_typed", index, salt), std::string());
  QuestionCardInput in;
  in.item = &q;
  in.index = index;
  in.salt = salt;
  in.question = prep.question;
  in.time_limit = prep.time_limit;
  // Only the question the turn waits on keeps a selection, in the session's cursor.
  in.waiting = s.question_item == index;
  const QuestionCursor& c = s.question_cursor;
  // The cursor counts when it is active, names this item and points at an existing option. With
  // three options, a stored option of 3 is ignored and nothing is selected.
  if (in.waiting && c.active && c.item == index && c.option < q.options.size()) in.selected = c.option;
  in.typed = &typed;
  in.width = frame.content_width();
  const QuestionCardState state = draw_questions_card(in, out);
  // The session has one cursor for all questions, so a card that is answered, abandoned or not
  // being waited on must not write to it. Without a selection the option is stored as 0 and the
  // first field, false, marks it as no choice.
  if (in.waiting && !q.answer && !q.abandoned) s.question_cursor = {state.selected.has_value(), index, state.selected.value_or(0)};
}

// The first item picks the card. Only the tool branch looks at end; the other kinds draw the item
// at start alone. Each branch adds its own gaps, and these count towards the height that
// draw_transcript measures.
void draw_item(AgentSession& s, std::size_t start, std::size_t end, TranscriptPass& pass, TranscriptRequests& out) {
  const ChatItem& item = s.items[start];
  const std::uint64_t salt = s.session_key;
  const float width = avail();
  const bool is_new = fade_baseline(s.session_key, s.created, start);
  // Tool calls are settled before the switch, which therefore has no case for them. A skill use
  // becomes a pill, and other calls go as a whole range to draw_tool_card.
  if (const auto* t = item.as<chat::Tool>()) {
    if (is_skill_use(*t)) {
      space(4);
      draw_skill_row(*t);
      space(4);
    } else {
      draw_tool_card(s, start, end, out);
    }
    return;
  }
  switch (item.kind()) {
    case kUser: {
      // Returning before the first gap leaves the cursor untouched, so a hidden message takes up
      // no height at all.
      if (is_hidden_follow_up(item.plain_text())) return;
      const ui::FontId font = agent_text_size();
      const float line_h = font.size * 1.205f;
      // A message counts as a plan request when the item right before it is a notice with exactly
      // the plan mode text. It is then shown with /plan in place of /drav.
      const bool plan = start > 0 && s.items[start - 1].is_notice() && s.items[start - 1].plain_text() == kPlanModeNotice;
      space(14);
      // The callback runs while the avatar column is being laid out, so the references it captures
      // are still good when it is called.
      draw_avatar_column(line_h, pass.account_name, [&] {
        draw_user_message_body(transcript_id("user_msg", salt, start), item.plain_text(), line_h, plan, out);
      });
      space(10);
      return;
    }
    case kImages: {
      space(2);
      // 74 is the 52 px avatar column plus 22 px kept free at the right. The limit holds for one
      // picture, not for the strip as a whole.
      draw_image_strip(*item.as<chat::Images>(), salt, start, std::max(width - 74.0f, 48.0f));
      space(6);
      return;
    }
    case kAssistant: draw_assistant_message(s, start, pass, out); return;
    case kTasks: {
      space(6);
      // Kept in a variable because its stroke colour is needed twice, by the frame and by the card
      // inside it.
      const CardFrameStyle style = card_frame_style(FrameKind::Tasks);
      CardFrame frame(transcript_id("tasks_frame", salt, start), style);
      draw_tasks_card(salt, start, item.as<chat::Tasks>()->items, is_new, style.stroke.color, frame.content_width());
      space(6);
      return;
    }
    case kShell: {
      const auto& sh = *item.as<chat::Shell>();
      space(6);
      {
        // The inner block ends the frame's lifetime before the gap below is added, so that gap
        // lies outside the card.
        CardFrame frame(transcript_id("shell_frame", salt, start), card_frame_style(FrameKind::Shell));
        ShellCardInput in;
        in.id = transcript_id("shell_card", salt, start);
        const std::string_view preview =
            memo_text(sub_id(in.id, "preview"), hash_text(sh.output), [&] { return shell_preview(sh.output); });
        in.salt = salt;
        in.index = start;
        in.command = sh.command;
        in.output = sh.output;
        in.preview = preview;
        // A preview of nothing but whitespace would unfold to an empty body, so such a card cannot
        // be folded open.
        in.foldable = !core::trim(preview).empty();
        in.new_item = is_new;
        in.exit = sh.exit;
        draw_shell_card(in, out);
      }
      space(4);
      return;
    }
    case kQuestion:
      space(6);
      draw_question(s, start, salt, out);
      space(4);
      return;
    case kApproval: {
      const auto& ap = *item.as<chat::Approval>();
      space(6);
      // An undecided approval gets the full card with its frame. Once decided it shrinks to a
      // chip, which has no frame and so takes the width of the whole row.
      if (!ap.decided) draw_pending_approval(s, start, salt, out);
      else draw_approval_outcome_chip(ap, width);
      space(4);
      return;
    }
    case kDiff: {
      const auto& d = *item.as<chat::Diff>();
      CardFrame frame(transcript_id("diff_frame", salt, start), card_frame_style(FrameKind::Tool));
      draw_diff_card(d.path, d.adds, d.dels, salt, is_new, d.lines, frame.content_width());
      return;
    }
    case kPdf: {
      const auto& pdf = *item.as<chat::Pdf>();
      CardFrame frame(transcript_id("pdf_card", salt, start), card_frame_style(FrameKind::File));
      const std::string_view note = memo_text(transcript_id("pdf_note", salt, start), hash_text(pdf.backend),
                                              [&] { return pdf_backend_note(pdf.backend); });
      FileCardInput in;
      in.index = start;
      in.salt = salt;
      in.title = file_name_of(pdf.path);
      in.note = note;
      in.folder = shown_folder(transcript_id("pdf_folder", salt, start), pdf.path);
      in.width = frame.content_width();
      draw_pdf_card(pdf, in, out);
      return;
    }
    case kAudio: {
      const auto& au = *item.as<chat::Audio>();
      CardFrame frame(transcript_id("audio_card", salt, start), card_frame_style(FrameKind::File));
      // The hashes are chained, each one seeding the next, so a change in voice, model,
      // characters, bytes or estimated seconds gives a new key. A field that audio_meta_line newly
      // reads has to join the chain, or the remembered line would go stale.
      std::uint32_t key = hash_text(au.voice, hash_text(au.model));
      key = hash_bytes(&au.chars, sizeof au.chars, hash_bytes(&au.bytes, sizeof au.bytes, key));
      key = hash_bytes(&au.seconds_est, sizeof au.seconds_est, key);
      const std::string_view meta =
          memo_text(transcript_id("audio_meta", salt, start), key, [&] { return audio_meta_line(au); });
      FileCardInput in;
      in.index = start;
      in.salt = salt;
      in.title = file_name_of(au.path);
      in.note = meta;
      in.folder = shown_folder(transcript_id("audio_folder", salt, start), au.path);
      in.width = frame.content_width();
      draw_audio_card(au, in);
      return;
    }
    case kNotice: {
      const NoticeLook look = notice_look(item.plain_text(), pass.events);
      switch (look.style) {
        // No gap is added here because draw_guard_note ends with its own.
        case NoticeStyle::Guard: draw_guard_note(salt, start, look.text, look.detail); return;
        case NoticeStyle::Success:
          space(2);
          draw_success_notice(look.text);
          space(4);
          return;
        case NoticeStyle::Heading:
          draw_heading_notice(look.heading, look.detail);
          space(4);
          return;
        case NoticeStyle::Plain:
          draw_plain_notice(look.text, look.colour);
          space(4);
          return;
      }
      return;
    }
    case kWorkerNote:
      space(4);
      // The row brings 4 px of its own above and below, which makes 8 on either side together with
      // these gaps.
      draw_worker_note(*item.as<chat::WorkerNote>(), salt, start, width);
      space(4);
      return;
    case kSummary:
      space(2);
      draw_summary(*item.as<chat::Summary>(), salt, start, pass.font_size);
      space(4);
      return;
    // Kinds without a case draw nothing, and their block is measured as 0 px high.
    default: return;
  }
}

}  // namespace

MarkdownViewCache& transcript_markdown_cache() {
  // Loaded on the first call and kept until the program ends, so the syntax assets are read once
  // and every caller shares the same cache.
  static MarkdownViewCache cache = load_syntax_assets();
  return cache;
}

void draw_file_access_note() {
  ImGui::Dummy(ImVec2(avail(), 16.0f));
  const ui::Rect row = ui::last_item_rect();
  auto p = faded_painter();
  // The 16 px are the same indent the plain and guard notices use, so the check mark lines up with
  // them.
  paint_check_mark(p, success_colour(), {row.min.x + 16 + 7, row.center().y});
  paint_left_text(p, row.min.x + 16 + 14 + 4, row.center().y, "File access allowed for coding tasks",
                  ui::proportional_font(11.0f), ui::muted_text_color());
}

void draw_guard_note(std::uint64_t salt, std::size_t index, std::string_view first, std::string_view detail) {
  const ui::FontId font = ui::proportional_font(11.0f);
  ImGui::Indent(16.0f);
  // The hover area is only as wide as the visible text, so the tooltip does not open over the
  // empty rest of the row. A 500 px text with 400 px available gets 378.
  const float w = std::min(ui::text_width(first, font), std::max(avail() - 22.0f, 1.0f));
  ImGui::PushID(static_cast<int>(transcript_id("agent_guard_note", salt, index)));
  // ImGui asserts that an invisible button has a size, so an empty text still gets a width of 1
  // px.
  ImGui::InvisibleButton("note", ImVec2(std::max(w, 1.0f), 16.5f));
  const bool hovered = ImGui::IsItemHovered();
  ImGui::PopID();
  const ui::Rect r = ui::last_item_rect();
  auto p = faded_painter();
  paint_left_text(p, r.min.x, r.center().y, remembered_cut(CutKind::FlatEnd, first, font, std::max(avail() - 22, 24.0f)),
                  font, ui::muted_text_color());
  if (hovered && !detail.empty()) {
    ImGui::BeginTooltip();
    // The wrap position counts from the tooltip's own cursor, which limits its text to 420 px per
    // line.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420.0f);
    ui::FontScope f(font);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::muted_text_color().packed());
    const std::string tip = "What Drav told the agent: " + std::string(detail);
    ImGui::TextUnformatted(tip.c_str());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
  ImGui::Unindent(16.0f);
  space(4);
}

// One sine drives both size and strength: s runs from 0 to 1, the radius from 2.6 to 3.8 and the
// opacity from 0.35 to 1. Each dot lags 0.45 radians behind its left neighbour, so the wave
// travels to the right, with a period of about 2.6 seconds.
void paint_working_dots(ui::Painter& p, ui::Vec2 origin, double time) {
  const double a = time * 2.4;
  for (int k = 0; k < 3; ++k) {
    const float s = 0.5f + 0.5f * static_cast<float>(std::sin(a - 0.45 * k));
    p.circle({origin.x + 6.0f + 12.0f * static_cast<float>(k), origin.y + 7.0f}, 2.6f + 1.2f * s,
             accent_colour().faded(0.35f + 0.65f * s), {});
  }
}

void draw_working_dots(double time) {
  ImGui::Dummy(ImVec2(18.0f, 14.0f));
  ImGui::SameLine(0, 0);
  // The dots are painted from this item's corner. The last one is centred at 30 px and reaches at
  // most 33.8, so 40 px hold all three.
  ImGui::Dummy(ImVec2(40.0f, 14.0f));
  auto p = faded_painter();
  paint_working_dots(p, {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y}, time);
}

// Shows the reasoning text as far as it has been revealed. complete goes into the reveal count,
// while finished merely drops the blinking cursor, so the two can differ.
void draw_reasoning_reveal(std::uint64_t salt, std::uint64_t place, std::string_view text, bool complete,
                           bool finished, double time) {
  const std::uint32_t id = transcript_id("reveal_think", salt, place);
  // Progress is counted in characters and not in bytes, which keeps the cut below from landing
  // inside a multi-byte character.
  const std::uint64_t shown = reveal_char_count(id, core::char_count(text), complete);
  const std::string_view part = core::trim(take_chars(text, static_cast<std::size_t>(shown)));
  const ui::FontId font = agent_text_size();
  const ui::Rgba colour = ui::themed(ui::rgb(108, 110, 116), ui::rgb(105, 105, 105));
  const float right = ImGui::GetCurrentWindow()->WorkRect.Max.x - 22.0f;
  if (finished) {
    wrapped_text(part, font, colour, right);
    return;
  }
  std::string with_cursor(part);
  // The block and the space change places about every 0.45 seconds: at time 0 the product is 0 and
  // the block shows, at 0.5 it is 1.1 and the space does.
  with_cursor += (static_cast<long long>(std::floor(time * 2.2)) % 2 == 0) ? "▌" : " ";
  wrapped_text(with_cursor, font, colour, right);
}

namespace {
// Null until a painter is set. It is atomic, so setting it on one thread while another one draws
// is well defined.
std::atomic<AccountAvatarPainter> g_avatar_painter{nullptr};
}  // namespace

// Passing null brings back the circle with initials.
void set_account_avatar_painter(AccountAvatarPainter painter) { g_avatar_painter.store(painter); }

// Puts a 52 px column with the avatar at the left and runs text once to its right, whichever way
// the avatar is drawn. The inner group keeps the left edge of that text, so later lines start
// beside the avatar and not below it.
void draw_avatar_column(float first_line_height, std::string_view account_name, FunctionRef<void()> text) {
  ImGui::BeginGroup();
  ImGui::Dummy(ImVec2(52.0f, first_line_height));
  const ui::Rect col = ui::last_item_rect();
  const ui::Vec2 c{col.min.x + 26.5f, col.min.y + first_line_height / 2};
  // Loaded once into a local, so the pointer that was tested is the one that gets called, even if
  // another is set in between.
  if (AccountAvatarPainter painter = g_avatar_painter.load()) {
    // The painter gets a 16 px square around the same centre the circle would have, and the
    // opacity as a number, since it is not handed a faded painter.
    painter({{c.x - 8, c.y - 8}, {c.x + 8, c.y + 8}}, transcript_opacity());
    ImGui::SameLine(0, 0);
    ImGui::BeginGroup();
    text();
    ImGui::EndGroup();
    ImGui::EndGroup();
    return;
  }
  auto p = faded_painter();
  p.circle(c, 8.0f, ui::account_accent_color(), {});
  std::string initials;
  // Initials: the first letters of the first two words, upper case.
  bool at_word = true;
  // Walks the name character by character until two initials are found: "ada lovelace king" gives
  // "AL". Only a space starts a new word, so "mary-ann" gives just "M".
  for (std::size_t i = 0; i < account_name.size() && core::char_count(initials) < 2;) {
    // At least one byte is consumed per round, so the loop moves forward whatever the name holds.
    const std::size_t n = std::max<std::size_t>(core::char_byte_offset(account_name.substr(i), 1), 1);
    const char ch = account_name[i];
    if (ch == ' ') at_word = true;
    else if (at_word) {
      std::string piece(account_name.substr(i, n));
      // Only single-byte letters are raised; a longer UTF-8 character is taken as it is. The cast
      // matters because toupper is undefined for negative values.
      if (piece.size() == 1) piece[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(piece[0])));
      initials += piece;
      at_word = false;
    }
    i += n;
  }
  // Reached with an empty name or one made of spaces alone.
  if (initials.empty()) initials = "?";
  p.text(c, initials, ui::proportional_font(avatar_initials_size(account_name)), ui::ink_on_fill_color());
  ImGui::SameLine(0, 0);
  ImGui::BeginGroup();
  text();
  ImGui::EndGroup();
  ImGui::EndGroup();
}

void draw_user_message_row(bool dimmed, float first_line_height, std::string_view account_name,
                           FunctionRef<void()> text) {
  // The scope has to stay alive while the column is drawn, because the text callback runs inside
  // that call.
  OpacityScope o(dimmed ? 0.55f : 1.0f);
  draw_avatar_column(first_line_height, account_name, text);
}

void draw_user_message_body(std::uint32_t id, std::string_view text, [[maybe_unused]] float line_height, bool plan,
                            TranscriptRequests& out) {
  const ui::FontId font = ui::mono_bold_font(ImGui::GetCurrentContext(), agent_text_size().size);
  // Taken before the prefix is drawn, while the cursor is still at the left edge of the text;
  // afterwards the available width would be short by the prefix.
  const float right = ImGui::GetCursorScreenPos().x + std::max(avail() - 22.0f, 40.0f);
  const std::string_view prefix = plan ? "/plan " : "/drav ";
  {
    ui::FontScope f(font);
    ImGui::PushStyleColor(ImGuiCol_Text, pink_colour().packed());
    ImGui::TextUnformatted(prefix.data(), prefix.data() + prefix.size());
    ImGui::PopStyleColor();
  }
  // The message continues on the prefix's line, and ImGui starts its wrapped lines at that same x,
  // so they hang to the right of the prefix.
  ImGui::SameLine(0, 0);
  wrapped_text(text, font, ui::strong_text_color(), right);
  ImGui::PushID(static_cast<int>(id));
  // The request is written when the menu reports a choice; otherwise out keeps what an earlier
  // block put there.
  if (text_context_menu(id)) out.select_text = select_text_request("your message", text);
  ImGui::PopID();
}

// Shows a message that is not yet an item of the conversation, laid out like a sent one. A caption
// dims the row and adds a line below it; the steering message comes without one and stays at full
// strength.
void draw_pending_message(std::string_view text, std::string_view caption, std::string_view account_name) {
  const ui::FontId font = agent_text_size();
  const float line_h = font.size * 1.205f;
  space(14);
  draw_user_message_row(!caption.empty(), line_h, account_name, [&] {
    const float right = ImGui::GetCursorScreenPos().x + std::max(avail() - 22.0f, 40.0f);
    const ui::FontId bold = ui::mono_bold_font(ImGui::GetCurrentContext(), font.size);
    {
      ui::FontScope f(bold);
      ImGui::PushStyleColor(ImGuiCol_Text, pink_colour().packed());
      ImGui::TextUnformatted("/drav ");
      ImGui::PopStyleColor();
    }
    ImGui::SameLine(0, 0);
    wrapped_text(text, bold, ui::strong_text_color(), right);
  });
  if (!caption.empty()) {
    // The width of the avatar column, so the caption starts under the message text.
    ImGui::Indent(52.0f);
    wrapped_text(caption, ui::proportional_font(11.0f), ui::muted_text_color(), ImGui::GetCurrentWindow()->WorkRect.Max.x);
    ImGui::Unindent(52.0f);
  }
  space(10);
}

// Draws one frame of the conversation: it chooses the blocks near the view from known heights,
// draws and measures those, and fills the rest with empty space. The heights measured now decide
// what the next frame draws, so the write-back below is as much a part of the method as the
// drawing.
void draw_transcript(AgentSession& s, TranscriptPass& pass, TranscriptRequests& out) {
  const float area_left = ImGui::GetCursorScreenPos().x;
  const float available = avail();
  const float col_w = std::min(available, 1280.0f);
  // Centres the column and rounds down to a whole pixel: 1600 available from x 100 gives 100 + 160
  // = 260. In a narrow window the offset is 0.
  const float left = std::floor(area_left + std::max((available - col_w) / 2, 0.0f));
  // With no vertical spacing a block's measured height is the sum of its own parts. ImGui's
  // spacing between items would otherwise add space that the heights and the spacers do not
  // account for.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f, 0.0f));
  {
    ContentSpan column(left, left + col_w);
    space(10);
    if (pass.any_tool_item) {
      draw_file_access_note();
      space(8);
    }
    HeightCache& cache = s.height_cache;
    // After an append or a resize the cache starts from zeros; the heights measured before
    // stand in for the blocks out of view, so that frame lays out only what is near the view
    // (and the new blocks there) instead of the whole conversation.
    KnownHeights& known = ui::temp_get_or_insert(transcript_id("known_heights", s.session_key, 0), KnownHeights{});
    bool virtualize = cache.valid;
    if (!cache.valid && !known.heights.empty()) {
      // Copies as many heights as both sides have. With 40 known and 43 items the first 40 are
      // filled in, and the three new ones keep the cache's own values.
      std::copy_n(known.heights.begin(), std::min(known.heights.size(), cache.heights.size()), cache.heights.begin());
      // Up to 64 items with nothing measured are left out of this, so virtualize stays false for
      // their first frame.
      virtualize = true;
    } else if (!cache.valid && s.items.size() > 64) {
      // A conversation opened with nothing measured: guessed heights stand in until each block
      // is drawn, so the first frame lays out only what is in view.
      estimate_item_heights(s.items, col_w, cache.heights);
      virtualize = true;
    }
    // Read after the access note and its gap, so that the blocks are placed below them when
    // compared with the visible area.
    const float column_top = ImGui::GetCursorPosY();
    const BlockRange range = visible_block_range(pass.blocks, cache.heights, pass.visible.min.y, pass.visible.max.y,
                                                 virtualize, column_top, pass.overscan);
    pass.first_block = range.first;
    pass.drawn_blocks = 0;
    // One empty item stands for all skipped blocks above, which keeps the drawn ones at their
    // place and the scroll length steady.
    if (range.space_above > 0) space(range.space_above);
    for (std::size_t b = range.first; b < range.end; ++b) {
      const TranscriptGroup& block = pass.blocks[b];
      // The blocks were grouped outside this method, so a first index past the present items ends
      // the loop instead of being read.
      if (block.first >= s.items.size()) break;
      const float fade = paint_fade_baseline(s.session_key, s.created, block.first, s.items.size());
      const float top = ImGui::GetCursorPosY();
      {
        OpacityScope o(fade);
        ImGui::PushID("tx_blk");
        // The id is the index of the block's first item and not its place in the drawn range, so
        // widgets keep their identity while scrolling moves that range.
        ImGui::PushID(static_cast<int>(block.first));
        ImGui::BeginGroup();
        draw_item(s, block.first, std::min<std::size_t>(block.end, s.items.size()), pass, out);
        ImGui::EndGroup();
        ImGui::PopID();
        ImGui::PopID();
      }
      // An empty block leaves the cursor where it was; only a drawn group moved it.
      const float h = std::max(ImGui::GetCursorPosY() - top, 0.0f);
      // The whole height is stored with the block's first item and 0 with the others, so that a
      // sum over the items counts it once. A block of items 5 to 7 that is 120 px high stores 120,
      // 0 and 0.
      if (block.first < cache.heights.size()) cache.heights[block.first] = h;
      for (std::uint64_t i = block.first + 1; i < block.end && i < cache.heights.size(); ++i) cache.heights[i] = 0;
      ++pass.drawn_blocks;
    }
    if (range.space_below > 0) space(range.space_below);
    if (s.turn_running && s.steering) {
      // The follow-up is only looked at and stays in the queue, so it is shown again each frame
      // until the turn takes it.
      if (const std::optional<std::string> steer = s.steering->peek_follow_up())
        draw_pending_message(*steer, {}, pass.account_name);
    }
    if (s.queued_message) draw_pending_message(*s.queued_message, kQueuedCaption, pass.account_name);
    // True when the drawn range reaches the last block. The range includes the overscan, so the
    // view itself may still end a little above it.
    pass.at_bottom = range.end == pass.blocks.size();
    // Blocks outside the range may still hold guessed or older heights. They are good enough for
    // the spacers, and each is replaced by a measured one when its block is drawn.
    cache.valid = true;
    known.heights.assign(cache.heights.begin(), cache.heights.end());
    // The note about saved memories waits until the last item is a finished assistant message, so
    // it does not appear in the middle of an answer.
    if (s.saved_memories != 0 && !s.items.empty()) {
      const auto* a = s.items.back().as<chat::Assistant>();
      if (a && a->done) {
        draw_saved_to_memory_row(s.saved_memories, avail());
        space(2);
      }
    }
    if (!pass.settled_rules.empty() || !pass.proposed_rules.empty()) {
      {
        // The inner block ends this frame before the gap, as with the shell card.
        CardFrame frame(transcript_id("settled_rules_note", s.session_key, 0), card_frame_style(FrameKind::RuleNote));
        draw_settled_rules_note(pass.settled_rules, pass.proposed_rules, out, frame.content_width());
      }
      space(2);
    }
    space(12);
  }
  // Comes after the column's scope has closed, so the zero spacing covers everything drawn in it
  // and nothing after it.
  ImGui::PopStyleVar();
}

}  // namespace drav::agent
