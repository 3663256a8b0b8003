#pragma once
// The program's own read-only pages (code, constants) that start-up touched and may not touch
// again: unmapped from the process, they stay in the page cache and come back on the next
// touch at the cost of a minor fault.
#include <cstddef>

namespace drav::platform {

// Drops the running executable's mappings of its segments that are never written (code and
// read-only data; relocated and writable ones are kept), and those of the software GL
// driver's shader compiler when it is loaded. Returns the bytes of address space released, 0
// where nothing could be.
std::size_t release_program_pages();

}  // namespace drav::platform
