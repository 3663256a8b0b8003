#pragma once
// Libraries opened while the program runs rather than at its start, by soname from the
// system's library path or by a full path. An opened library stays loaded for the rest of the
// run: the libraries this serves (sound, cursors, the PDF module) do not survive an unload.
#include <string>

#include "drav/core/result.h"

namespace drav::core {

// The library's handle, or the loader's reason it could not be opened.
Result<void*> open_shared_library(const char* name_or_path);

// The address of `symbol` in an opened library; null when it has none.
void* library_symbol(void* library, const char* symbol);

// A table of a library's calls, each typed from the library's own header.
template <class Calls>
struct CallTable {
  Calls calls;
  std::string problem;  // empty when the library opened and had every call
  bool ok() const { return problem.empty(); }
};

// Opens the library and fills its table: `fill(calls, find)` looks each call up by name with
// `find`, which answers its address (null when missing). The first missing call is the problem.
template <class Calls, class Fill>
CallTable<Calls> open_call_table(const char* soname, Fill fill) {
  CallTable<Calls> out;
  auto library = open_shared_library(soname);
  if (!library) {
    out.problem = std::move(library.error().message);
    return out;
  }
  std::string missing;
  fill(out.calls, [&](const char* name) {
    void* sym = library_symbol(*library, name);
    if (!sym && missing.empty()) missing = name;
    return sym;
  });
  if (!missing.empty()) out.problem = std::string(soname) + " has no " + missing;
  return out;
}

}  // namespace drav::core
