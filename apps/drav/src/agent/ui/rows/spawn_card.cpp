#include "agent/ui/rows/spawn_card.h"

#include <imgui.h>

#include <algorithm>
#include <fmt/format.h>

#include "agent/agent_session.h"
#include "agent/ui/rows/row_label.h"
#include "agent/ui/helpers/key_hint_button.h"
#include "agent/ui/helpers/paint_helpers.h"
#include "agent/ui/helpers/text_fit.h"
#include "agent/ui/helpers/tooltips.h"
#include "agent/state/model_catalogue.h"
#include "drav/ui/widgets.h"

namespace drav::agent {

namespace {

using relay::WorkerHarness;

std::string picker_id(const char* name, std::uint64_t key) { return fmt::format("{}_{:x}", name, key); }

}  // namespace

std::string_view harness_name(WorkerHarness h) {
  switch (h) {
    case WorkerHarness::DravAgent: return "drav-agent";
    case WorkerHarness::ClaudeCli: return "claude";
    case WorkerHarness::CodexCli: return "codex";
    case WorkerHarness::Shell: return "shell";
  }
  return "drav-agent";
}

WorkerHarness shown_harness(std::span<const relay::ProposedWorker> workers) {
  return workers.empty() ? WorkerHarness::DravAgent : workers.front().harness;
}

void apply_spawn_harness(std::span<relay::ProposedWorker> workers, WorkerHarness picked) {
  if (workers.empty() || picked == workers.front().harness) return;
  for (relay::ProposedWorker& w : workers) w.harness = picked;
}

const std::vector<std::string_view>& spawn_model_values() {
  static const std::vector<std::string_view> values = [] {
    std::vector<std::string_view> v{"auto"};
    for (const ModelSpec& row : MODEL_SPECS)
      if (offered_in_spawn_picker(row)) v.push_back(row.id);
    return v;
  }();
  return values;
}

std::string spawn_model_shown(std::string_view model) {
  return model == "auto" ? auto_mode_label(2) : std::string(model);
}

void apply_spawn_model(std::span<relay::ProposedWorker> workers, const std::string& start, const std::string& working) {
  if (working == start) return;
  for (relay::ProposedWorker& w : workers) w.model = working;
}

std::string spawn_agents_caption(std::size_t count) { return fmt::format("Agents ({})", count); }

std::string agent_initial(std::string_view name) {
  if (name.empty()) return "W";
  const unsigned char c = static_cast<unsigned char>(name.front());
  if (c < 0x80) return std::string(1, c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : char(c));
  return std::string(take_chars(name, 1));
}

void draw_spawn_accept_reject(SpawnButtons& out, float right) {
  const ui::Vec2 accept = key_hint_button_size("Accept", "\xE2\x8F\x8E");
  const ui::Vec2 reject = key_hint_button_size("Reject", "^C");
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float y = at.y;
  ImGui::SetCursorScreenPos(ImVec2(right - accept.x, y));
  if (key_hint_button("Accept", "\xE2\x8F\x8E", true).clicked) out.accept_clicked = true;
  ImGui::SetCursorScreenPos(ImVec2(right - accept.x - 6.0f - reject.x, y));
  if (key_hint_button("Reject", "^C", false).clicked) out.reject_clicked = true;
}

void draw_spawn_harness_picker(std::span<relay::ProposedWorker> workers, std::uint64_t request_key) {
  row_label("Agent harness", ui::proportional_font(10.0f), secondary_text_color());
  const WorkerHarness shown = shown_harness(workers);
  WorkerHarness working = shown;
  labeled_dropdown(picker_id("spawn_harness", request_key), harness_name(shown), 200.0f, [&] {
    for (const WorkerHarness h : {WorkerHarness::DravAgent, WorkerHarness::ClaudeCli, WorkerHarness::CodexCli}) {
      const std::string text(harness_name(h));
      if (ImGui::Selectable(text.c_str(), h == working) && h != working) working = h;
    }
  });
  apply_spawn_harness(workers, working);
}

void draw_spawn_model_picker(std::span<relay::ProposedWorker> workers, std::uint64_t request_key) {
  row_label("Base model", ui::proportional_font(10.0f), secondary_text_color());
  const std::string start = workers.empty() ? std::string() : workers.front().model;
  std::string working = start;
  labeled_dropdown(picker_id("spawn_model", request_key), spawn_model_shown(working), 240.0f, [&] {
    for (const std::string_view value : spawn_model_values()) {
      const std::string text = value == "auto" ? spawn_model_shown(value) : std::string(value);
      ImGui::PushID(value.data(), value.data() + value.size());
      if (ImGui::Selectable(text.c_str(), value == working) && value != working) working = std::string(value);
      ImGui::PopID();
    }
  });
  apply_spawn_model(workers, start, working);
}

void draw_spawn_card(AgentSession& s, ui::Rect band) {
  if (!s.pending_spawn) return;
  const ui::Rect card{{band.min.x + 14.0f, band.min.y + 2.0f}, {band.max.x - 14.0f, band.max.y - 2.0f}};
  auto p = ui::window_painter();
  p.rect(card, 8.0f, ui::themed(ui::rgb(0xFF, 0xFF, 0xFF), ui::rgb(0x16, 0x16, 0x16)),
         ui::Stroke{1.0f, ui::themed(ui::rgb(0xD5, 0xD6, 0xDA), ui::rgb(0x2A, 0x2A, 0x2A))});
  SpawnButtons buttons;
  ImGui::SetCursorScreenPos(ImVec2(card.min.x + 12.0f, card.min.y + 8.0f));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::BeginChild("spawn_card", ImVec2(std::max(card.width() - 24.0f, 1.0f), std::max(card.height() - 16.0f, 1.0f)),
                    false, ImGuiWindowFlags_NoBackground);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6.0f, 6.0f));
  const float inner_right = card.max.x - 12.0f;
  // Header row.
  {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float row_h = key_hint_button_size("Accept", "\xE2\x8F\x8E").y;
    const float cy = at.y + row_h / 2;
    p.rect({{at.x + 1, cy - 4}, {at.x + 9, cy + 4}}, 2.0f, ui::themed(ui::rgb(0x0F, 0x6E, 0x2A), ui::rgb(0xB4, 0xFA, 0x72)),
           ui::Stroke{});
    const ui::FontId qf = ui::proportional_font(12.5f);
    const std::string_view q = "Can I start additional agents for this task?";
    p.text({at.x + 10 + 6 + measure_text_width(qf, q) / 2, cy}, q, qf, primary_text_color());
    draw_spawn_accept_reject(buttons, inner_right);
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + row_h));
    ImGui::Dummy(ImVec2(1, 2));
    const float ly = ImGui::GetCursorScreenPos().y - 6.0f + 2.0f;
    p.line({card.min.x, ly}, {card.max.x, ly}, ui::Stroke{1.0f, ui::themed(ui::rgb(0xD8, 0xD9, 0xDC), ui::rgb(0x1E, 0x1E, 0x1E))});
  }
  ImGui::Dummy(ImVec2(1, 6));
  row_label(s.pending_spawn->detail, ui::proportional_font(11.5f), secondary_text_color(), true);
  std::vector<relay::ProposedWorker>& workers = s.pending_spawn->workers;
  row_label(spawn_agents_caption(workers.size()), ui::proportional_font(10.5f), secondary_text_color());
  // One pill per agent.
  {
    const ui::FontId name_font = ui::proportional_font(11.0f);
    const ui::FontId initial_font = ui::proportional_font(9.0f);
    const ui::Rgba disc = ui::is_light_theme() ? ui::premultiplied(1, 11, 75, 77) : ui::premultiplied(39, 44, 77, 77);
    ImVec2 at = ImGui::GetCursorScreenPos();
    const float left = at.x;
    float x = left;
    for (std::size_t i = 0; i < workers.size(); ++i) {
      const std::string name(take_chars(workers[i].name, 20));
      const float nw = measure_text_width(name_font, name);
      const float w = 8 + 14 + 5 + nw + 8;
      const float h = 3 + 14 + 3;
      if (i > 0 && x + w > inner_right) {
        x = left;
        at.y += h + 6;
      }
      const ui::Rect pill{{x, at.y}, {x + w, at.y + h}};
      p.rect(pill, 10.0f, ui::themed(ui::rgb(0xFF, 0xFF, 0xFF), ui::rgb(0x1D, 0x1D, 0x1D)), ui::Stroke{});
      const ui::Vec2 c{x + 8 + 7, at.y + 3 + 7};
      p.circle(c, 7.0f, disc, ui::Stroke{});
      p.text(c, agent_initial(workers[i].name), initial_font, primary_text_color());
      p.text({x + 8 + 14 + 5 + nw / 2, c.y}, name, name_font, primary_text_color());
      x += w + 6;
    }
    ImGui::SetCursorScreenPos(ImVec2(left, at.y));
    ImGui::Dummy(ImVec2(1, workers.empty() ? 0.0f : 20.0f));
  }
  // Pickers side by side.
  const ImVec2 pickers = ImGui::GetCursorScreenPos();
  ImGui::BeginGroup();
  draw_spawn_harness_picker(workers, s.session_key);
  ImGui::EndGroup();
  ImGui::SameLine(0, 14);
  ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, pickers.y));
  ImGui::BeginGroup();
  draw_spawn_model_picker(workers, s.session_key);
  ImGui::EndGroup();
  ImGui::PopStyleVar();
  ImGui::EndChild();
  ImGui::PopStyleVar();
  if (buttons.accept_clicked) s.accept_spawn_request(s.proposed_worker_names());
  else if (buttons.reject_clicked) s.reject_spawn_request();
}

}  // namespace drav::agent
