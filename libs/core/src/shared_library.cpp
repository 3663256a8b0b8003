/*
 * Loads shared libraries with their symbols bound at once and kept out of the global scope, and
 * finds symbols in them by name.
 */
#include "drav/core/shared_library.h"

#include <dlfcn.h>

namespace drav::core {

Result<void*> open_shared_library(const char* name_or_path) {
  void* handle = ::dlopen(name_or_path, RTLD_NOW | RTLD_LOCAL);
  if (handle) return handle;
  const char* why = ::dlerror();
  return fail(why ? std::string(why) : std::string("cannot open ") + name_or_path);
}

void* library_symbol(void* library, const char* symbol) { return ::dlsym(library, symbol); }

}  // namespace drav::core
