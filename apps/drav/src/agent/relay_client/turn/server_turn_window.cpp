// The journal rows a turn start gives back to the relay, and the previous turn's end.
#include <algorithm>

#include "agent/relay_client/turn/server_turn.h"
#include "drav/core/log_sink.h"

namespace drav::relay {
namespace {

// An empty string counts as blank too, since the search finds nothing in it.
bool is_blank(std::string_view s) { return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

// Tells which events take a place on the surface. An assistant message with blank text and no
// calls does not.
bool message_bearing(const SessionEvent& e) {
  if (std::holds_alternative<se::UserMessage>(e) || std::holds_alternative<se::SystemMessage>(e) ||
      std::holds_alternative<se::ToolResult>(e) || std::holds_alternative<se::CompactionSummary>(e))
    return true;
  if (auto* am = std::get_if<se::AssistantMessage>(&e)) return !is_blank(am->text) || !am->calls.empty();
  return false;
}

// A first sieve on the kinds that may be sent. Passing it is not enough: an older TurnStart passes
// here and is dropped by the keep test, which lets only the placeholder's through.
bool record_kind(const SessionEvent& e) {
  return std::holds_alternative<se::TurnStart>(e) || std::holds_alternative<se::UserMessage>(e) ||
         std::holds_alternative<se::SystemMessage>(e) || std::holds_alternative<se::AssistantMessage>(e) ||
         std::holds_alternative<se::ToolResult>(e) || std::holds_alternative<se::CompactionSummary>(e) ||
         std::holds_alternative<se::Settled>(e) || std::holds_alternative<se::Todo>(e) ||
         std::holds_alternative<se::MemoryObligationSet>(e) || std::holds_alternative<se::MemoryOutcomeSet>(e);
}

}  // namespace

// Replays the surface operations to learn which messages still stand, then converts those and a
// few other kinds to rows in journal order, and last looks up how the previous turn ended.
RecordWindow turn_record_window(const std::vector<JournalLine>& read, const LineToRow& to_row) {
  RecordWindow out;
  // Stands for the turn about to start: it takes the sequence number after the last line read, or
  // 0 for an empty journal, and the index read.size().
  JournalLine placeholder;
  placeholder.seq = read.empty() ? 0 : read.back().seq + 1;
  placeholder.at = 0;
  se::TurnStart ts;
  ts.turn = 0;
  ts.projections = Projections{};
  placeholder.event = std::move(ts);
  placeholder.surface = surface_op::None{};

  const std::size_t total = read.size() + 1;
  auto line_at = [&](std::size_t i) -> const JournalLine& { return i < read.size() ? read[i] : placeholder; };

  // The surface walk; for each replace line, the entries before its start as they stood.
  std::vector<std::size_t> surface;
  std::vector<std::pair<std::size_t, std::vector<std::size_t>>> replaced_prefixes;
  for (std::size_t i = 0; i < total; ++i) {
    const auto& l = line_at(i);
    const bool bearing = message_bearing(l.event);
    if (auto* r = std::get_if<surface_op::Replace>(&l.surface)) {
      // Both bounds are clamped so that the erase below stays in range. With five entries, a
      // replace of 2 to 9 becomes 2 to 5, and one of 4 to 1 becomes 4 to 4 and removes nothing.
      const std::size_t start = static_cast<std::size_t>(std::min<std::uint64_t>(r->start, surface.size()));
      const std::size_t end =
          std::max(start, static_cast<std::size_t>(std::min<std::uint64_t>(r->end, surface.size())));
      // Copied as it stands now, because later replaces may remove some of these entries.
      replaced_prefixes.emplace_back(i, std::vector<std::size_t>(surface.begin(), surface.begin() + start));
      surface.erase(surface.begin() + start, surface.begin() + end);
      // A replace line that bears no message only removes entries.
      if (bearing) surface.insert(surface.begin() + start, i);
    } else if (bearing) {
      surface.push_back(i);
    }
  }
  std::vector<bool> on_surface(total, false);
  for (auto i : surface) on_surface[i] = true;
  std::vector<std::uint64_t> shadow_n(total, 0);
  for (const auto& [i, prefix] : replaced_prefixes)
    shadow_n[i] = static_cast<std::uint64_t>(std::count_if(prefix.begin(), prefix.end(), [&](std::size_t k) {
      return on_surface[k];
    }));

  std::optional<std::size_t> last_todo;
  for (std::size_t i = 0; i < read.size(); ++i)
    if (std::holds_alternative<se::Todo>(read[i].event)) last_todo = i;

  for (std::size_t i = 0; i < total; ++i) {
    const auto& l = line_at(i);
    if (!record_kind(l.event)) continue;
    const bool keep = (message_bearing(l.event) && on_surface[i]) || i == read.size() ||
                      std::holds_alternative<se::Settled>(l.event) || (last_todo && *last_todo == i) ||
                      std::holds_alternative<se::MemoryObligationSet>(l.event) ||
                      std::holds_alternative<se::MemoryOutcomeSet>(l.event);
    if (!keep) continue;
    auto row = to_row(l);
    if (!row) {
      core::write_log_line(R"({"event":"server_turn_window_unsent","seq":)" + std::to_string(l.seq) +
                           R"(,"why":"not_a_twin"})");
      // One row that cannot be converted empties the whole window, so the relay does not get a
      // history with a gap. This path also leaves previous_end unset.
      out.rows.clear();
      out.mirroring = false;
      return out;
    }
    // The journal's own positions no longer fit, since removed entries are not sent. Start and end
    // are equal because the rows this one replaced are not in the window, so it only needs its
    // place.
    if (std::holds_alternative<surface_op::Replace>(l.surface)) row->surface = surface_op::Replace{shadow_n[i], shadow_n[i], 0};
    out.rows.push_back(std::move(*row));
  }

  // previous_end: the last turn_end after the last turn_start read.
  std::optional<std::size_t> last_start;
  for (std::size_t i = 0; i < read.size(); ++i)
    if (std::holds_alternative<se::TurnStart>(read[i].event)) last_start = i;
  if (last_start) {
    // Walks back from the newest line to the one after the last start: with 10 lines and the start
    // at 6 it looks at 9, 8 and 7. If no end is there, previous_end stays empty.
    for (std::size_t i = read.size(); i-- > *last_start + 1;) {
      if (auto* te = std::get_if<se::TurnEnd>(&read[i].event)) {
        out.previous_end = to_relay_end(te->end);
        break;
      }
    }
  }
  return out;
}

}  // namespace drav::relay
