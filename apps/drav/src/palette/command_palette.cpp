#include "palette/command_palette.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "agent/context/project_files.h"
#include "app/app.h"
#include "app/window/window_requests.h"
#include "app/window/keybindings.h"
#include "app/chrome/window_commands.h"
#include "drav/core/thread.h"
#include "drav/core/unicode.h"
#include "drav/ui/color.h"
#include "drav/ui/fonts.h"
#include "drav/ui/widgets.h"
#include "palette/filter.h"
#include "drive/block_workflow.h"
#include "settings/data_dirs.h"

namespace drav::app {
namespace fs = std::filesystem;
namespace {

constexpr float kRowHeight = 26.0f;
constexpr std::size_t kVisibleRows = 12;
constexpr std::string_view kWorkflowSuffix = ".workflow.json";

std::string joined_caps(const std::vector<std::string>& caps) {
  std::string out;
  for (const auto& c : caps) out += (out.empty() ? "" : "+") + c;
  return out;
}

void close_palette(App& app) {
  app.window.palette_open = false;
  app.window.palette_has_keyboard = false;
}

}  // namespace

void highlight_match_label(ImDrawList* dl, ImVec2 at, std::string_view label, std::string_view query, bool selected) {
  if (selected || core::trim(query).empty()) {
    const ui::Rgba c = selected ? ui::rgb(255, 255, 255) : ui::strong_text_color();
    dl->AddText(at, c.packed(), label.data(), label.data() + label.size());
    return;
  }
  const auto m = fuzzy_match(label, query);
  std::size_t next = 0;  // the next match position to look for
  float x = at.x;
  for (const auto c : core::code_points(label)) {
    const bool hit = m && next < m->positions.size() && m->positions[next] == c.offset;
    if (hit) ++next;
    const char* b = label.data() + c.offset;
    const char* e = b + c.length;
    dl->AddText(ImVec2(x, at.y), (hit ? ui::accent_color() : ui::muted_text_color()).packed(), b, e);
    x += ImGui::CalcTextSize(b, e).x;
  }
}

std::vector<fs::path> drive_workflow_list() {
  std::vector<fs::path> out;
  std::error_code ec;
  const fs::path root = drive::drive_root();
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    if (it->is_regular_file(type_ec) && it->path().filename().string().ends_with(kWorkflowSuffix))
      out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

void open_command_palette(App& app, const std::optional<fs::path>& folder) {
  PaletteState& s = app.palette;
  app.window.palette_open = true;
  app.window.palette_has_keyboard = true;
  app.window.palette_folder = folder ? std::optional(folder->string()) : std::nullopt;
  app.window.palette_request.reset();
  s.query.clear();
  s.category.reset();
  s.selected.reset();
  s.focus_request = true;
  s.rows_shown = 0;
  s.picks = 0;

  auto list = pane::conversation_list_snapshot();
  if (list.size() > kPaletteConversations) list.resize(kPaletteConversations);
  s.conversations = std::move(list);
  s.workflows = drive_workflow_list();
  s.files.clear();
  s.folder = folder;
  s.prompts.clear();  // the folder's prompt library has no source in this build yet
  s.files_rx.reset();
  ++s.generation;
  if (!folder) return;
  auto [tx, rx] = core::bounded_channel<PaletteFileList>(1);
  const bool started = static_cast<bool>(
      core::spawn_named("drav-palette-files", [tx = std::move(tx), dir = *folder]() mutable {
        // A palette closed meanwhile has dropped its end; the list goes nowhere.
        (void)tx.send(relay::list_project_files(dir));
      }));
  // A refused worker leaves the palette without file results.
  if (started) s.files_rx = std::move(rx);
}

void poll_palette_files(PaletteState& s) {
  if (!s.files_rx) return;
  auto got = s.files_rx->try_recv();
  if (got) {
    s.files = std::move(*got);
    s.files_rx.reset();
    ++s.generation;
  } else if (got.error() == core::TryRecvError::Disconnected) {
    s.files_rx.reset();
  }
}

std::vector<PaletteRow> palette_rows(const PaletteState& s) { return palette_rows(s, rank_palette_items(s)); }

std::vector<PaletteRow> palette_rows(const PaletteState& s, const std::vector<PaletteHit>& hits) {
  const auto registry = palette_registry();
  std::vector<PaletteRow> rows;
  rows.reserve(hits.size());
  for (const PaletteHit& h : hits) {
    PaletteRow r{h.kind, h.index, {}, {}};
    switch (h.kind) {
      case PaletteHitKind::Command: {
        const PaletteEntry& e = registry[h.index];
        r.label = e.name;
        r.detail = joined_caps(action_shortcut_text(e.name, e.keys));
        break;
      }
      case PaletteHitKind::Conversation: {
        const auto& c = s.conversations[h.index];
        r.label = c.title.empty() ? "Untitled" : c.title;
        r.detail = "conversation";
        break;
      }
      case PaletteHitKind::DriveObject:
        r.label = drive_object_display_name(s.workflows[h.index]);
        r.detail = "workflow";
        break;
      case PaletteHitKind::File:
        r.label = s.files[h.index];
        r.detail = "file";
        break;
      case PaletteHitKind::Prompt:
        r.label = prompt_shown_title(s.prompts[h.index]);
        r.detail = "prompt";
        break;
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

PaletteOutcome palette_row_outcome(const PaletteState& s, const PaletteRow& row) {
  return resolve_palette_hit(s, {row.kind, row.index});
}

PaletteOutcome show_command_palette(App& app) {
  if (!app.window.palette_open) return {};
  PaletteState& s = app.palette;
  const bool first_frame = std::exchange(s.focus_request, false);
  std::vector<PaletteRow> rows = palette_rows(s, palette_hits(s));
  const std::size_t n = rows.size();
  std::size_t sel = n == 0 ? 0 : std::min(s.selected.value_or(0), n - 1);

  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const float width = std::clamp(vp->Size.x - 40.0f, 280.0f, 620.0f);
  const float left = vp->Pos.x + std::max(0.0f, (vp->Size.x - width) / 2);
  const float top = vp->Pos.y + std::max(40.0f, vp->Size.y * 0.12f);
  ImGui::SetNextWindowPos(ImVec2(left, top));
  ImGui::SetNextWindowSize(ImVec2(width, 0.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 8));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8.0f);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::card_fill_color().packed());
  ImGui::PushStyleColor(ImGuiCol_Border, ui::border_color().packed());
  ImGui::PushStyleColor(ImGuiCol_Text, ui::strong_text_color().packed());
  ImGui::Begin("##command_palette", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoNav);
  if (first_frame) ImGui::SetWindowFocus();
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());

  if (first_frame || !ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
  ui::text_field("palette_query", s.query, "Search commands, files, conversations\u2026", false, width - 16.0f);
  const ImVec2 field_min = ImGui::GetItemRectMin();
  const ImVec2 field_max = ImGui::GetItemRectMax();
  rows = palette_rows(s, palette_hits(s));
  const std::size_t count = rows.size();
  if (const auto counted = palette_count_text(s, count)) {
    const ImVec2 tw = ImGui::CalcTextSize(counted->c_str());
    ImGui::GetWindowDrawList()->AddText(
        ImVec2(field_max.x - 8 - tw.x, (field_min.y + field_max.y - tw.y) / 2), ui::muted_text_color().packed(),
        counted->c_str());
  }
  std::size_t pick = SIZE_MAX;  // none
  bool close = false;
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) close = true;
  const bool up = ImGui::IsKeyPressed(ImGuiKey_UpArrow);
  const bool down = ImGui::IsKeyPressed(ImGuiKey_DownArrow);
  // A shorter list after typing keeps the selection on its last row.
  sel = palette_key_step(s.selected.value_or(0), count, up, down);
  const bool moved = up || down;
  if (count > 0 && (ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false)))
    pick = sel;

  // A query of only spaces hides the chips and the heading, though it lists the same rows.
  if (s.query.empty()) {
    ImGui::Dummy(ImVec2(0, 4));
    for (const PaletteChip& chip : palette_chips()) {
      const bool active = s.category == chip.category;
      const std::string text = std::string(chip.mark) + "  " + std::string(chip.label);
      const ImVec2 ts = ImGui::CalcTextSize(text.c_str());
      const ImVec2 size(ts.x + 20, ts.y + 10);
      const ImVec2 p = ImGui::GetCursorScreenPos();
      ImGui::PushID(chip.category.data());
      if (ImGui::InvisibleButton("chip", size)) click_palette_chip(s, chip.category);
      ImGui::PopID();
      ImDrawList* cdl = ImGui::GetWindowDrawList();
      const ImVec2 q(p.x + size.x, p.y + size.y);
      if (active) {
        cdl->AddRectFilled(p, q, ui::themed(ui::premultiplied(0, 8, 55, 56), ui::premultiplied(28, 32, 56, 56)).packed(), 13.0f);
        cdl->AddRect(p, q, ui::themed(ui::premultiplied(1, 23, 151, 153), ui::premultiplied(77, 88, 153, 153)).packed(), 13.0f);
      } else {
        cdl->AddRect(p, q, ui::themed(ui::rgb(191, 196, 210), ui::rgb(78, 78, 78)).packed(), 13.0f);
      }
      const ui::Rgba text_colour = active ? ui::rgb(255, 255, 255) : ui::themed(ui::rgb(64, 67, 76), ui::rgb(182, 182, 182));
      cdl->AddText(ImVec2(p.x + 10, p.y + 5), text_colour.packed(), text.c_str());
      ImGui::SameLine(0, 6);
    }
    ImGui::NewLine();
    ImGui::Dummy(ImVec2(0, 6));
    ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(ui::muted_text_color().packed()), "Suggested");
    // The chips changed the filter: the rows follow in this frame.
    rows = palette_rows(s, palette_hits(s));
  }
  const std::size_t shown = rows.size();
  if (shown != count) {
    sel = shown == 0 ? 0 : std::min(sel, shown - 1);
    pick = SIZE_MAX;
  }

  ImGui::Dummy(ImVec2(0, 4));
  const float list_h = float(std::clamp<std::size_t>(shown, 1, kVisibleRows)) * kRowHeight;
  ImGui::BeginChild("palette_rows", ImVec2(width - 16.0f, list_h), false);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float font = ImGui::GetFontSize();
  if (shown == 0) {
    ImGui::Dummy(ImVec2(width - 16.0f, kRowHeight));
    dl->AddText(ImVec2(ImGui::GetItemRectMin().x + 10, ImGui::GetItemRectMin().y + (kRowHeight - font) / 2),
                ui::muted_text_color().packed(), "No matches");
  }
  for (std::size_t i = 0; i < shown; ++i) {
    const PaletteRow& r = rows[i];
    ImGui::PushID(int(i));
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    ImGui::InvisibleButton("row", ImVec2(w, kRowHeight));
    const bool hovered = ImGui::IsItemHovered();
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) pick = i;
    ImGui::PopID();
    if (i == sel || hovered)
      dl->AddRectFilled(p, ImVec2(p.x + w, p.y + kRowHeight), ui::row_highlight_color().packed(), 4.0f);
    const float ty = p.y + (kRowHeight - font) / 2;
    highlight_match_label(dl, ImVec2(p.x + 10, ty), r.label, s.query, i == sel);
    const float dw = ImGui::CalcTextSize(r.detail.c_str()).x;
    dl->AddText(ImVec2(p.x + w - 10 - dw, ty), ui::muted_text_color().packed(), r.detail.c_str());
    if (moved && i == sel) ImGui::SetScrollHereY(0.5f);
  }
  ImGui::EndChild();
  s.rows_shown = shown;
  // A press outside the palette closes it (not in the frame it opened: that press opened it).
  if (!first_frame && ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
      !ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem))
    close = true;
  ImGui::End();
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(2);

  s.selected = sel;
  if (pick < shown) {
    ++s.picks;
    PaletteOutcome out = palette_row_outcome(s, rows[pick]);
    close_palette(app);
    return out;
  }
  if (close) close_palette(app);
  return {};
}

}  // namespace drav::app
