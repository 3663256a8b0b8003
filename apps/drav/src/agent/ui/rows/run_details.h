#pragma once
// The column beside a worker's transcript that sums up its run.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "drav/ui/color.h"
#include "drav/ui/painter.h"

namespace drav::agent {

struct AgentSession;

struct RunState {
  std::string_view text;  // "In progress", "Needs your approval", "Done"
  bool in_progress = false;
};
RunState run_state(const AgentSession& s);
ui::Rgba run_state_colour(const RunState& state);

struct RunDetailRow {
  std::string_view caption;
  std::string value;
};
// HARNESS, MODEL, DIRECTORY, RUN ID (only with one), USAGE, RUN TIME, CREATED.
std::vector<RunDetailRow> run_detail_rows(const AgentSession& s, const std::filesystem::path& folder,
                                          std::int64_t now_unix);
// The input and output tokens of every assistant answer with usage figures.
std::uint64_t run_token_total(const AgentSession& s);
// The first user message, if any.
std::optional<std::string> initial_query(const AgentSession& s);
std::string run_title(const AgentSession& s);

void run_details_row(std::string_view caption, std::string_view value, ui::Rgba value_colour);
void draw_run_details(AgentSession& s, ui::Rect column, const std::filesystem::path& folder);

}  // namespace drav::agent
