/*
 * Turns journal records into a conversation's message list, and rebuilds that list when a turn was
 * cut short. Each record yields one message or none, while its surface operation decides where
 * that message lands. Recovery compares file times before it reads anything, then appends the
 * closing records and runs the same conversion over the whole.
 */
#include <algorithm>
#include <deque>

#include "agent/harness/log.h"
#include "drav/core/unicode.h"
#include "drav/platform/file_io.h"

namespace drav::relay {

namespace se = session_event;

namespace {

WireMessage message(std::string role, std::string content) {
  WireMessage m;
  m.role = std::move(role);
  m.content = std::move(content);
  return m;
}

// An assistant event with blank text and no calls gives no message. One with calls is kept even
// when its text is empty, because later tool results refer to those call ids.
std::optional<WireMessage> message_of(const SessionEvent& e) {
  if (auto* u = std::get_if<se::UserMessage>(&e)) return message("user", u->text);
  if (auto* s = std::get_if<se::SystemMessage>(&e)) return message("system", s->text);
  if (auto* a = std::get_if<se::AssistantMessage>(&e)) {
    if (a->calls.empty() && core::trim(a->text).empty()) return std::nullopt;
    auto m = message("assistant", a->text);
    m.tool_calls.reserve(a->calls.size());
    for (const auto& c : a->calls) m.tool_calls.push_back({c.call_id, c.name, c.arguments});
    return m;
  }
  if (auto* t = std::get_if<se::ToolResult>(&e)) {
    auto m = message("tool", t->content);
    m.tool_call_id = t->call_id;
    if (t->error) m.outcome = *t->error == "denied" ? ToolOutcome::Denied : ToolOutcome::Failed;
    return m;
  }
  if (auto* c = std::get_if<se::CompactionSummary>(&e)) return message("user", c->checkpoint.text());
  return std::nullopt;
}

// Nanoseconds since the epoch of the last change.
std::optional<__int128> modified_ns(const std::filesystem::path& p) {
  const auto st = platform::file_info(p);
  if (!st) return std::nullopt;
  // The product is taken in 128 bits, so a 64-bit count of seconds cannot overflow it.
  return static_cast<__int128>(st->modified_seconds) * 1'000'000'000 + st->modified_nanoseconds;
}

}  // namespace

std::vector<WireMessage> journal_to_messages(const std::vector<JournalLine>& records) {
  // Compaction replaces the oldest messages, so most edits are at the front: a deque moves
  // the shorter side, where a vector would move the whole list each time.
  std::deque<WireMessage> list;
  for (const auto& r : records) {
    std::optional<std::size_t> at;
    if (auto* rep = std::get_if<surface_op::Replace>(&r.surface)) {
      const std::size_t n = list.size();
      // Both ends are clamped to the list. With 5 messages, 0 to 3 erases the first three and puts
      // the new one at index 0; 7 to 9 erases nothing and appends; 3 to 1 becomes an empty range
      // at 3.
      const std::size_t l = static_cast<std::size_t>(std::min<std::uint64_t>(rep->start, n));
      const std::size_t e = static_cast<std::size_t>(std::min<std::uint64_t>(std::max<std::uint64_t>(rep->end, l), n));
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(l), list.begin() + static_cast<std::ptrdiff_t>(e));
      at = l;
    }
    auto m = message_of(r.event);
    // A replace whose event gives no message has already erased its range, so it acts as a plain
    // removal.
    if (!m) continue;
    if (at) list.insert(list.begin() + static_cast<std::ptrdiff_t>(*at), std::move(*m));
    else list.push_back(std::move(*m));
  }
  return std::vector<WireMessage>(std::make_move_iterator(list.begin()), std::make_move_iterator(list.end()));
}

std::optional<std::vector<WireMessage>> recover_interrupted_turn(const std::filesystem::path& checkpoint) {
  auto journal = checkpoint;
  // Only the extension is swapped: c1.json leads to c1.events.jsonl in the same folder.
  journal.replace_extension("events.jsonl");
  const auto journal_time = modified_ns(journal);
  if (!journal_time) return std::nullopt;
  // Equal times count as nothing to recover, while a missing checkpoint does not stop recovery.
  if (const auto checkpoint_time = modified_ns(checkpoint); checkpoint_time && *journal_time <= *checkpoint_time)
    return std::nullopt;
  auto read = read_turn_journal(journal);
  if (!read) return std::nullopt;
  // The closing records answer each dangling call with a failed "interrupted" result; the
  // notices and the turn end they add derive no message.
  auto records = std::move(read->records);
  auto closing = close_interrupted_turn(records);
  records.insert(records.end(), std::make_move_iterator(closing.begin()), std::make_move_iterator(closing.end()));
  auto messages = journal_to_messages(records);
  if (messages.empty()) return std::nullopt;
  return messages;
}

}  // namespace drav::relay
