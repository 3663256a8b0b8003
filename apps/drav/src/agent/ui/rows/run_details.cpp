#include "agent/ui/rows/run_details.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>

#include "agent/agent_session.h"
#include "agent/ui/rows/row_label.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/text_format.h"
#include "drav/shell/login_env.h"
#include "drav/ui/widgets.h"

namespace drav::agent {

namespace {

ui::Rgba primary() { return primary_text_color(); }
ui::Rgba muted() { return secondary_text_color(); }

void space(float h) { ImGui::Dummy(ImVec2(1, h)); }

}  // namespace

RunState run_state(const AgentSession& s) {
  const bool waiting = s.pending_approval.has_value() || s.pending_question.has_value() || s.question_item.has_value();
  if (s.turn_running && !waiting) return {"In progress", true};
  return {waiting ? "Needs your approval" : "Done", false};
}

ui::Rgba run_state_colour(const RunState& state) {
  return state.in_progress ? ui::themed(ui::rgb(0x02, 0x26, 0xFB), ui::rgb(0x81, 0x93, 0xFF))
                           : ui::themed(ui::rgb(0x0F, 0x6E, 0x2A), ui::rgb(0xB4, 0xFA, 0x72));
}

std::uint64_t run_token_total(const AgentSession& s) {
  std::uint64_t n = 0;
  for (const ChatItem& item : s.items)
    if (const auto* a = item.as<chat::Assistant>(); a && a->usage)
      n += std::uint64_t(a->usage->prompt_tokens) + a->usage->completion_tokens;
  return n;
}

std::optional<std::string> initial_query(const AgentSession& s) {
  for (const ChatItem& item : s.items)
    if (item.is_user()) return std::string(item.plain_text());
  return std::nullopt;
}

std::string run_title(const AgentSession& s) { return std::string(take_chars(s.title, 64)); }

std::vector<RunDetailRow> run_detail_rows(const AgentSession& s, const std::filesystem::path& folder,
                                          std::int64_t now_unix) {
  std::vector<RunDetailRow> rows;
  rows.push_back({"HARNESS", "drav-agent"});
  rows.push_back({"MODEL", s.auto_picked_model ? *s.auto_picked_model : s.model});
  rows.push_back({"DIRECTORY", shell::display_path(folder.string())});
  if (!s.run_id.empty()) rows.push_back({"RUN ID", s.run_id});
  rows.push_back({"USAGE", format_compact_count(run_token_total(s)) + " tokens"});
  const std::uint64_t secs = now_unix > s.started_at ? std::uint64_t(now_unix - s.started_at) : 0;
  rows.push_back({"RUN TIME", format_run_time(secs)});
  rows.push_back({"CREATED", format_run_time(secs) + " ago"});
  return rows;
}

void run_details_row(std::string_view caption, std::string_view value, ui::Rgba value_colour) {
  row_label(caption, ui::proportional_font(9.5f), muted());
  row_label(value, ui::proportional_font(11.0f), value_colour);
  space(6);
}

void draw_run_details(AgentSession& s, ui::Rect column, const std::filesystem::path& folder) {
  auto p = ui::window_painter();
  p.line({column.min.x, column.min.y}, {column.min.x, column.max.y},
         ui::Stroke{1.0f, ui::themed(ui::rgb(0xD8, 0xD9, 0xDC), ui::rgb(0x1E, 0x1E, 0x1E))});
  ImGui::SetCursorScreenPos(ImVec2(column.min.x + 12.0f, column.min.y + 10.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("run_details", ImVec2(std::max(column.width() - 24.0f, 1.0f), std::max(column.height() - 20.0f, 1.0f)),
                    false, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(3.0f, 3.0f));
  row_label(run_title(s), ui::proportional_font(12.5f), primary());
  space(2);
  row_label("Run details", ui::proportional_font(9.5f), muted());
  space(8);
  const RunState state = run_state(s);
  const ui::Rgba colour = run_state_colour(state);
  row_label("STATUS", ui::proportional_font(9.5f), muted());
  {
    const ui::FontId f = ui::proportional_font(10.5f);
    const float tw = measure_text_width(f, state.text);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float h = std::max(8.0f, f.size) + 4.0f;
    const ui::Rect pill{{at.x, at.y}, {at.x + 7 + 8 + 5 + tw + 7, at.y + h}};
    auto wp = ui::window_painter();
    wp.rect(pill, 9.0f, ui::themed(ui::rgb(0xFF, 0xFF, 0xFF), ui::rgb(0x1D, 0x1D, 0x1D)),
            ui::Stroke{1.0f, ui::themed(ui::rgb(0xD5, 0xD6, 0xDA), ui::rgb(0x2A, 0x2A, 0x2A))});
    const float cy = pill.center().y;
    wp.circle({at.x + 7 + 4, cy}, 3.5f, colour, ui::Stroke{});
    wp.text({at.x + 7 + 8 + 5 + tw / 2, cy}, state.text, f, colour);
    ImGui::Dummy(ImVec2(pill.width(), pill.height()));
  }
  space(6);
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  for (const RunDetailRow& row : run_detail_rows(s, folder, now.count())) run_details_row(row.caption, row.value, primary());
  if (const auto query = initial_query(s)) {
    row_label("INITIAL QUERY", ui::proportional_font(9.5f), muted());
    const std::string text(take_chars(*query, 700));
    ui::FontScope f(ui::proportional_font(10.0f));
    const float wrap = ImGui::GetContentRegionAvail().x;
    const float want = ImGui::CalcTextSize(text.c_str(), nullptr, false, wrap).y + 4.0f;
    const float room = std::max(ImGui::GetContentRegionAvail().y, 1.0f);
    ImGui::BeginChild("worker_meta_q", ImVec2(0, std::min(want, room)), false, ImGuiWindowFlags_NoBackground);
    row_label(text, ui::proportional_font(10.0f), primary(), true);
    ImGui::EndChild();
  }
  ImGui::PopStyleVar();
  ImGui::EndChild();
  ImGui::PopStyleVar();
}

}  // namespace drav::agent
