// The transcript's file cards: a PDF the agent made, and an audio file it made, played in place.
#include "agent/ui/helpers/card_chrome.h"
#include "agent/ui/cards/file_cards.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>

#include "agent/convo/chat_item.h"
#include "agent/neighbours.h"
#include "agent/state/transcript_requests.h"
#include "agent/ui/cards/card_parts.h"
#include "agent/ui/cards/card_rules.h"
#include "agent/ui/cards/decision_cards.h"
#include "agent/ui/cards/downloads_copy.h"
#include "agent/ui/helpers/function_ref.h"
#include "agent/ui/helpers/link_feedback.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/tooltips.h"
#include "drav/core/unicode.h"
#include "drav/platform/opener.h"
#include "drav/ui/repaint.h"
#include "drav/ui/temp_memory.h"
#include "drav/ui/widgets.h"

namespace drav::agent {

namespace cp = card_parts;

namespace {

// The 36-point tile or play button plus the 10-point gap after it, so the rows below line up with
// the title.
constexpr float kActionIndent = 46.0f;

// The column right of a card's tile: its header row, then the PDF's folder shortened from the
// front or the audio's meta line.
void draw_pdf_card_body(FunctionRef<void()> header, std::string_view folder) {
  // Tightens the vertical gap to 3 points for the header and the line under it; the pop at the end
  // restores the card's own spacing.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 3.0f));
  header();
  if (!folder.empty()) {
    const ui::FontId font = ui::monospace_font(11.0f);
    // Cutting at the start keeps the innermost folders readable. The floor of 48 keeps the width
    // usable when the column is very narrow.
    const std::string_view shown = remembered_cut(CutKind::Start, folder, font, std::max(ImGui::GetContentRegionAvail().x - 8.0f, 48.0f));
    ui::FontScope f(font);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::muted_text_color().packed());
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
    ImGui::PopStyleColor();
  }
  ImGui::PopStyleVar();
}

void draw_audio_card_body(FunctionRef<void()> header, std::string_view meta) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 3.0f));
  header();
  if (!meta.empty()) {
    const ui::FontId font = ui::proportional_font(11.0f);
    const std::string_view shown = remembered_cut(CutKind::Middle, meta, font, ImGui::GetContentRegionAvail().x - 8.0f);
    ui::FontScope f(font);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::muted_text_color().packed());
    ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
    ImGui::PopStyleColor();
  }
  ImGui::PopStyleVar();
}

std::filesystem::path folder_of(std::string_view path) { return std::filesystem::path(path).parent_path(); }

void reveal(const std::filesystem::path& p) { platform::reveal_in_file_manager(p); }
void open_file(const std::filesystem::path& p) { platform::open_with_default_app(p); }

// The clipboard call takes a null-terminated string, which a string_view does not promise, hence
// the copy.
void copy_path(std::string_view path) {
  const std::string text(path);
  ImGui::SetClipboardText(text.c_str());
  push_toast("Copied the file path");
}

// A title that opens its file when clicked; true on the click.
bool title_link(std::uint32_t id, std::string_view title, float max_width) {
  const ui::FontId font = ui::bold_font(13.0f);
  const std::string_view shown = remembered_cut(CutKind::Middle, title, font, max_width);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The clickable area is as wide as the shortened text, not as `max_width`, so the empty space
  // beside a short title does not open the file.
  const ui::Rect r{{at.x, at.y}, {at.x + ui::text_width(shown, font), at.y + 18.0f}};
  // The text is painted directly, so the layout has to be told its size; otherwise the badge that
  // follows on the same line would land on the title.
  ImGui::ItemSize(ImVec2(r.width(), r.height()));
  const bool clicked = cp::sense(id, r).clicked;
  ui::window_painter().text(r.center(), shown, font, cp::strong());
  return clicked;
}

void kind_badge(std::string_view text, float w) {
  const ui::Rect r = cp::take_rect(w, 16.0f);
  auto p = ui::window_painter();
  p.rect(r, 4.0f, cp::link().faded(0.18f), ui::Stroke{});
  p.text(r.center(), text, ui::bold_font(9.5f), cp::link());
}

void paint_play_triangle(ui::Painter& p, ui::Vec2 c) {
  // The tip reaches further right than the base does left, so the x offsets average (7.2 − 3.5 −
  // 3.5) / 3, about 0.07, and the triangle's centre of mass sits on the circle's centre.
  const std::array<ui::Vec2, 3> pts{ui::Vec2{c.x - 3.5f, c.y - 6.0f}, ui::Vec2{c.x + 7.2f, c.y},
                                    ui::Vec2{c.x - 3.5f, c.y + 6.0f}};
  p.polygon(pts, ui::rgb(255, 255, 255), ui::Stroke{});
}

}  // namespace

// Loading ignores clicks, so a second press does not start the file again. Idle, finished and
// failed share the default and play from the card's path.
AudioClick audio_click_for(AudioStatus status) {
  switch (status) {
    case AudioStatus::Loading: return AudioClick::Nothing;
    case AudioStatus::Playing:
    case AudioStatus::Paused: return AudioClick::PauseToggle;
    default: return AudioClick::Play;
  }
}

// Has a case for each status named here and no default; the last return serves a value outside
// them.
std::string_view audio_tooltip_for(AudioStatus status) {
  switch (status) {
    case AudioStatus::Idle: return "Play";
    case AudioStatus::Loading: return "Loading\xE2\x80\xA6";
    case AudioStatus::Playing: return "Pause";
    case AudioStatus::Paused: return "Resume";
    case AudioStatus::Finished: return "Play again";
    case AudioStatus::Failed: return "Try again";
  }
  return "Play";
}

void draw_file_card_actions(std::uint32_t card_id, const chat::Pdf& item, const FileCardInput& in,
                            TranscriptRequests& out) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, ImGui::GetStyle().ItemSpacing.y));
  cp::indent_next(kActionIndent);
  bool first = true;
  // Puts a button on the line of the one before it, except for the first. It is called just before
  // each button because the first two may be missing, and a SameLine ahead of the first would pull
  // the row up beside the previous item.
  const auto next = [&] {
    if (!first) ImGui::SameLine();
    first = false;
  };
  // Without source text there is nothing to show in the viewer, so a blank or whitespace-only
  // markdown drops the button.
  if (!core::trim(item.markdown).empty()) {
    next();
    if (cp::wash_button(cp::sub_id(card_id, "view"), "View", true))
      out.open_document = TranscriptRequests::Document{std::string(in.title), item.markdown, item.path};
  }
  if (!in.folder.empty()) {
    next();
    // `in.folder` is display text and just decides whether the button appears; the folder to open
    // comes from the item's real path.
    if (cp::wash_button(cp::sub_id(card_id, "reveal"), "Reveal in folder", false)) reveal(folder_of(item.path));
  }
  next();
  if (cp::wash_button(cp::sub_id(card_id, "copy"), "Copy path", false)) copy_path(item.path);
  next();
  // Returns at once: the copy runs on a worker and its outcome arrives as a toast, so drawing is
  // not held up by the disk.
  if (cp::wash_button(cp::sub_id(card_id, "download"), "Download", false)) copy_to_downloads(item.path);
  ImGui::PopStyleVar();
}

void draw_pdf_card(const chat::Pdf& item, const FileCardInput& in, TranscriptRequests& out) {
  // The title and buttons derive their ids from this one, built from the salt and the item's
  // index, so that cards in the same transcript do not share clicks.
  const std::uint32_t card_id = cp::item_id("pdf_card", in.salt, in.index);
  const float width = card_width(in.width);
  // The outer group makes the whole card one item for the layout. The inner one keeps the title
  // and folder in a column beside the tile.
  ImGui::BeginGroup();
  const ui::Rect tile = cp::take_rect(36.0f, 36.0f);
  {
    auto p = ui::window_painter();
    p.rect(tile, 9.0f, cp::link().faded(0.16f), ui::Stroke{});
    paint_document_glyph(p, cp::link(), tile.center().x, tile.center().y, 9.0f);
  }
  ImGui::SameLine(0.0f, 10.0f);
  ImGui::BeginGroup();
  draw_pdf_card_body(
      [&] {
        const ui::FontId note_font = ui::proportional_font(11.0f);
        const float note_w = in.note.empty() ? 0.0f : ui::text_width(in.note, note_font) + 12.0f;
        const std::uint32_t title_id = cp::sub_id(card_id, "title");
        // The note is measured first and the title gets what is left: in a card 400 wide with a
        // note of 80, 400 − 52 − 92 = 256 points. It does not go below 60.
        if (title_link(title_id, in.title, std::max(width - 52.0f - note_w, 60.0f))) open_file(item.path);
        ImGui::SameLine(0.0f, 6.0f);
        kind_badge("PDF", 30.0f);
        if (!in.note.empty()) {
          ImGui::SameLine(0.0f, 6.0f);
          cp::label(in.note, note_font, cp::muted());
        }
      },
      in.folder);
  ImGui::EndGroup();
  cp::space(10.0f);
  draw_file_card_actions(card_id, item, in, out);
  ImGui::EndGroup();
}

void draw_audio_card(const chat::Audio& item, const FileCardInput& in) {
  const std::uint32_t card_id = cp::item_id("audio_card", in.salt, in.index);
  const float width = card_width(in.width);
  // Read once for the frame, so the icon, tooltip, click and progress bar agree even if the player
  // changes state meanwhile.
  const AudioCardView view = audio_card_view(item.path);
  // Prefers the player's duration and falls back to the item's estimate. An estimate of 0 or less
  // leaves the length unknown, and the time text then shows the position alone.
  const float length = view.duration_known ? view.duration_secs : item.seconds_est;
  const bool length_known = view.duration_known || item.seconds_est > 0;

  ImGui::BeginGroup();
  const ui::Rect button = cp::take_rect(36.0f, 36.0f);
  const cp::Sense s = cp::sense(cp::sub_id(card_id, "play"), button);
  // Moves between 0 and 1 over 0.12 seconds, which takes the button's opacity from 0.85 to 1 while
  // the pointer is over it.
  const float h = ui::animate_bool(cp::sub_id(card_id, "play_hover"), s.hovered, 0.12f);
  {
    auto p = ui::window_painter();
    const ui::Vec2 c = button.center();
    p.circle(c, 18.0f, ui::Rgba{2, 38, 251, 255}.faded(0.85f + 0.15f * h), ui::Stroke{});
    const ui::Rgba white = ui::rgb(255, 255, 255);
    if (view.status == AudioStatus::Loading) {
      cp::dot_spinner(p, white, c, 6.5f, ImGui::GetTime());
    } else if (view.status == AudioStatus::Playing) {
      // The two pause bars are 3.2 wide and centred 3 points either side of the middle, leaving a
      // gap of 2.8 between them.
      p.rect({{c.x - 3.0f - 1.6f, c.y - 5.5f}, {c.x - 3.0f + 1.6f, c.y + 5.5f}}, 0.0f, white, ui::Stroke{});
      p.rect({{c.x + 3.0f - 1.6f, c.y - 5.5f}, {c.x + 3.0f + 1.6f, c.y + 5.5f}}, 0.0f, white, ui::Stroke{});
    } else {
      paint_play_triangle(p, c);
    }
  }
  if (s.hovered) show_tooltip_above(button, audio_tooltip_for(view.status));
  if (s.clicked) {
    switch (audio_click_for(view.status)) {
      case AudioClick::Play: play_audio_file(item.path); break;
      // The toggle names no file and acts on whatever the player holds, which is why it is sent
      // just for a card whose own status is playing or paused.
      case AudioClick::PauseToggle: send_audio_command(AudioPauseToggle{}); break;
      case AudioClick::Nothing: break;
    }
  }
  ImGui::SameLine(0.0f, 10.0f);
  ImGui::BeginGroup();
  draw_audio_card_body(
      [&] {
        const std::uint32_t title_id = cp::sub_id(card_id, "title");
        if (title_link(title_id, in.title, std::max(width - 46.0f - 60.0f, 60.0f))) open_file(item.path);
        ImGui::SameLine(0.0f, 6.0f);
        kind_badge("AUDIO", 40.0f);
      },
      in.note);
  ImGui::EndGroup();

  // Progress: the bar, then the time.
  cp::space(10.0f);
  cp::indent_next(kActionIndent);
  {
    const ui::FontId font = ui::proportional_font(11.0f);
    const std::string time = audio_time_text(view.position_secs, length, length_known);
    const float time_w = ui::text_width(time, font);
    // The bar takes what the time text leaves: at a width of 400 with a 60-point time, 400 − 46 −
    // 60 − 16 = 278. It shrinks as the time text gets longer, and stops at 40.
    const float bar_w = std::max(width - kActionIndent - time_w - 16.0f, 40.0f);
    const ui::Rect area = cp::take_rect(bar_w + 8.0f + time_w, 14.0f);
    auto p = ui::window_painter();
    const float cy = area.center().y;
    const ui::Rect track{{area.min.x, cy - 3.0f}, {area.min.x + bar_w, cy + 3.0f}};
    p.rect(track, 3.0f, ui::themed(ui::rgb(216, 217, 220), ui::rgb(30, 30, 30)), ui::Stroke{});
    const float share = audio_played_share(view.position_secs, length, length_known);
    // At 0 neither the fill nor the knob is drawn, so a file that has not started shows a plain
    // track.
    if (share > 0) {
      const float end = track.min.x + bar_w * share;
      p.rect({track.min, {end, track.max.y}}, 3.0f, ui::rgb(2, 38, 251), ui::Stroke{});
      p.circle({end, cy}, 5.0f, ui::rgb(2, 38, 251), ui::Stroke{});
    }
    cp::text_left(p, track.max.x + 8.0f, cy, time, font, cp::muted());
  }
  if (view.status == AudioStatus::Failed) {
    cp::indent_next(kActionIndent);
    // Read only on a failed card: the whole record, texts included.
    const AudioPlayerState now = audio_player_snapshot();
    // The player's record can be about another file by now, so its message is used just when the
    // paths match; otherwise the sentence ends after the colon.
    cp::label("Could not play it here: " + (now.path == item.path ? now.message : std::string()),
              ui::proportional_font(11.0f), cp::muted());
  }
  // Asks for another frame in 100 ms so that the spinner and the bar move without user input.
  // Paused and finished cards do not ask, which lets the window go idle.
  if (view.status == AudioStatus::Loading || view.status == AudioStatus::Playing)
    ui::request_repaint_after(std::chrono::milliseconds(100));
  // The folder line and the row of buttons depend on the same text, so without a folder the card
  // ends after the progress bar or the failure message.
  if (!in.folder.empty()) {
    cp::space(6.0f);
    cp::indent_next(kActionIndent);
    const ui::FontId mono = ui::monospace_font(11.0f);
    cp::label(remembered_cut(CutKind::Start, in.folder, mono, std::max(width - kActionIndent - 8.0f, 48.0f)), mono,
              cp::muted());
    cp::space(6.0f);
    cp::indent_next(kActionIndent);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, ImGui::GetStyle().ItemSpacing.y));
    if (cp::wash_button(cp::sub_id(card_id, "reveal"), "Reveal in folder", false)) reveal(folder_of(item.path));
    ImGui::SameLine();
    if (cp::wash_button(cp::sub_id(card_id, "copy"), "Copy path", false)) copy_path(item.path);
    ImGui::SameLine();
    if (cp::wash_button(cp::sub_id(card_id, "open"), "Open in player", false)) open_file(item.path);
    ImGui::PopStyleVar();
  }
  ImGui::EndGroup();
}

}  // namespace drav::agent
