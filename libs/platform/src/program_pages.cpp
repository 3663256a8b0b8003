#include "drav/platform/program_pages.h"

#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace drav::platform {

namespace {

struct Released {
  std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
  std::size_t bytes = 0;
  std::size_t objects = 0;
};

// One loaded object: where it lies and its program headers, copied. The headers lie in its
// first segment: read from there after it is dropped, they would fault it back in (and its
// neighbours with it).
struct Object {
  std::uintptr_t base = 0;
  int count = 0;
  ElfW(Phdr) headers[64];
};

struct Range {
  std::uintptr_t from = 0, to = 0;
};

// The symbol hash's filter and buckets, in whole pages. Every lazily bound call a frame makes
// for the first time looks its name up in each loaded object in turn, and most stop at their
// filter: dropped, it would cost the next key a fault in nearly every library.
Range symbol_filter(const Object& o, std::uintptr_t page) {
  for (int i = 0; i < o.count; ++i) {
    const ElfW(Phdr)& ph = o.headers[i];
    if (ph.p_type != PT_DYNAMIC) continue;
    for (auto* d = reinterpret_cast<const ElfW(Dyn)*>(o.base + ph.p_vaddr); d->d_tag != DT_NULL; ++d) {
      if (d->d_tag != DT_GNU_HASH) continue;
      // The loader relocates the entry in place for objects it loaded itself.
      std::uintptr_t at = d->d_un.d_ptr;
      if (at < o.base) at += o.base;
      const auto* header = reinterpret_cast<const std::uint32_t*>(at);
      const std::uintptr_t end = at + 16 + std::uintptr_t(header[2]) * sizeof(ElfW(Addr)) + std::uintptr_t(header[0]) * 4;
      return {at & ~(page - 1), (end + page - 1) & ~(page - 1)};
    }
  }
  return {};
}

void drop(std::uintptr_t from, std::uintptr_t to, Released* released) {
  if (to <= from) return;
  if (::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED) == 0) released->bytes += to - from;
}

// Drops one loaded object's mappings of its segments that are never written.
void release_read_only(const Object& o, Released* released) {
  const std::uintptr_t page = released->page;
  const Range keep = symbol_filter(o, page);
  // Relocated constants are written once at load: their pages are private copies that
  // dropping would lose, so any page of the read-only-after-relocation range is kept.
  std::uintptr_t relro_from = 0, relro_to = 0;
  for (int i = 0; i < o.count; ++i) {
    const ElfW(Phdr)& ph = o.headers[i];
    if (ph.p_type != PT_GNU_RELRO) continue;
    relro_from = (o.base + ph.p_vaddr) & ~(page - 1);
    relro_to = (o.base + ph.p_vaddr + ph.p_memsz + page - 1) & ~(page - 1);
  }
  for (int i = 0; i < o.count; ++i) {
    const ElfW(Phdr)& ph = o.headers[i];
    if (ph.p_type != PT_LOAD || (ph.p_flags & PF_W) || ph.p_filesz == 0) continue;
    // A page the segment shares with another segment, or with zero fill, may hold written
    // bytes; a page it has to itself holds only the file's.
    const std::uintptr_t start = o.base + ph.p_vaddr, end = start + ph.p_filesz;
    const auto shared = [&](std::uintptr_t at) {
      if (ph.p_memsz != ph.p_filesz) return true;
      for (int k = 0; k < o.count; ++k) {
        const ElfW(Phdr)& other = o.headers[k];
        if (k == i || other.p_type != PT_LOAD) continue;
        const std::uintptr_t o_from = o.base + other.p_vaddr, o_to = o_from + other.p_memsz;
        if (o_from < at + page && o_to > at) return true;
      }
      return false;
    };
    std::uintptr_t from = start & ~(page - 1);
    if (from != start && shared(from)) from += page;
    std::uintptr_t to = end & ~(page - 1);
    if (to != end && !shared(to)) to += page;
    if (relro_to > relro_from && from < relro_to && to > relro_from) {
      if (from >= relro_from) from = relro_to;
      else to = relro_from;
    }
    if (to <= from) continue;
    if (keep.to <= from || keep.from >= to) {
      drop(from, to, released);
      continue;
    }
    drop(from, keep.from, released);
    drop(keep.to, to, released);
  }
}

// Text relocations make private copies of code pages, which dropping would lose.
bool has_text_relocations(const Object& o) {
  for (int i = 0; i < o.count; ++i) {
    const ElfW(Phdr)& ph = o.headers[i];
    if (ph.p_type != PT_DYNAMIC) continue;
    for (auto* d = reinterpret_cast<const ElfW(Dyn)*>(o.base + ph.p_vaddr); d->d_tag != DT_NULL; ++d)
      if (d->d_tag == DT_TEXTREL || (d->d_tag == DT_FLAGS && (d->d_un.d_val & DF_TEXTREL))) return true;
  }
  return false;
}

// The executable (listed first) and every library loaded from a file: start-up touched code
// of each (the GL driver's shader compiler alone holds megabytes that no other program may
// share) that idle frames never run again; what they do run comes back on its first touch.
// The kernel's own objects (the vDSO) have no file and stay.
int release_start_up_objects(dl_phdr_info* info, std::size_t, void* out) {
  auto* released = static_cast<Released*>(out);
  const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
  if (released->objects++ != 0 && !name.starts_with("/")) return 0;
  Object o;
  if (info->dlpi_phnum > int(std::size(o.headers))) return 0;
  o.base = info->dlpi_addr;
  o.count = info->dlpi_phnum;
  std::copy_n(info->dlpi_phdr, o.count, o.headers);
  if (!has_text_relocations(o)) release_read_only(o, released);
  return 0;
}

}  // namespace

std::size_t release_program_pages() {
  Released released;
  ::dl_iterate_phdr(release_start_up_objects, &released);
  return released.bytes;
}

}  // namespace drav::platform
