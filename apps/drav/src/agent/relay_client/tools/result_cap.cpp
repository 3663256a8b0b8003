/*
 * Cuts long tool results down and keeps the full text in a spill file that a closing note points
 * to. cap_tool_result keeps the head and tail of the text, cap_tool_result_compact keeps a head
 * and a longer note. Both write the file before they promise it, so a failed write leads to a
 * result without a note, or to none. The note's fixed wording ties the functions together:
 * spill_note_for writes it and find_spill_note recognises it later.
 */
#include "agent/relay_client/tools/result_cap.h"

#include <system_error>

#include "drav/platform/command.h"
#include "drav/platform/file_io.h"
#include "drav/core/unicode.h"
#include "drav/core/utf8.h"
#include "agent/relay_client/tools/turn_executor.h"
#include "settings/data_dirs.h"

namespace drav::relay {
namespace fs = std::filesystem;
namespace {

// Both halves are written by spill_note_for and searched for by find_spill_note, so a change of
// wording here affects the two alike, and notes in older texts would no longer be found.
constexpr std::string_view kNoteStart = "[full output spilled to disk: ";
constexpr std::string_view kNoteEnd = " \xE2\x80\x94 use read_file to view it all]";

// Needs a text of at least kResultHeadTail bytes, or the subtraction wraps; callers come here only
// above kResultCap. For 20,000 bytes it keeps 0 to 8,000 and 12,000 to the end. The boundary
// helpers move each cut so that no UTF-8 character is split.
std::string cut_middle(std::string_view text) {
  const std::size_t head = core::floor_char_boundary(text, kResultHeadTail);
  const std::size_t tail = core::ceil_char_boundary(text, text.size() - kResultHeadTail);
  std::string out;
  out.reserve(head + kTruncationMarker.size() + (text.size() - tail));
  out.append(text.substr(0, head));
  out.append(kTruncationMarker);
  out.append(text.substr(tail));
  return out;
}

}  // namespace

std::optional<std::size_t> find_spill_note(std::string_view text) {
  if (!text.ends_with(kNoteEnd)) return std::nullopt;
  const std::string_view before = text.substr(0, text.size() - kNoteEnd.size());
  const std::size_t at = before.rfind(kNoteStart);
  if (at == std::string_view::npos) return std::nullopt;
  // A note is one line, so a line break after its start means the opening words belong to other
  // text.
  if (before.substr(at).find('\n') != std::string_view::npos) return std::nullopt;
  // The offset includes the line break before the note, so cutting there takes off exactly what
  // spill_note_for added.
  return at > 0 && text[at - 1] == '\n' ? at - 1 : at;
}

fs::path spill_file_path(std::string_view conversation_id, std::string_view turn_id, std::string_view call_id) {
  const std::string name = turn_id.empty() ? file_safe_id(call_id) + ".txt"
                                           : file_safe_id(turn_id) + "-" + file_safe_id(call_id) + ".txt";
  return evicted_dir_for_session(conversation_id) / name;
}

std::optional<std::string> write_spill_file(std::string_view conversation_id, std::string_view turn_id,
                                            std::string_view call_id, std::string_view text) {
  const fs::path file = spill_file_path(conversation_id, turn_id, call_id);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec) return std::nullopt;
  // A scratch copy for the model to page through: written once, never synced to the disk.
  auto fd = platform::open_for_write(file, 0666);
  if (!fd) return std::nullopt;
  if (!platform::write_all(fd->get(), text)) return std::nullopt;
  // The close is checked too, since a write error may show up only then, and a path is returned
  // only for a complete file.
  if (!platform::close_file(std::move(*fd))) return std::nullopt;
  return core::from_utf8_lossy(file.native());
}

std::string spill_note_for(std::string_view path) {
  std::string note = "\n";
  note += kNoteStart;
  note += path;
  note += kNoteEnd;
  return note;
}

std::optional<std::string> spill_note(std::string_view conversation_id, std::string_view turn_id,
                                      std::string_view call_id, std::string_view text) {
  auto path = write_spill_file(conversation_id, turn_id, call_id, text);
  if (!path) return std::nullopt;
  return spill_note_for(*path);
}

std::string truncate_to_context(std::string_view text, bool own_note) {
  if (own_note) {
    if (auto p = find_spill_note(text)) {
      if (*p <= kResultCap) return std::string(text);
      // Only the text before the note is cut, then the note goes back on unchanged. Passing false
      // ends the recursion after one step. The result may exceed kResultCap by the marker and the
      // note.
      std::string out = truncate_to_context(text.substr(0, *p), false);
      out.append(text.substr(*p));
      return out;
    }
  }
  if (text.size() <= kResultCap) return std::string(text);
  return cut_middle(text);
}

std::string cap_tool_result(std::string_view text, std::string_view conversation_id, std::string_view turn_id,
                            std::string_view call_id, bool own_note) {
  if (text.size() <= kResultCap) return std::string(text);
  // The text already names a file with the full output, so no second one is written.
  if (own_note && find_spill_note(text)) return truncate_to_context(text, true);
  if (auto note = spill_note(conversation_id, turn_id, call_id, text)) {
    // The note is ours: it survives the cut whole.
    std::string out = truncate_to_context(text, false);
    out += *note;
    return out;
  }
  // With no spill file the text is still cut, but without a note, so the model isn't sent to a
  // missing file.
  return truncate_to_context(text, false);
}

std::optional<std::string> cap_tool_result_compact(std::string_view tool, std::string_view text,
                                                   std::string_view conversation_id, std::string_view turn_id,
                                                   std::string_view call_id, bool own_note) {
  if (tool_traits(tool).whole_result || text.size() <= kCompactResultCap) return std::nullopt;
  if (own_note && find_spill_note(text)) return std::nullopt;
  auto path = write_spill_file(conversation_id, turn_id, call_id, text);
  if (!path) return std::nullopt;
  // The path appears twice: in a sentence for the model, and in the standard note that
  // find_spill_note can recognise at the end.
  std::string note = "(Omitted " + std::to_string(text.size()) + " bytes. Full formatted result stored at: " + *path +
                     ". Use read_file with offset/limit, or grep this path to search within it.)" +
                     spill_note_for(*path);
  // One byte is left for the line break: a 400-byte note gives a budget of 49,599, and 49,599 + 1
  // + 400 is 50,000. A note too long for that leaves no head, and the test keeps the subtraction
  // from wrapping.
  const std::size_t budget = note.size() >= 49'999 ? 0 : 49'999 - note.size();
  const std::size_t head = core::floor_char_boundary(text, std::min(budget, text.size()));
  std::string out;
  out.reserve(head + 1 + note.size());
  out.append(text.substr(0, head));
  out += '\n';
  out += note;
  return out;
}

}  // namespace drav::relay
