/*
 * Instantiates the parser's template loop for handlers called through the EscapeHandler interface.
 */
#include "drav/shell/escape_parser.h"

#include "escape_parser_impl.h"

namespace drav::shell {

void EscapeParser::feed(std::span<const std::uint8_t> bytes, EscapeHandler& handler) { feed_with(bytes, handler); }

}  // namespace drav::shell
