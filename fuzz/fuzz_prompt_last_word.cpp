// Path completion of a typed line's last word against a fixed folder: any bytes, no crash, and
// a completion only ever extends the line with one of the folder's names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "chips/suggest.h"
#include "fuzz_check.h"

namespace {

struct FixedFolder final : drav::chips::SuggestionFs {
  bool is_directory(const std::filesystem::path&) const override { return true; }
  std::vector<Entry> list(const std::filesystem::path&) const override {
    return {{"src", true}, {".git", true}, {"Sub dir", true}, {"a b.txt", false}, {"\xC3\xA9t\xC3\xA9", false},
            {"-x", false}, {"SRC.md", false}};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool folders_only = data[0] & 1;
  const std::string_view line(reinterpret_cast<const char*>(data) + 1, size - 1);
  static const FixedFolder folder;
  const auto got = drav::chips::compute_prompt_suggestion("/w", line, folders_only, folder);
  if (!got) return 0;
  fuzz::check(got->size() > line.size() && got->compare(0, line.size(), line) == 0);
  bool named = false;
  for (const auto& e : folder.list("/w")) {
    const std::string end = e.is_dir ? e.name + "/" : e.name;
    named |= got->size() >= end.size() && got->compare(got->size() - end.size(), end.size(), end) == 0;
  }
  fuzz::check(named);
  return 0;
}
