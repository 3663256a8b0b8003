// An archive entry's name turned into a place below the unpack folder: whatever the name, the
// place is relative, never climbs, and a name whose parts all stay inside is accepted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "library/skill_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const auto rel = drav::library::safe_zip_entry_path(name);
  if (!rel) return 0;
  if (rel->is_absolute() || rel->has_root_path()) std::abort();
  if (name.find('\0') != std::string_view::npos) std::abort();
  for (const auto& part : *rel)
    if (part == ".." || part == "." || part.empty()) std::abort();
  // Joined to a folder and normalised, it stays below that folder.
  const auto joined = (std::filesystem::path("/u/x") / *rel).lexically_normal();
  const auto back = joined.lexically_relative("/u/x");
  if (!rel->empty() && (back.empty() || *back.begin() == "..")) std::abort();
  return 0;
}
