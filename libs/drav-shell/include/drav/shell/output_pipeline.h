#pragma once
// Between a session's reader thread and its owner: console bytes become valid UTF-8 text
// (a character split across reads comes out whole), delivered through a bounded channel
// without ever blocking the reader. When the owner falls behind, text waits in a pending
// buffer whose oldest part is dropped past a limit, and the owner is told how much.
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace drav::shell {

inline constexpr std::size_t kPendingOutputLimit = 1'000'000;
inline constexpr std::size_t kPendingOutputKeep = 500'000;
inline constexpr std::size_t kOutputReadSize = 4096;

// Appends bytes to the carry-over and returns the valid text it now holds; each invalid
// sequence becomes one U+FFFD, an incomplete one at the end stays in the carry-over.
std::string decode_utf8_lossy_chunk(std::string& carry, std::string_view bytes);

struct PendingOutput {
  std::string text;
  std::uint64_t dropped = 0;  // bytes cut from the front of text since the last notice
};

std::string dropped_output_notice(std::uint64_t dropped);
void push_pending_output(PendingOutput& pending, std::string_view chunk);

enum class TrySend : std::uint8_t { Sent, Full, Disconnected };

// The sending end of a session's event channel, as the pipeline needs it.
// try_send_output moves the text away only when it returns Sent.
template <class S>
concept OutputSender = requires(S& s, std::string& text, std::string owned) {
  { s.try_send_output(text) } -> std::same_as<TrySend>;
  { s.send_output_blocking(std::move(owned)) } -> std::same_as<bool>;
};

namespace detail {
inline std::string take_pending(PendingOutput& pending) {
  std::string out;
  if (pending.dropped != 0) {
    out = dropped_output_notice(pending.dropped);
    pending.dropped = 0;
    out += pending.text;
  } else {
    out = std::move(pending.text);
  }
  pending.text.clear();
  return out;
}
}  // namespace detail

// Returns false only when the receiving end is gone.
template <OutputSender S>
bool send_output(PendingOutput& pending, S& sender, std::string chunk) {
  if (pending.text.empty() && pending.dropped == 0) {
    switch (sender.try_send_output(chunk)) {
      case TrySend::Sent: return true;
      case TrySend::Full: push_pending_output(pending, chunk); return true;
      case TrySend::Disconnected: return false;
    }
    return false;
  }
  push_pending_output(pending, chunk);
  std::string out = detail::take_pending(pending);
  switch (sender.try_send_output(out)) {
    case TrySend::Sent: return true;
    case TrySend::Full: pending.text = std::move(out); return true;  // notice included
    case TrySend::Disconnected: return false;
  }
  return false;
}

// End of output: a blocking send of whatever is still pending; a gone receiver is ignored.
template <OutputSender S>
void flush_output(PendingOutput& pending, S& sender) {
  if (pending.text.empty() && pending.dropped == 0) return;
  (void)sender.send_output_blocking(detail::take_pending(pending));  // a closed pane reads no more
}

}  // namespace drav::shell
