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
  } else if (got.error() == core::TryRecvError::Disconnected) {
    s.files_rx.reset();
  }
}

std::vector<PaletteRow> palette_rows(const PaletteState& s) {
  const auto registry = palette_registry();
  std::vector<PaletteRow> rows;
  for (const PaletteHit& h : rank_palette_items(s)) {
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
  std::vector<PaletteRow> rows = palette_rows(s);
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

  const std::string before = s.query;
  if (first_frame || !ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
  ui::text_field("palette_query", s.query, "Type a command, conversation or file\u2026", false, width - 16.0f);
  bool moved = false;
  if (s.query != before) {
    rows = palette_rows(s);
    sel = 0;
  }
  const std::size_t count = rows.size();
  std::optional<std::size_t> pick;
  bool close = false;
  if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) close = true;
  if (count > 0 && ImGui::IsKeyPressed(ImGuiKey_DownArrow)) {
    sel = (sel + 1) % count;
    moved = true;
  }
  if (count > 0 && ImGui::IsKeyPressed(ImGuiKey_UpArrow)) {
    sel = (sel + count - 1) % count;
    moved = true;
  }
  if (count > 0 && (ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false)))
    pick = sel;

  ImGui::Dummy(ImVec2(0, 4));
  const float list_h = float(std::clamp<std::size_t>(count, 1, kVisibleRows)) * kRowHeight;
  ImGui::BeginChild("palette_rows", ImVec2(width - 16.0f, list_h), false);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  const float font = ImGui::GetFontSize();
  if (count == 0) {
    ImGui::Dummy(ImVec2(width - 16.0f, kRowHeight));
    dl->AddText(ImVec2(ImGui::GetItemRectMin().x + 10, ImGui::GetItemRectMin().y + (kRowHeight - font) / 2),
                ui::muted_text_color().packed(), "No matches");
  }
  for (std::size_t i = 0; i < count; ++i) {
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
    dl->AddText(ImVec2(p.x + 10, ty), ui::strong_text_color().packed(), r.label.c_str());
    const float dw = ImGui::CalcTextSize(r.detail.c_str()).x;
    dl->AddText(ImVec2(p.x + w - 10 - dw, ty), ui::muted_text_color().packed(), r.detail.c_str());
    if (moved && i == sel) ImGui::SetScrollHereY(0.5f);
  }
  ImGui::EndChild();
  s.rows_shown = count;
  // A press outside the palette closes it (not in the frame it opened: that press opened it).
  if (!first_frame && ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
      !ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem))
    close = true;
  ImGui::End();
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(2);

  s.selected = sel;
  if (pick && *pick < count) {
    ++s.picks;
    PaletteOutcome out = palette_row_outcome(s, rows[*pick]);
    close_palette(app);
    return out;
  }
  if (close) close_palette(app);
  return {};
}

}  // namespace drav::app
