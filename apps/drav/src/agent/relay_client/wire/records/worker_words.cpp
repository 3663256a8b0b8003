/*
 * Cuts a text into white-space pieces, reduces each to lower-case ASCII and hands out the next one
 * that is not a stop word. The object keeps only a view, which shrinks with each call, so the text
 * must outlive it.
 */
#include "agent/relay_client/wire/records/worker_words.h"

#include <array>

#include "agent/relay_client/wire/records/search_hits.h"
#include "drav/core/utf8.h"

namespace drav::relay {

namespace {
constexpr std::array<std::string_view, 10> kStopWords = {"a", "an", "of", "in", "on", "to", "the", "for", "and", "your"};
}

// For "Fix the Login-Bug!" the calls give "fix", "login-bug" and then nullopt.
std::optional<std::string> MeaningfulWords::next() {
  while (!rest_.empty()) {
    // Skip white space, then take the piece up to the next white space.
    std::size_t i = 0;
    while (i < rest_.size()) {
      auto d = core::decode_utf8_char(rest_, i);
      if (!is_unicode_space(d.code_point)) break;
      i += d.length;
    }
    std::size_t end = i;
    std::string word;
    while (end < rest_.size()) {
      auto d = core::decode_utf8_char(rest_, end);
      if (is_unicode_space(d.code_point)) break;
      // Longer characters are dropped, not replaced: "café" becomes "caf".
      if (d.length == 1) {
        char c = rest_[end];
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') word += c;
        else if (c >= 'A' && c <= 'Z') word += static_cast<char>(c - 'A' + 'a');
      }
      end += d.length;
    }
    rest_.remove_prefix(end);
    if (word.empty()) continue;
    bool stop = false;
    // Compared after cleaning, so "The," is passed over as well.
    for (auto s : kStopWords) stop = stop || word == s;
    if (!stop) return word;
  }
  return std::nullopt;
}

}  // namespace drav::relay
