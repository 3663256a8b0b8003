// An archive entry's name turned into a place below the unpack folder: whatever the name, the
// place is relative, never climbs, and it is the name as the standard library normalises it;
// a name is refused exactly when it holds a NUL, starts at the root or climbs out.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "library/skill_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const auto rel = drav::library::safe_zip_entry_path(name);

  std::string normal = std::filesystem::path(std::string(name)).lexically_normal().generic_string();
  while (normal.size() > 1 && normal.ends_with('/')) normal.pop_back();
  if (normal == ".") normal.clear();
  const bool climbs = normal == ".." || normal.starts_with("../");
  const bool safe = name.find('\0') == std::string_view::npos && !name.starts_with('/') && !climbs;
  fuzz::check(rel.has_value() == safe);
  if (!rel) return 0;

  fuzz::check(!rel->is_absolute() && !rel->has_root_path() && rel->generic_string() == normal);
  for (const auto& part : *rel) fuzz::check(part != ".." && part != "." && !part.empty());
  return 0;
}
