/*
 * Draws a sheet at the screen's right edge with release notes held as compile-time text.
 * show_whats_new_window takes its place from whats_new_rect and runs whats_new_contents inside a
 * styled dialog frame. The contents stack a close strip, a header band, a scrolling body and a
 * footer, then pad the sheet towards the bottom of the screen. The body sends releases through one
 * section helper, the current one in full and the listed ones behind collapsible rows. The
 * caller's open flag is passed down by reference, and Escape or the cross clears it.
 */
#include "app/chrome/whats_new.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>

#include "app/chrome/external_open.h"
#include "app/chrome/window_openers.h"
#include "app/dialogs/dialog_frame.h"
#include "drav/ui/color.h"
#include "drav/ui/glyphs.h"
#include "drav/ui/widgets.h"
#include "version.h"

#ifndef DRAV_WEBSITE_URL
// A build that defines this macro itself keeps its own value. Paths such as "/changelog" are
// appended to it, so it carries no trailing slash.
#define DRAV_WEBSITE_URL "https://drav.dev"
#endif
#ifndef DRAV_CODE_HOST_URL
#define DRAV_CODE_HOST_URL "https://github.com/drav-dev/drav"
#endif

namespace drav::app {
namespace {

// These arrays are the storage the ReleaseNotes spans point into, so they must live as long as the
// program. A section without notes has no array; its span is given as {} and the section is
// skipped.
constexpr std::string_view kNowNew[] = {
    "A keyboard shortcuts window and a quick reference docked to the right edge (Ctrl+/)."};
constexpr std::string_view kNowBetter[] = {
    "The command palette ranks commands, conversations, Drive objects, files and prompts with one fuzzy filter.",
    "Large repositories no longer slow the palette: an unchanged query ranks nothing again."};
constexpr std::string_view kNowFixed[] = {
    "A replacement worker keeps the whole task when its text holds an apostrophe.",
    "The shortcut search matches each key of a chord on its own."};
constexpr std::string_view k016New[] = {"Export a conversation as a zip bundle with a Markdown transcript.",
                                        "Hand a conversation off to a cloud run you can steer from your phone."};
constexpr std::string_view k016Better[] = {"Finished turns and approvals raise toasts and fill a notifications centre."};
constexpr std::string_view k015New[] = {"An agent runs dashboard lists every conversation with its state."};
constexpr std::string_view k015Better[] = {"Split panes keep their sizes when a tab config is reopened.",
                                           "The tools panel remembers the view it was left on.",
                                           "Start-up is quicker in folders with many tab configs."};
constexpr std::string_view k011New[] = {"Tab configs open a saved layout of panes in a new tab."};
constexpr std::string_view k011Better[] = {"Command blocks show their exit status beside the command."};
constexpr std::string_view k010New[] = {"Tabs of split panes, each running your own shell.",
                                        "Command blocks with their output and exit status.",
                                        "An agent conversation in any pane, its tools run on your machine.",
                                        "A command palette for the window's commands.",
                                        "Light and dark themes."};

// This version is a literal, while the footer shows version(); nothing in the sheet compares the
// two.
constexpr ReleaseNotes kCurrent{"v0.1.7", "June 2026", kNowNew, kNowBetter, kNowFixed};
// Rows appear in array order, so the newest release goes first. Each version must be unique,
// because it also forms the row's ImGui ID.
constexpr ReleaseNotes kEarlier[] = {
    kCurrent,
    {"v0.1.6", "June 2026", k016New, k016Better, {}},
    {"v0.1.5", "Earlier release", k015New, k015Better, {}},
    {"v0.1.1", "Earlier release", k011New, k011Better, {}},
    {"v0.1.0", "Initial early-access release", k010New, {}, {}},
};

// The colour pairs here and in band_fill follow the same order: dark text goes with the white
// band, light text with the near-black one.
ui::Rgba note_color() { return ui::themed(ui::rgb(42, 44, 49), ui::rgb(208, 208, 208)); }
ui::Rgba band_fill() { return ui::themed(ui::rgb(255, 255, 255), ui::rgb(20, 20, 21)); }

void rule(float width) {
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, p.y + 0.5f), ImVec2(p.x + width, p.y + 0.5f),
                                      ui::border_color().packed(), 1.0f);
  // Draw-list calls do not move the layout cursor, so this item reserves the line's space.
  ImGui::Dummy(ImVec2(width, 1));
}

// A text that opens `url` when clicked, with a hand over it.
void link(const char* text, float size, const std::string& url) {
  ui::FontScope f(ui::proportional_font(size));
  ImGui::PushStyleColor(ImGuiCol_Text, ui::accent_color().packed());
  ImGui::TextUnformatted(text);
  ImGui::PopStyleColor();
  // Both queries are about the last submitted item, which is still the text, since popping a
  // colour submits nothing.
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) open_external_quietly(url);
}

void the_sections(const ReleaseNotes& r) {
  release_notes_section("\U0001F381", "New features", r.new_features);
  release_notes_section("\U0001F527", "Improvements", r.improvements);
  release_notes_section("\U0001F41E", "Bug fixes", r.bug_fixes);
}

void release_notes_body(float width) {
  the_sections(current_release_notes());
  ImGui::Dummy(ImVec2(0, 14));
  rule(width);
  ImGui::Dummy(ImVec2(0, 8));
  {
    ui::FontScope f(ui::proportional_font(11.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::muted_text_color().packed());
    ImGui::TextUnformatted("Earlier releases");
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0, 4));
  for (const ReleaseNotes& r : earlier_releases()) {
    // ImGui shows only what stands before "###" and takes the ID from the rest. A row therefore
    // stays open or closed by its version, even if the date text changes.
    const std::string title = std::string(r.version) + "  \u00B7  " + std::string(r.date) + "###release_" +
                              std::string(r.version);
    // Declared outside the block so that the header's font and four colours are undone before the
    // sections draw with their own.
    bool open = false;
    {
      ui::FontScope f(ui::proportional_font(13));
      ImGui::PushStyleColor(ImGuiCol_Text, ui::strong_text_color().packed());
      // A fully transparent fill, so a row gets a background only while hovered or pressed.
      ImGui::PushStyleColor(ImGuiCol_Header, 0);
      ImGui::PushStyleColor(ImGuiCol_HeaderHovered, ui::hover_fill_color().packed());
      ImGui::PushStyleColor(ImGuiCol_HeaderActive, ui::hover_fill_color().packed());
      open = ImGui::CollapsingHeader(title.c_str());
      ImGui::PopStyleColor(4);
    }
    if (open) the_sections(r);
  }
  ImGui::Dummy(ImVec2(0, 10));
}

// The height is the room from the sheet's top to the screen's bottom, not the height of the
// contents.
struct SheetPlace {
  float width, height;
};

void whats_new_contents(SheetPlace place, bool& open) {
  const float w = place.width;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  hold_contents_width(w);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  // The close strip: a 20-point square near its right end.
  ImGui::Dummy(ImVec2(w, 34));
  {
    // The centre lies 20 in from the right edge and halfway down the 34-point strip. On a
    // 360-point sheet the button spans 330 to 350 across and 7 to 27 down.
    const ImVec2 c(top.x + w - 20, top.y + 17);
    ImGui::SetCursorScreenPos(ImVec2(c.x - 10, c.y - 10));
    ImGui::InvisibleButton("whats_new_close", ImVec2(20, 20));
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    const ImU32 col = (hovered ? ui::strong_text_color() : ui::muted_text_color()).packed();
    // Half the cross's extent: the strokes cover about 7.6 points, well inside the 20-point button
    // that takes the click.
    constexpr float k = 3.8025f;
    dl->AddLine(ImVec2(c.x - k, c.y - k), ImVec2(c.x + k, c.y + k), col, 1.3f);
    dl->AddLine(ImVec2(c.x - k, c.y + k), ImVec2(c.x + k, c.y - k), col, 1.3f);
    // The rest of the sheet is still drawn in this frame; the flag takes effect at the next call
    // of show_whats_new_window.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) open = false;
    // The button moved the cursor, so it is put back to the end of the strip, where the band
    // begins.
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + 34));
  }
  // The header band.
  {
    const ImVec2 band = ImGui::GetCursorScreenPos();
    // The band is filled before its title so that the text lies on top. Its height is therefore
    // measured first, in the same 15-point font the title uses.
    float title_h = 0;
    {
      ui::FontScope f(ui::proportional_font(15));
      title_h = ImGui::GetTextLineHeight();
    }
    const float band_h = 10 + title_h + 10;
    dl->AddRectFilled(band, ImVec2(band.x + w, band.y + band_h), band_fill().packed());
    ImGui::SetCursorScreenPos(ImVec2(band.x + 14, band.y + 10));
    {
      ui::FontScope f(ui::proportional_font(15));
      ImGui::PushStyleColor(ImGuiCol_Text, ui::strong_text_color().packed());
      ImGui::TextUnformatted("What's New?");
      ImGui::PopStyleColor();
    }
    // Measured at the size passed to link below; the two must match for the link to end 14 points
    // from the right edge.
    float link_w = 0;
    {
      ui::FontScope f(ui::proportional_font(13));
      link_w = ImGui::CalcTextSize("Read all changelogs").x;
    }
    ImGui::SameLine();
    ImGui::SetCursorScreenPos(ImVec2(band.x + w - 14 - link_w, band.y + 10 + 1));
    link("Read all changelogs", 13, std::string(website_url()) + "/changelog");
    ImGui::SetCursorScreenPos(ImVec2(band.x, band.y + band_h));
    // An empty item after the cursor move, so that ImGui counts the new position in the window's
    // extent.
    ImGui::Dummy(ImVec2(w, 0));
  }
  // The body, shrinking to its notes.
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, std::max(40.0f, place.height - 116)));
  // BeginChild reads the padding as it opens the child, so the style can be popped right after it.
  // A child without a border would ignore the padding but for AlwaysUseWindowPadding.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 4));
  // The child grows with its notes up to the constraint set above and scrolls beyond it: a place
  // 700 high allows 584, and the limit never falls below 40.
  ImGui::BeginChild("whats_new_body", ImVec2(w, 0), ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysUseWindowPadding);
  ImGui::PopStyleVar();
  release_notes_body(std::max(1.0f, ImGui::GetContentRegionAvail().x));
  // ImGui wants EndChild whatever BeginChild returned, which is why that result is not tested.
  ImGui::EndChild();
  rule(w);
  // The footer: the version with its copy button, then the three links.
  ImGui::Dummy(ImVec2(0, 6));
  // The footer is outside the padded child, so it adds the same 14-point margin by hand.
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 14);
  {
    ui::FontScope f(ui::proportional_font(11.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::muted_text_color().packed());
    ImGui::TextUnformatted(("v" + std::string(version())).c_str());
    ImGui::PopStyleColor();
  }
  ImGui::SameLine();
  // The copied text is the bare version(), without the "v" drawn in front of it.
  if (ui::icon_button("whats_new_copy", ui::muted_text_color(), ui::strong_text_color(), ui::paint_copy_glyph, 14, 4,
                      1.2f)
          .clicked)
    ImGui::SetClipboardText(std::string(version()).c_str());
  ImGui::Dummy(ImVec2(0, 2));
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 14);
  link("Docs", 11.5f, std::string(website_url()));
  ImGui::SameLine(0, 14);
  link("GitHub", 11.5f, std::string(code_host_url()));
  ImGui::SameLine(0, 14);
  link("Feedback", 11.5f, std::string(website_url()) + "/contact");
  ImGui::Dummy(ImVec2(0, 6));
  // At least as tall as the space down to the screen's bottom.
  // The frame's own padding counts too, or the sheet would run past the screen and be pushed up.
  const ImGuiWindow* frame = ImGui::GetCurrentWindow();
  // ContentSize was measured from the previous frame and is 0 on the first, which then counts no
  // overhead. With a frame of 820 around contents of 800, the overhead is 20.
  const float overhead = frame->ContentSize.y > 0 ? std::max(0.0f, frame->Size.y - frame->ContentSize.y) : 0.0f;
  const float used = ImGui::GetCursorScreenPos().y - top.y;
  // Only a short sheet is filled up: with a place of 800, an overhead of 20 and 500 used, the
  // spacer is 280. Taller contents get none.
  if (used < place.height - overhead) ImGui::Dummy(ImVec2(w, place.height - overhead - used));
}

}  // namespace

// Both accessors refer to constants with static storage, so callers may keep the reference or the
// span.
const ReleaseNotes& current_release_notes() { return kCurrent; }
std::span<const ReleaseNotes> earlier_releases() { return kEarlier; }

std::string_view website_url() { return DRAV_WEBSITE_URL; }
std::string_view code_host_url() { return DRAV_CODE_HOST_URL; }

// Vertical gaps come from explicit Dummy items because show_whats_new_window sets the vertical
// item spacing to 0. A caller with other spacing gets that added between the rows.
bool release_notes_section(std::string_view emoji, std::string_view title, std::span<const std::string_view> notes) {
  if (notes.empty()) return false;
  ImGui::Dummy(ImVec2(0, 12));
  {
    ui::FontScope f(ui::proportional_font(13));
    // A string_view need not end in a null, so the end pointer is passed here and for the title
    // and notes.
    ImGui::TextUnformatted(emoji.data(), emoji.data() + emoji.size());
  }
  ImGui::SameLine(0, 2);
  {
    ui::FontScope f(ui::bold_font(15));
    ImGui::PushStyleColor(ImGuiCol_Text, ui::strong_text_color().packed());
    ImGui::TextUnformatted(title.data(), title.data() + title.size());
    ImGui::PopStyleColor();
  }
  ImGui::Dummy(ImVec2(0, 6));
  for (std::string_view note : notes) {
    // A 6-point indent; the bullet and the note then follow on the same line.
    ImGui::Dummy(ImVec2(6, 0));
    ImGui::SameLine(0, 0);
    {
      ui::FontScope f(ui::proportional_font(11.5f));
      ImGui::PushStyleColor(ImGuiCol_Text, ui::muted_text_color().packed());
      ImGui::TextUnformatted("\u2022");
      ImGui::PopStyleColor();
    }
    ImGui::SameLine(0, 2);
    {
      ui::FontScope f(ui::proportional_font(13));
      ImGui::PushStyleColor(ImGuiCol_Text, note_color().packed());
      // A wrap position of 0 means the right edge of the content region. Wrapped lines start under
      // the note's first word, not under the bullet.
      ImGui::PushTextWrapPos(0.0f);
      ImGui::TextUnformatted(note.data(), note.data() + note.size());
      ImGui::PopTextWrapPos();
      ImGui::PopStyleColor();
    }
    ImGui::Dummy(ImVec2(0, 4));
  }
  return true;
}

void show_whats_new_window(bool& open, bool escape) {
  if (!open) return;
  // Returning here means the sheet is not drawn even once more in the frame that closes it.
  if (escape) {
    open = false;
    return;
  }
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ui::Rect screen{{vp->Pos.x, vp->Pos.y}, {vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y}};
  const ui::Rect r = whats_new_rect(screen);
  // whats_new_rect gives a rectangle without height, so the height is taken from its top down to
  // the screen's bottom.
  const SheetPlace place{r.width(), screen.max.y - r.min.y};
  const DialogArea area{"##whats_new_window", DialogLayer::Foreground, {r.min.x, r.min.y}, {0, 0}};
  show_styled_window(area, dialog_frame_style(DialogKind::WhatsNew), [&] {
    // The sheet's gaps are its own; the toolkit's spacing would push its footer off the screen.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    whats_new_contents(place, open);
    // Popped inside the callback so that the style stack is balanced before show_styled_window
    // goes on.
    ImGui::PopStyleVar();
  });
}

}  // namespace drav::app
