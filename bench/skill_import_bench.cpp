// Unpacking a 50 MB archive of 5,000 entries beside unzip, and the content hash of a 10 MB
// skill beside sha256sum over the same files, in the same run. Prints the goals.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "library/skill_import.h"
#include "library/skill_install.h"
#include "recording_reporter.h"
#include "support/test_dirs.h"
#include "target_line.h"

namespace {

namespace fs = std::filesystem;

// Builds both fixtures once, on the first call from whichever benchmark runs first; later calls
// return the same path. The scratch folders of the benchmarks lie under it too.
const fs::path& root() {
  static const fs::path r = [] {
    std::string t = (fs::temp_directory_path() / "skill-import-bench-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable string and not the path
    // itself.
    const fs::path made = mkdtemp(t.data());
    // 5,000 stored entries of 10,000 bytes each that do not compress: a 50 MB archive.
    const std::string zip = (made / "pack.zip").string();
    // The fixed seed makes the archive contents repeatable. 5,000 entries of 10,000 bytes are
    // spread by i % 50 over 50 folders of 100 files each.
    const std::string py = "import zipfile, random\nrandom.seed(7)\n"
                           "z = zipfile.ZipFile('" + zip + "', 'w', zipfile.ZIP_STORED)\n"
                           "for i in range(5000): z.writestr('pack/d%d/f%d.bin' % (i % 50, i), random.randbytes(10000))\n"
                           "z.close()\n";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // script before python reads it.
    std::ofstream(made / "make.py") << py;
    if (std::system((std::string(drav::test::kPython3) + " '" + (made / "make.py").string() + "'").c_str()) != 0) std::abort();
    // A skill of 10 MB: its SKILL.md and 100 files of 104,000 bytes.
    const fs::path skill = made / "big";
    fs::create_directories(skill / "data");
    std::ofstream(skill / "SKILL.md") << "---\nname: big\ndescription: Large.\n---\nSteps.\n";
    std::string block(104'000, '\0');
    // Fills the block with a varying pattern in place of zeros. All 100 data files share it, 10.4
    // MB together.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131) ^ (i >> 7));
    for (int i = 0; i < 100; ++i) std::ofstream(skill / "data" / ("f" + std::to_string(i)), std::ios::binary) << block;
    std::atexit([] { fs::remove_all(root()); });
    return made;
  }();
  return r;
}

void BM_UnpackSkillZip(benchmark::State& state) {
  const fs::path scratch = root() / "scratch";
  for (auto _ : state) {
    // Emptying the folder is kept off the clock; each iteration then unpacks into an empty folder
    // and pays for creating its files.
    state.PauseTiming();
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    state.ResumeTiming();
    auto got = drav::library::unpack_skill_zip(root() / "pack.zip", scratch);
    if (!got) state.SkipWithError(got.error().message.c_str());
  }
  fs::remove_all(scratch);
}
// Wall time is used here and for unzip, whose work happens in a child process that this process's
// CPU time would leave out.
BENCHMARK(BM_UnpackSkillZip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipTool(benchmark::State& state) {
  const fs::path scratch = root() / "scratch-unzip";
  // -o overwrites without asking, so the tool cannot stop to wait for an answer.
  const std::string cmd = "unzip -q -o -d '" + scratch.string() + "' '" + (root() / "pack.zip").string() + "'";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    state.ResumeTiming();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("unzip failed");
  }
  fs::remove_all(scratch);
}
BENCHMARK(BM_UnzipTool)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HashTenMegabyteSkill(benchmark::State& state) {
  for (auto _ : state) {
    auto hash = drav::library::hash_skill_folder(root() / "big");
    if (!hash) state.SkipWithError(hash.error().message.c_str());
    benchmark::DoNotOptimize(hash);
  }
}
BENCHMARK(BM_HashTenMegabyteSkill)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sha256sumTool(benchmark::State& state) {
  // The comparator prints one digest per file, 101 in all, and its time includes starting the
  // shell and the tool.
  const std::string cmd = "cd '" + (root() / "big").string() + "' && sha256sum SKILL.md data/* > /dev/null";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("sha256sum failed");
}
BENCHMARK(BM_Sha256sumTool)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  using drav::bench::report_target;
  benchmark::Initialize(&argc, argv);
  drav::bench::RecordingReporter runs;
  benchmark::RunSpecifiedBenchmarks(&runs);
  benchmark::Shutdown();
  // A name without a recorded run counts as 1e9 ms.
  const auto ms = [&](const char* name) { return runs.ms(name).value_or(1e9); };
  char f[128];
  const double unpack = ms("BM_UnpackSkillZip"), unzip = ms("BM_UnzipTool");
  // The buffer is filled again before each report. For example, 300 ms beside 250 ms prints 1.20x
  // and is within the 1.5x goal.
  std::snprintf(f, sizeof f, "%.1f ms beside unzip %.1f ms, %.2fx", unpack, unzip, unpack / unzip);
  bool met = report_target("50 MB zip of 5,000 entries unpacked <= 1.5x unzip -q -d", unpack <= 1.5 * unzip, f);
  const double hash = ms("BM_HashTenMegabyteSkill"), sum = ms("BM_Sha256sumTool");
  std::snprintf(f, sizeof f, "%.1f ms beside sha256sum %.1f ms, %.2fx", hash, sum, hash / sum);
  // &= does not short-circuit, so the second goal is reported even when the first was missed;
  // either miss makes the exit code 1.
  met &= report_target("10 MB skill hashed <= 1.2x sha256sum", hash <= 1.2 * sum, f);
  return met ? 0 : 1;
}
