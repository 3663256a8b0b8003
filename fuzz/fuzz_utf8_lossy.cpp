// Console reads cut anywhere decode to the same valid text as the whole stream read at
// once, and the carry-over never holds more than an unfinished character.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "drav/core/utf8.h"
#include "drav/shell/output_pipeline.h"
#include "fuzz_check.h"

using drav::shell::decode_utf8_lossy_chunk;

namespace {

struct Stream {
  std::string carry;
  std::string text;
  void feed(std::string_view piece) {
    std::string out = decode_utf8_lossy_chunk(carry, piece);
    fuzz::check(drav::core::is_valid_utf8(out));
    fuzz::check(carry.size() <= 3);
    text += out;
  }
  // What the stream reads as once it ends: a left-over start is one bad sequence.
  std::string finish() const { return text + drav::core::from_utf8_lossy(carry); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::string expected = drav::core::from_utf8_lossy(raw);
  fuzz::check(drav::core::is_valid_utf8(expected));

  Stream whole;
  whole.feed(raw);
  fuzz::check(whole.finish() == expected);

  // Every cut into two reads, for inputs small enough to try them all.
  if (size <= 512) {
    for (std::size_t cut = 0; cut <= size; ++cut) {
      Stream s;
      s.feed(raw.substr(0, cut));
      s.feed(raw.substr(cut));
      fuzz::check(s.text == whole.text && s.carry == whole.carry);
    }
  }

  // One byte a read, then reads whose sizes come from the bytes themselves.
  Stream bytewise;
  for (std::size_t i = 0; i < size; ++i) bytewise.feed(raw.substr(i, 1));
  fuzz::check(bytewise.text == whole.text && bytewise.carry == whole.carry);

  Stream ragged;
  for (std::size_t i = 0; i < size;) {
    const std::size_t n = std::min<std::size_t>(data[i] % 9 + 1, size - i);
    ragged.feed(raw.substr(i, n));
    i += n;
  }
  fuzz::check(ragged.text == whole.text && ragged.carry == whole.carry);
  return 0;
}
