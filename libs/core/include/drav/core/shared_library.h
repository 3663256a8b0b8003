#pragma once
// Libraries opened while the program runs rather than at its start, by soname from the
// system's library path or by a full path. An opened library stays loaded for the rest of the
// run: the libraries this serves (sound, cursors, the PDF module) do not survive an unload.
#include <expected>
#include <string>

namespace drav::core {

// The library's handle, or the loader's reason it could not be opened.
std::expected<void*, std::string> open_shared_library(const char* name_or_path);

// The address of `symbol` in an opened library; null when it has none.
void* library_symbol(void* library, const char* symbol);

}  // namespace drav::core
