#include "drav/shell/output_pipeline.h"

#include <cstring>

#include <fmt/format.h>

namespace drav::shell {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

std::size_t ascii_prefix(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  while (i + 8 <= n) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

// Decodes src into out; returns how many trailing bytes form an incomplete sequence.
// Valid bytes are copied in whole runs; only a bad sequence interrupts a run.
std::size_t decode_lossy(const unsigned char* p, std::size_t n, std::string& out) {
  out.reserve(out.size() + n + 8);
  std::size_t run = 0;  // start of the valid run not yet copied
  std::size_t i = 0;
  auto flush = [&](std::size_t upto) {
    if (upto > run) out.append(reinterpret_cast<const char*>(p + run), upto - run);
  };
  while (i < n) {
    i += ascii_prefix(p + i, n - i);
    if (i >= n) break;
    const unsigned char b = p[i];
    std::size_t need;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      flush(i);
      out.append(kReplacement, 3);
      run = ++i;
      continue;
    }
    std::size_t k = 1;
    bool broken = false;
    while (k <= need) {
      if (i + k >= n) {  // may still be completed by the next read
        flush(i);
        return n - i;
      }
      const unsigned char c = p[i + k];
      if (c < lo || c > hi) {
        broken = true;
        break;
      }
      lo = 0x80;
      hi = 0xBF;
      ++k;
    }
    if (broken) {
      flush(i);
      out.append(kReplacement, 3);  // the maximal subpart, then the offending byte anew
      i += k;
      run = i;
    } else {
      i += need + 1;
    }
  }
  flush(n);
  return 0;
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string decode_utf8_lossy_chunk(std::string& carry, std::string_view bytes) {
  std::string out;
  if (carry.empty()) {
    auto p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = decode_lossy(p, bytes.size(), out);
    carry.assign(bytes.data() + bytes.size() - left, left);
    return out;
  }
  carry.append(bytes);
  std::string buf;
  buf.swap(carry);
  std::size_t left = decode_lossy(reinterpret_cast<const unsigned char*>(buf.data()), buf.size(), out);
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
  pending.dropped += cut;
  pending.text.erase(0, cut);
}

}  // namespace drav::shell
