#pragma once
// A conversation's journal lines as the rows a turn start sends back to the relay.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "agent/relay_client/wire/session_event.h"

namespace drav::relay {

struct LinesToRowsFailure {
  std::string message;
  std::uint64_t seq = 0;  // of the line that did not read as a row
  bool operator==(const LinesToRowsFailure&) const = default;
};

// Each line but the one numbered skip_seq, written into a value and read back as a row. The
// first line without a row form fails the whole conversion; no rows are kept then.
std::expected<std::vector<JournalRow>, LinesToRowsFailure> journal_lines_to_rows(std::span<const JournalLine> lines,
                                                                                 std::uint64_t skip_seq);

}  // namespace drav::relay
