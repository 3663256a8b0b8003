#pragma once
// The meaningful words of a task text, for a short worker name.
#include <optional>
#include <string>
#include <string_view>

namespace drav::relay {

// Yields words one at a time: each white-space piece keeps only ASCII letters, digits, "_"
// and "-", lower-cased; empty results and stop words are passed over.
class MeaningfulWords {
 public:
  explicit MeaningfulWords(std::string_view text) : rest_(text) {}
  std::optional<std::string> next();

 private:
  std::string_view rest_;
};

inline MeaningfulWords meaningful_words(std::string_view text) { return MeaningfulWords(text); }

}  // namespace drav::relay
