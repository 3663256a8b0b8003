// Handing the executable's read-only pages back after start-up.
#include "drav/platform/program_pages.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace drav::platform {
namespace {

// The kernel's count of resident pages, in kB, in the mappings `wanted` picks by their
// permissions, file offset and path.
long resident_kb_where(const std::function<bool(const std::string&, unsigned long, const std::string&)>& wanted) {
  std::ifstream in("/proc/self/smaps");
  long total = 0;
  bool ours = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
      std::istringstream fields(line);
      std::string range, perms, offset, dev, inode, path;
      fields >> range >> perms >> offset >> dev >> inode;
      std::getline(fields >> std::ws, path);
      ours = wanted(perms, std::stoul(offset, nullptr, 16), path);
      continue;
    }
    if (ours && line.starts_with("Rss:")) total += std::stol(line.substr(4));
  }
  return total;
}

// A file's mappings with `perms` (the executable's by default).
long resident_kb(const std::string& perms, std::string exe = {}) {
  if (exe.empty()) exe = std::filesystem::read_symlink("/proc/self/exe").string();
  return resident_kb_where([&](const std::string& p, unsigned long, const std::string& path) {
    return p == perms && path == exe;
  });
}

// One mapping of `file`: the one that starts at `offset` in it.
long resident_kb_at(const std::string& file, unsigned long offset) {
  return resident_kb_where([&](const std::string&, unsigned long at, const std::string& path) {
    return path == file && at == offset;
  });
}

struct Shape {
  virtual ~Shape() = default;
  virtual int sides() const = 0;
};
struct Square : Shape {
  int sides() const override { return 4; }
};

// Pointers the loader fills in at start: relocated constants the release must keep.
const char* const kWords[] = {"alpha", "beta", "gamma"};
int g_written = 0;

TEST(ProgramPages, CodePagesGoBackAndRelocatedDataSurvives) {
  g_written = 41;
  const Square square;
  const Shape* volatile shape = &square;
  const long code_before = resident_kb("r-xp");
  ASSERT_GT(code_before, 256) << "the test program's code should be resident by now";

  EXPECT_GT(release_program_pages(), std::size_t(code_before) * 1024 / 2);
  const long code_after = resident_kb("r-xp");
  EXPECT_LT(code_after, code_before / 2) << "before " << code_before << " kB";

  // What runs next comes back from the file, and what the loader and the program wrote stays.
  EXPECT_EQ(shape->sides(), 4);
  EXPECT_STREQ(kWords[1], "beta");
  EXPECT_EQ(++g_written, 42);
  EXPECT_EQ(std::string(kWords[0]) + kWords[2], "alphagamma");
}

// A library's first segment holds its program headers, which the release reads: read after
// that segment went back, they would fault it in again with its neighbours, all of it here.
TEST(ProgramPages, ALibrarysHeaderSegmentStaysOut) {
  std::string file;
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        if (name.contains("/libstdc++.so")) *static_cast<std::string*>(out) = std::string(name);
        return 0;
      },
      &file);
  ASSERT_FALSE(file.empty());
  file = std::filesystem::canonical(file).string();
  // Every page of it resident, as symbol lookups at start leave it.
  volatile unsigned sum = 0;
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        if (!info->dlpi_name || !std::string_view(info->dlpi_name).contains("/libstdc++.so")) return 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD || ph.p_offset != 0) continue;
          const auto* bytes = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
          auto* total = static_cast<volatile unsigned*>(out);
          for (std::size_t at = 0; at < ph.p_filesz; at += 4096) *total = *total + bytes[at];
        }
        return 0;
      },
      const_cast<unsigned*>(&sum));
  const long before = resident_kb_at(file, 0);
  ASSERT_GT(before, 64) << file;
  release_program_pages();
  // The partial page at its end has no other segment in it, so it goes too; what stays is the
  // symbol hash's filter and buckets (a few pages for its few thousand names), which the next
  // lazily bound call's lookup reads in every library.
  const long after = resident_kb_at(file, 0);
  EXPECT_GT(after, 0) << "before " << before << " kB";
  EXPECT_LE(after, 16) << "before " << before << " kB";
}

// A name no library defines is looked up in each one's symbol hash: after the release that
// faults the lookup's own code back, not a page of every library.
TEST(ProgramPages, ALookupAfterTheReleaseFaultsNoLibrarysSymbolFilter) {
  int libraries = 0;
  ::dl_iterate_phdr([](dl_phdr_info*, std::size_t, void* n) { return ++*static_cast<int*>(n), 0; }, &libraries);
  ASSERT_GE(libraries, 20) << "the test program should load a score of libraries";
  (void)::dlsym(RTLD_DEFAULT, "drav_no_such_symbol");
  release_program_pages();
  rusage before{}, after{};
  ::getrusage(RUSAGE_SELF, &before);
  (void)::dlsym(RTLD_DEFAULT, "drav_no_such_symbol");
  ::getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_minflt + after.ru_majflt - before.ru_minflt - before.ru_majflt, libraries / 4)
      << libraries << " objects";
}

// The software GL driver's compiler: its code comes back on the next call.
TEST(ProgramPages, TheGlDriversCompilerCodeGoesBackAndStillRuns) {
  std::string path;
  for (const auto& e : std::filesystem::directory_iterator("/usr/lib/x86_64-linux-gnu")) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("libLLVM-") && name.ends_with(".so.1")) path = e.path().string();
  }
  ASSERT_FALSE(path.empty()) << "scripts/install-deps installs libgl1-mesa-dri, which brings the compiler";
  void* lib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << ::dlerror();
  using Create = void* (*)();
  using Dispose = void (*)(void*);
  const auto create = reinterpret_cast<Create>(::dlsym(lib, "LLVMContextCreate"));
  const auto dispose = reinterpret_cast<Dispose>(::dlsym(lib, "LLVMContextDispose"));
  ASSERT_TRUE(create && dispose);
  // Its code made resident as a shader compile would leave it.
  ::dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        if (!info->dlpi_name || !std::string_view(info->dlpi_name).contains("/libLLVM")) return 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_X)) continue;
          volatile unsigned sum = 0;
          const auto* bytes = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
          for (std::size_t at = 0; at < ph.p_filesz; at += 4096) sum = sum + bytes[at];
        }
        return 0;
      },
      nullptr);
  const std::string real = std::filesystem::canonical(path).string();
  const long before = resident_kb("r-xp", real);
  ASSERT_GT(before, 4096) << real;
  release_program_pages();
  EXPECT_LT(resident_kb("r-xp", real), before / 4) << "before " << before << " kB";
  void* context = create();
  EXPECT_NE(context, nullptr);
  dispose(context);
  ::dlclose(lib);
}

}  // namespace
}  // namespace drav::platform
