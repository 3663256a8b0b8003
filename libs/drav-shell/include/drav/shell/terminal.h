#pragma once
// A terminal: the screen grid plus the escape-sequence parser's state.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "drav/shell/escape_parser.h"
#include "drav/shell/grid.h"

namespace drav::shell {

struct Terminal {
  TerminalGrid grid;
  EscapeParser parser;

  Terminal(std::uint16_t cols, std::uint16_t rows) : grid(cols, rows) {}
};

Terminal terminal_new(std::uint16_t cols, std::uint16_t rows);

// Runs console output through the parser into the grid and returns the replies owed to
// the console (taken out of the grid). The caller holds the session's terminal lock.
std::string terminal_feed(Terminal& terminal, std::string_view bytes);
inline std::string terminal_feed(Terminal& terminal, std::span<const std::uint8_t> bytes) {
  return terminal_feed(terminal, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The grid's side of the parser's callbacks.
class GridPerformer final : public EscapeHandler {
 public:
  explicit GridPerformer(TerminalGrid& grid) : grid_(grid) {}
  void print(char32_t ch) override;
  void print_ascii(std::string_view run) override;
  void execute(std::uint8_t control) override;
  void csi_dispatch(const CsiParams& params, std::string_view intermediates, char final) override;
  void esc_dispatch(std::string_view intermediates, char final) override;

 private:
  TerminalGrid& grid_;
};

}  // namespace drav::shell
