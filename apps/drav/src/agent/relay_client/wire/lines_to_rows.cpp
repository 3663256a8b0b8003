#include "agent/relay_client/wire/lines_to_rows.h"

#include "drav/core/json/value.h"

namespace drav::relay {

std::expected<std::vector<JournalRow>, LinesToRowsFailure> journal_lines_to_rows(std::span<const JournalLine> lines,
                                                                                 std::uint64_t skip_seq) {
  std::vector<JournalRow> rows;
  rows.reserve(lines.size());
  json::Value v;
  for (const JournalLine& line : lines) {
    if (line.seq == skip_seq) continue;
    write_line_value(line, v);
    auto row = json::from_json_value<JournalRow>(v);
    if (!row) return std::unexpected(LinesToRowsFailure{row.error().text(), line.seq});
    rows.push_back(std::move(*row));
  }
  return rows;
}

}  // namespace drav::relay
