/*
 * Turns raw output chunks into UTF-8 text and bounds the text awaiting delivery, counting what it
 * drops.
 */
#include "drav/shell/output_pipeline.h"

#include "drav/core/utf8.h"

#include <fmt/format.h>

namespace drav::shell {
namespace {

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string decode_utf8_lossy_chunk(std::string& carry, std::string_view bytes) {
  std::string out;
  if (carry.empty()) {
    const std::size_t left = core::append_utf8_lossy_stream(out, bytes);
    carry.assign(bytes.data() + bytes.size() - left, left);
    return out;
  }
  // A character split between reads is joined here: if one chunk ends in C3, carry holds that byte
  // until A9 arrives.
  std::string buf;
  buf.swap(carry);
  buf.append(bytes);
  const std::size_t left = core::append_utf8_lossy_stream(out, buf);
  carry.assign(buf.data() + buf.size() - left, left);
  return out;
}

std::string dropped_output_notice(std::uint64_t dropped) {
  return fmt::format("\n\u2026[{} bytes of output dropped \u2014 it arrived faster than Drav could draw it]\u2026\n",
                     dropped);
}

void push_pending_output(PendingOutput& pending, std::string_view chunk) {
  pending.text.append(chunk);
  if (pending.text.size() <= kPendingOutputLimit) return;
  std::size_t cut = pending.text.size() - kPendingOutputKeep;
  while (cut < pending.text.size() && is_continuation(pending.text[cut])) ++cut;
  // The cut first moves past continuation bytes so the kept text starts on a whole character;
  // those bytes count as dropped too.
  pending.dropped += cut;
  pending.text.erase(0, cut);
}

}  // namespace drav::shell
