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
#include "drive/block_workflow.h"
#include "settings/data_dirs.h"

namespace drav::app {
namespace fs = std::filesystem;
namespace {

constexpr float kRowHeight = 26.0f;
constexpr std::size_t kVisibleRows = 12;
constexpr std::string_view kWorkflowSuffix = ".workflow.json";

bool contains(std::string_view haystack, std::string_view lowered_query) {
  return lowered_query.empty() || core::to_lower(haystack).find(lowered_query) != std::string::npos;
}

bool skipped_folder(const fs::path& name) {
  const std::string n = name.string();
  return n.starts_with('.') || n == "node_modules";
}

std::string workflow_name(const fs::path& file) {
  std::string n = file.filename().string();
  if (n.ends_with(kWorkflowSuffix)) n.resize(n.size() - kWorkflowSuffix.size());
  return n;
}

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

PaletteFileList list_palette_files(const fs::path& folder, std::size_t limit) {
  PaletteFileList out;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& e = *it;
    std::error_code type_ec;
    if (e.is_directory(type_ec)) {
      if (skipped_folder(e.path().filename())) it.disable_recursion_pending();
      continue;
    }
    if (e.path().filename().string().starts_with('.') || !e.is_regular_file(type_ec)) continue;
    out.push_back(e.path().lexically_relative(folder).generic_string());
    if (out.size() >= limit) break;
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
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
  const std::string q = core::to_lower(core::trim(s.query));
  std::vector<PaletteRow> rows;
  const auto commands = palette_commands();
  auto add_command = [&](const PaletteCommand& c) {
    rows.push_back({PaletteRowKind::Command, c.number, std::string(c.label),
                    joined_caps(action_shortcut_text(c.label, c.glyphs))});
  };
  if (q.empty()) {
    // Nothing typed: the starting points first, then the rest in listing order.
    for (const auto& c : commands)
      if (c.ranked_first) add_command(c);
    for (const auto& c : commands)
      if (!c.ranked_first) add_command(c);
  } else {
    for (const auto& c : commands)
      if (shortcut_row_matches(c, q)) add_command(c);
  }
  for (std::size_t i = 0; i < s.conversations.size(); ++i) {
    const auto& c = s.conversations[i];
    if (!contains(c.title, q)) continue;
    rows.push_back({PaletteRowKind::Conversation, i, c.title.empty() ? "Untitled" : c.title, "conversation"});
  }
  for (std::size_t i = 0; i < s.workflows.size(); ++i) {
    const std::string name = workflow_name(s.workflows[i]);
    if (contains(name, q)) rows.push_back({PaletteRowKind::Workflow, i, name, "workflow"});
  }
  for (std::size_t i = 0; i < s.prompts.size(); ++i)
    if (contains(s.prompts[i], q)) rows.push_back({PaletteRowKind::Prompt, i, "/" + s.prompts[i], "prompt"});
  if (!q.empty()) {
    std::size_t files = 0;
    for (std::size_t i = 0; i < s.files.size() && files < kPaletteFileRows; ++i) {
      if (!contains(s.files[i], q)) continue;
      rows.push_back({PaletteRowKind::File, i, s.files[i], "file"});
      ++files;
    }
  }
  return rows;
}

PaletteOutcome palette_row_outcome(const PaletteState& s, const PaletteRow& row) {
  switch (row.kind) {
    case PaletteRowKind::Command: return PaletteCommandPick{static_cast<std::uint32_t>(row.index)};
    case PaletteRowKind::Conversation: {
      const auto& c = s.conversations.at(row.index);
      fs::path file = c.file.empty() ? settings::account_conversations_dir() / (c.id + ".json") : c.file;
      return PaletteConversationPick{c.id, std::move(file)};
    }
    case PaletteRowKind::Workflow: return PaletteDrivePick{s.workflows.at(row.index)};
    case PaletteRowKind::Prompt: return PaletteSlashPick{s.prompts.at(row.index)};
    case PaletteRowKind::File: return PaletteFilePick{s.files.at(row.index)};
  }
  return {};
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
