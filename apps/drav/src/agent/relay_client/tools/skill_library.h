#pragma once
// The library as the skill tool and the editor connection read it: the library's own index,
// cache and skill listings under the names the tools use.
#include <string_view>

#include "library/builtin_skills.h"
#include "library/cache.h"
#include "library/records.h"

namespace drav::relay {

using library::builtin_skill_texts;
using library::cached_library_for;
using library::kSkillFilesMax;
using library::LibraryIndex;
using library::LibraryItem;
using library::LibraryKind;
using library::LibrarySource;
using library::list_skill_files;
using library::load_library_shared;
using library::read_skill_summary;
using library::SkillSummary;

inline const LibraryItem* find_library_item(const LibraryIndex& index, LibraryKind kind, std::string_view name) {
  return library::find_library_item(*index.items, kind, name);
}

}  // namespace drav::relay
