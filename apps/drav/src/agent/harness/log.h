#pragma once
// Reads a conversation's journal back, setting aside the tail from the first line that does not
// read into a quarantine file and rewriting the journal from the lines that did; derives the
// conversation's messages from the records, and answers the calls of a turn cut short.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/relay_client/wire/records/wire_message.h"
#include "agent/relay_client/wire/session_event.h"
#include "drav/core/result.h"

namespace drav::relay {

struct TurnJournal {
  std::vector<JournalLine> records;
  std::vector<TypedNotice> notices;  // one line_quarantined after a repair
  std::optional<std::filesystem::path> quarantined_to;
};

enum class LineParseKind { Record, Ignorable, Bad };
struct LineParse {
  LineParseKind kind = LineParseKind::Bad;
  std::optional<JournalLine> record;
};
LineParse parse_journal_line(std::string_view text);

// A missing file gives no records; errors are texts.
Result<TurnJournal> read_turn_journal(const std::filesystem::path& path);

// Replaces the file's content through "<name>.tmp" beside it: write, flush, rename.
drav::Status write_file_durably(const std::filesystem::path& path, std::string_view bytes);

// The conversation's messages as the records leave them, surface operations applied.
std::vector<WireMessage> journal_to_messages(const std::vector<JournalLine>& records);

// The messages of a journal newer than its checkpoint, every call of a turn left open answered
// as interrupted; none when there is nothing to recover.
std::optional<std::vector<WireMessage>> recover_interrupted_turn(const std::filesystem::path& checkpoint);

}  // namespace drav::relay
