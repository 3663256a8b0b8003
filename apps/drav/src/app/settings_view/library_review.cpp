/*
 * Builds the review of a library item, reads its SKILL.md on a separate thread and draws the
 * dialog that asks for an answer. open_library_review copies what the dialog needs out of the item
 * and, for a skill with a path, leaves a receiver in skill_file. show_library_review then has to
 * run every frame: it polls that receiver, counts down the frames the layout needs to settle and
 * draws the backdrop before the dialog. The review belongs to the caller, and the reader thread
 * shares only the channel with it. Nothing is switched on here; the caller acts on the answer
 * returned.
 */
#include "app/settings_view/library_review.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

#include <fmt/format.h>

#include "agent/harness/text_helpers.h"
#include "agent/mcp/key_store.h"
#include "app/settings_view/library_page.h"
#include "app/settings_view/widgets.h"
#include "drav/core/file_read.h"
#include "drav/core/thread.h"
#include "drav/core/utf8.h"
#include "drav/platform/child_commands.h"
#include "drav/ui/font_id.h"
#include "drav/ui/repaint.h"
#include "drav/ui/widgets.h"

namespace drav::app {
namespace fs = std::filesystem;
namespace C = settings_colour;
using ui::rgb;

namespace {

// Counted in UTF-8 characters, not bytes, so the text shown can take several times this many
// bytes.
constexpr std::size_t kSkillMdShown = 200'000;
// 64 MiB. The read goes far past what is shown because the note under a cut text counts all the
// characters left out.
constexpr std::size_t kSkillMdMaxBytes = 64u << 20;

// The text is drawn unformatted and by its end pointer, so a % in a file shows as it is and the
// view needs no terminating zero. A wrap position of 0 wraps at the right edge of the window or
// box.
void text_in(std::string_view text, ui::Rgba colour, ui::FontId font, bool wrap = true) {
  ui::FontScope f(font);
  ImGui::PushStyleColor(ImGuiCol_Text, colour.packed());
  if (wrap) ImGui::PushTextWrapPos(0);
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  if (wrap) ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}
void small(std::string_view text, ui::Rgba colour) { text_in(text, colour, ui::proportional_font(11.5f)); }
void space(float h) { ImGui::Dummy(ImVec2(0, h)); }

// The SKILL.md box's look, also around an MCP server's command line.
template <class F>
void review_box(const char* id, float width, float max_height, F&& body) {
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::themed(rgb(247, 248, 250), rgb(18, 18, 18)).packed());
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 8);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10, 10));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0);
  // The width is fixed by equal limits; the height follows the content up to max_height, and
  // longer content scrolls inside the box.
  ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, max_height));
  if (ImGui::BeginChild(id, ImVec2(width, 0), ImGuiChildFlags_AutoResizeY | ImGuiChildFlags_AlwaysUseWindowPadding))
    body();
  // ImGui wants EndChild even when BeginChild returned false, so it stays outside the if.
  ImGui::EndChild();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();
}

// The box takes one of three looks from the state of skill_file; with SkillFileNone it stays
// empty. The script names below it come from the item, so they show while the file is still being
// read.
void skill_scripts_summary(const LibraryReview& r, float width, float box_height) {
  text_in("SKILL.md", C::primary_text(), ui::proportional_font(13));
  space(4);
  review_box("##skill_md", width, box_height, [&] {
    if (std::holds_alternative<SkillFileReading>(r.skill_file)) small("Reading SKILL.md\u2026", C::muted_text());
    else if (const auto* t = std::get_if<SkillFileText>(&r.skill_file))
      text_in(t->text, C::primary_text(), ui::monospace_font(11.5f));
    else if (const auto* f = std::get_if<SkillFileFailed>(&r.skill_file)) small(f->text, library_error_text());
  });
  space(10);
  if (r.scripts.empty()) {
    small("Scripts: none.", C::primary_text());
  } else {
    small(fmt::format("Scripts in its scripts folder ({}):", r.scripts.size()), C::primary_text());
    for (const auto& s : r.scripts) small("  " + s, C::primary_text());
  }
  space(4);
  small("A script in a skill never runs without the same approval as any other command.", C::muted_text());
}

void mcp_server_review_section(const LibraryReview& r, float width) {
  std::string_view heading = "Runs:";
  std::string value = "(no command or URL in its entry)";
  // A command wins over a URL when the entry has both; with neither, the placeholder above is
  // shown.
  if (r.command_line) heading = "Runs this command on your computer:", value = *r.command_line;
  else if (r.url) heading = "Connects to:", value = *r.url;
  small(heading, C::primary_text());
  review_box("##mcp_value", width, FLT_MAX, [&] { text_in(value, C::primary_text(), ui::monospace_font(11.5f)); });
  space(8);
  if (r.env_names.empty()) {
    small("Environment variables: none.", C::primary_text());
  } else {
    std::string names;
    for (const auto& n : r.env_names) names += (names.empty() ? "" : ", ") + n;
    small("Environment variables (names only): " + names, C::primary_text());
    // Whether a credential store is missing picks the wording, so the note names the place where
    // secrets go on this machine.
    small(mcp_secret_values_note(agent::mcp::credential_store_missing()), C::muted_text());
  }
  space(4);
  small("Enable it only if you trust what it runs.", C::accent());
}

ReviewAnswer review_buttons(const LibraryReview& r, float width) {
  ReviewAnswer answer = ReviewAnswer::None;
  ui::FontScope f(ui::proportional_font(11.5f));
  const ImGuiStyle& style = ImGui::GetStyle();
  const float keep_w = ImGui::CalcTextSize("Keep disabled").x + style.FramePadding.x * 2;
  const float x0 = ImGui::GetCursorPosX();
  // Pushes the pair to the right edge. With width 576, spacing 8 and a 100 wide first button, the
  // row starts 576 - 96 - 8 - 100 = 372 in; the max keeps it from starting left of x0 when space
  // is short.
  ImGui::SetCursorPosX(x0 + std::max(0.0f, width - 96 - style.ItemSpacing.x - keep_w));
  const float row_y = ImGui::GetCursorPosY();
  // Centres the lower button in the 30 high row: a frame height of 20 moves it down by 5.
  ImGui::SetCursorPosY(row_y + (30 - ImGui::GetFrameHeight()) * 0.5f);
  if (ImGui::Button("Keep disabled")) answer = ReviewAnswer::KeepOff;
  ImGui::SameLine();
  // Back to the top of the row, or the taller button would start at the offset given to the first
  // one.
  ImGui::SetCursorPosY(row_y);
  if (settings_button("Enable", library_review_enable_allowed(r), 96, 30).clicked) answer = ReviewAnswer::SwitchOn;
  return answer;
}

ReviewAnswer library_review_dialog(const LibraryReview& r, float width, float screen_height) {
  // Flattened so that a name with line breaks cannot spread over several lines of the heading.
  text_in(fmt::format("Review before enabling: {}", agent::flatten_to_one_line(r.name)), C::primary_text(),
          ui::bold_font(15));
  space(4);
  std::string origin;
  // The import date is shown only together with an import source; without a source the label made
  // in open_library_review stands in.
  if (!r.imported_from) origin = fmt::format("Source: {}.", agent::flatten_to_one_line(r.source_label));
  else if (!r.imported_at) origin = fmt::format("Imported from {}.", *r.imported_from);
  else origin = fmt::format("Imported from {} on {}.", *r.imported_from, *r.imported_at);
  small(origin, C::muted_text());
  if (r.sha256) small("SHA-256 " + *r.sha256, C::muted_text());
  space(10);
  switch (r.kind) {
    case LibraryItemKind::skill:
      // The box gets 42% of the screen height but at least 120: a screen 1000 high gives 420, one
      // 200 high gives 120 rather than 84.
      skill_scripts_summary(r, width, std::max(120.0f, 0.42f * screen_height));
      break;
    case LibraryItemKind::prompt: small("A prompt runs nothing by itself.", C::muted_text()); break;
    case LibraryItemKind::mcp: mcp_server_review_section(r, width); break;
  }
  space(12);
  return review_buttons(r, width);
}

}  // namespace

ui::Rgba library_error_text() { return ui::themed(rgb(173, 33, 102), rgb(244, 114, 182)); }

std::string library_scope_label(const LibraryItem& item) {
  // An import source goes before the place the item lives in, so an imported item of the user's
  // own reads "Imported from", not "Yours".
  if (item.imported_from) return fmt::format("Imported from {}", *item.imported_from);
  switch (item.source) {
    case LibrarySource::built_in: return "Built-in";
    case LibrarySource::user: return "Yours";
    case LibrarySource::project: return "This project";
    case LibrarySource::workspace: return "Your team";
  }
  return "Built-in";
}

std::string shell_quoted_word(std::string_view word) {
  const bool control = std::any_of(word.begin(), word.end(), [](char c) {
    // Unsigned, because where char is signed the bytes of non-ASCII characters are negative and
    // would count as below 0x20.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
  // Control bytes would show as nothing in '…', so only they take the $'…' form.
  if (!control) return platform::shell_word(word);
  std::string out = "$'";
  // One control byte puts the whole word in this form, so backslashes and quotes need escapes too:
  // a, newline, b, quote becomes $'a\nb\''. Bytes from 0x80 up pass through unchanged.
  for (char c : word) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c == '\\') out += "\\\\";
    else if (c == '\'') out += "\\'";
    else if (u < 0x20 || u == 0x7f) out += fmt::format("\\x{:02x}", u);
    else out += c;
  }
  return out + "'";
}

// Quoting each word on its own keeps the argument borders visible: the arguments "a b" and "c" do
// not read like "a", "b" and "c".
std::string review_command_line(std::string_view command, const std::vector<std::string>& args) {
  std::string out = shell_quoted_word(command);
  for (const auto& a : args) out += " " + shell_quoted_word(a);
  return out;
}

fs::path skill_md_of(const fs::path& path) {
  // Decided by the name alone, without looking at the disk: notes.MD stays as it is, tools/lint
  // becomes tools/lint/SKILL.md.
  return has_md_extension(path) ? path : path / "SKILL.md";
}

std::variant<SkillFileText, SkillFileFailed> read_skill_md_text(const fs::path& file) {
  auto text = core::read_whole_file(file, kSkillMdMaxBytes);
  if (!text) return SkillFileFailed{fmt::format("Could not read {}: {}", file.string(), text.error().message)};
  // Checked before the count below, which relies on well-formed sequences to find where characters
  // start.
  if (!core::is_valid_utf8(*text))
    return SkillFileFailed{fmt::format("Could not read {}: it is not UTF-8 text", file.string())};
  // Count characters: a byte that does not continue one starts one.
  std::size_t chars = 0, cut = text->size();
  for (std::size_t i = 0; i < text->size(); ++i) {
    // Continuation bytes have the form 10xxxxxx, so masking with 0xC0 leaves 0x80 for them and for
    // no other byte.
    if ((static_cast<unsigned char>((*text)[i]) & 0xC0) == 0x80) continue;
    // With 200,000 characters already counted, i is the first byte of the next one, so the cut
    // never splits a character. The loop runs on to count the rest.
    if (chars == kSkillMdShown) cut = i;
    ++chars;
  }
  // A text of exactly 200,000 characters is returned whole. One of 200,005 keeps its first 200,000
  // and the note reports 5 more.
  if (chars <= kSkillMdShown) return SkillFileText{std::move(*text)};
  std::string shown = text->substr(0, cut);
  shown += fmt::format("\n\n[{} more characters are in {} \u2014 open it to read them]", chars - kSkillMdShown,
                       file.string());
  return SkillFileText{std::move(shown)};
}

void read_skill_md_job(fs::path file, core::Sender<std::variant<SkillFileText, SkillFileFailed>> tx) {
  (void)tx.try_send(read_skill_md_text(file));
}

// Fills a review from the item without waiting for the disk. A skill without a path starts out as
// failed; prompts and MCP servers keep SkillFileNone, so their Enable button has nothing to wait
// for.
LibraryReview open_library_review(const LibraryItem& item) {
  LibraryReview r;
  r.kind = item.kind;
  if (item.kind == LibraryItemKind::skill) {
    if (!item.path) {
      r.skill_file = SkillFileFailed{"This skill has no folder on disk to read."};
    } else {
      // The sender moves into the thread and no copy stays here. That way a reader that ends
      // without sending shows up as Disconnected in poll_library_review instead of leaving the
      // review at "Reading" for good.
      auto [tx, rx] = core::unbounded_channel<std::variant<SkillFileText, SkillFileFailed>>();
      (void)core::spawn_named("drav-skill-md", [file = skill_md_of(*item.path), tx = std::move(tx)]() mutable {
        read_skill_md_job(std::move(file), std::move(tx));
      });
      r.skill_file = SkillFileReading{std::move(rx)};
    }
  }
  r.name = item.name;
  r.source_label = library_scope_label(item);
  // Only the file name is kept; the folder part is dropped.
  for (const std::string& f : item.files) r.scripts.push_back(fs::path(f).filename().string());
  r.imported_from = item.imported_from;
  r.imported_at = item.imported_at;
  r.sha256 = item.sha256;
  if (item.mcp) {
    if (item.mcp->command) r.command_line = review_command_line(*item.mcp->command, item.mcp->args);
    r.url = item.mcp->url;
    r.env_names = item.mcp->env_names;
  }
  return r;
}

// A screen 1000 wide gives 620, one 500 wide gives 452, and one 300 wide gives 280 although only
// 252 would be left after the margins.
float library_review_width(float screen_width) { return std::clamp(screen_width - 48, 280.0f, 620.0f); }

void poll_library_review(LibraryReview& review) {
  auto* reading = std::get_if<SkillFileReading>(&review.skill_file);
  if (!reading) return;
  auto got = reading->receiver.try_recv();
  // New content, be it a text or a failure, changes the dialog's height, so both countdowns start
  // again in the frame it arrives.
  if (got || got.error() == core::TryRecvError::Disconnected) review.settle_frames = review.enable_wait_frames = 3;
  if (got) {
    // Assigning skill_file destroys the receiver that reading points to, so reading must not be
    // used from here on. The value in got is a local of its own and can be moved from.
    if (auto* t = std::get_if<SkillFileText>(&*got)) review.skill_file = std::move(*t);
    else review.skill_file = std::get<SkillFileFailed>(std::move(*got));
  } else if (got.error() == core::TryRecvError::Disconnected) {
    review.skill_file = SkillFileFailed{"Drav could not read this skill's SKILL.md."};
  } else {
    // Asks for another frame, so the result is picked up even when no input causes a redraw.
    ui::request_repaint_after(std::chrono::milliseconds(40));
  }
}

bool library_review_enable_allowed(const LibraryReview& review) {
  // A failed read allows the switch as well as a text does; only a read under way and the wait
  // after it hold the button back.
  return !std::holds_alternative<SkillFileReading>(review.skill_file) && review.enable_wait_frames == 0;
}

ReviewAnswer show_library_review(LibraryReview& review) {
  poll_library_review(review);
  // Each settling frame asks for the next one at once, so the dialog reaches its final size
  // without waiting for input.
  if (review.settle_frames > 0) {
    --review.settle_frames;
    ui::request_repaint_after(std::chrono::milliseconds(0));
  }
  // Counted after the poll, so the frame that sets 3 already draws with 2. Enable stays off in
  // that frame and the next, and takes a press in the third.
  if (review.enable_wait_frames > 0) --review.enable_wait_frames;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 screen = vp->Size;
  constexpr ImGuiWindowFlags kFixed = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings;
  // The backdrop takes the pointer, so nothing behind the dialog can be clicked.
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(screen);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(0, 0, 0, 140));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::Begin("##library_review_backdrop", nullptr,
               kFixed | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBringToFrontOnFocus);
  // Raised without taking the focus: a focus change would drop a press under way in the dialog.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  // Covers the whole screen to catch clicks; its result is unused, so a click beside the dialog
  // gives no answer.
  ImGui::InvisibleButton("##backdrop", screen);
  ImGui::End();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor();

  const float width = library_review_width(screen.x);
  // Centred across, with the top edge 8% down but at least 16: on a screen 800 high it sits at 64.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + (screen.x - width) * 0.5f, vp->Pos.y + std::max(16.0f, 0.08f * screen.y)));
  ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0), ImVec2(width, FLT_MAX));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::themed(rgb(255, 255, 255), rgb(17, 17, 17)).packed());
  ImGui::PushStyleColor(ImGuiCol_Border, ui::themed(rgb(216, 217, 220), rgb(30, 30, 30)).packed());
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(22, 18));
  ReviewAnswer answer = ReviewAnswer::None;
  if (ImGui::Begin("##library_review", nullptr, kFixed | ImGuiWindowFlags_AlwaysAutoResize)) {
    // Raised after the backdrop, and again each frame because the backdrop is raised each frame
    // too; the other order would hide the dialog.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    // 44 is the window padding of 22 on both sides, so a 620 wide dialog lays out its content in
    // 576.
    answer = library_review_dialog(review, width - 44, screen.y);
  }
  ImGui::End();
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  return answer;
}

}  // namespace drav::app
