// Prints the copy text of a selection over a block fixture:
//   blocks-copy --fixture F --from BLOCK:ROW:CHAR --to BLOCK:ROW:CHAR   (ROW "cmd" = command row)
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "block_view/select/copy.h"
#include "support/block_fixture.h"

namespace {

// Accepts s only when the whole of it is an unsigned decimal number. from_chars stops at the x of
// "12x" without reporting an error, so the end pointer is compared too; empty text, a sign or a
// value beyond 64 bits also gives nullopt.
std::optional<std::uint64_t> number(std::string_view s) {
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

// Splits at the first two colons, so "3:cmd:5" becomes block 3, no row, character 5. A third colon
// ends up in the character part, where number() refuses it.
std::optional<drav::block_view::TextPosition> parse_position(std::string_view s) {
  auto a = s.find(':');
  if (a == std::string_view::npos) return std::nullopt;
  auto b = s.find(':', a + 1);
  if (b == std::string_view::npos) return std::nullopt;
  auto block = number(s.substr(0, a));
  auto ch = number(s.substr(b + 1));
  std::string_view row = s.substr(a + 1, b - a - 1);
  if (!block || !ch) return std::nullopt;
  drav::block_view::TextPosition p{*block, std::nullopt, *ch};
  // A row left at nullopt stands for the command row; any other word must parse as a number.
  if (row != "cmd") {
    auto r = number(row);
    if (!r) return std::nullopt;
    p.row = *r;
  }
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  std::string fixture;
  std::optional<drav::block_view::TextPosition> from, to;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view k = argv[i];
    if (k == "--fixture") fixture = argv[i + 1];
    else if (k == "--from") from = parse_position(argv[i + 1]);
    else if (k == "--to") to = parse_position(argv[i + 1]);
  }
  if (fixture.empty() || !from || !to) {
    std::cerr << "usage: blocks-copy --fixture F --from B:ROW|cmd:C --to B:ROW|cmd:C\n";
    return 2;
  }
  auto loaded = drav::test::load_block_fixture(fixture);
  if (!loaded) {
    std::cerr << loaded.error().message << "\n";
    return 1;
  }
  // Puts the two ends in order, so a selection given backwards copies the same text.
  if (*to < *from) std::swap(*from, *to);
  std::string text = drav::block_view::selection_copy_text(loaded->blocks, loaded->filters, *from, *to);
  // Writes exactly the selection's bytes, with no newline added.
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
