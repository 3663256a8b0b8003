#pragma once
// Read-only pages (code, constants) of the program and its libraries that start-up touched and
// frames may not touch again: unmapped from the process, they stay in the page cache and come
// back on the next touch at the cost of a minor fault.
#include <cstddef>

namespace drav::platform {

// Drops the running executable's and its libraries' mappings of their segments that are
// never written (code and read-only data; relocated and writable ones are kept, and so are
// libraries with text relocations and the symbol hash filters every lazily bound first call
// reads in each library). Returns the bytes of address space released, 0 where
// nothing could be.
std::size_t release_program_pages();

}  // namespace drav::platform
