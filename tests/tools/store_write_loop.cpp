// store-write-loop STORE [once]: changes one of the program's stores over and over, until
// killed, as the program does: keys (keys.json), library (library.json), starters (the Drive's
// starter objects, written again each round) or objects (a Drive notebook and prompt). With
// "once" it makes a single change and ends, as a next start would. With ATOMIC_WRITE_READY_FD
// set, one byte goes to that descriptor after the first change, so a caller can kill it while
// it is writing rather than starting.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "agent/drive/drive_objects.h"
#include "agent/drive/drive_records.h"
#include "agent/mcp/key_store.h"
#include "library/prompt.h"
#include "library/settings_file.h"
#include "library/starter_prompts.h"

#include "../support/writer_forks.h"

namespace fs = std::filesystem;
using namespace drav;

namespace {

bool change(const std::string& store, unsigned i) {
  if (store == "keys") {
    // Large values make each write last long enough for kills to land inside it.
    const std::string value(64 << 10, static_cast<char>('a' + i % 26));
    return agent::mcp::keys_file_insert("connector:k" + std::to_string(i % 3), value);
  }
  if (store == "library") {
    return !library::update_library_state([i](library::LibrarySettings& s) {
      for (int k = 0; k < 400; ++k) s.enabled.insert("skill:item-" + std::to_string(k) + "-padding-padding-padding");
      const std::string key = "skill:toggle" + std::to_string(i % 7);
      i % 2 ? library::turn_off(s, key) : library::turn_on(s, key, {});
    });
  }
  const fs::path root = agent::ensure_drive_starters();
  if (store == "starters") {
    // The starters again, as a first start writes them: the objects and the marker go, the
    // seeding runs; no temporary is touched.
    std::error_code ec;
    for (const fs::path& p : {root / "Personal" / "Starter workflows" / "Download youtube audio.workflow.json",
                              root / "Personal" / "Getting started with Notebooks.notebook.md",
                              root / std::string(library::kStarterMarker)})
      fs::remove(p, ec);
    for (const library::BuiltinPrompt& b : library::builtin_prompts())
      fs::remove(root / "Personal" / "Starter prompts" / (library::starter_prompt(b).title + ".prompt.json"), ec);
    (void)agent::write_workflow(root / "Personal" / "Starter workflows" / "Download youtube audio.workflow.json",
                                agent::Workflow{"Download youtube audio", "starter", "yt-dlp {url}"});
    (void)agent::write_drive_text(root / "Personal" / "Getting started with Notebooks.notebook.md", "# Notebooks\n");
    library::seed_starter_prompts(root);
    return true;
  }
  if (store == "objects") {
    const std::string text(1 << 20, static_cast<char>('a' + i % 26));
    if (!agent::write_drive_text(root / "Personal" / "Notes.notebook.md", text)) return false;
    library::PromptObj obj;
    obj.title = "Mine";
    obj.body = std::string(256 << 10, static_cast<char>('a' + i % 26));
    return bool(library::write_prompt_object(root / "Personal" / "Mine.prompt.json", obj));
  }
  return false;
}

}  // namespace

// store-write-loop seed DATA [finish]: a first start in the data folder DATA: the ready byte goes
// out before the Drive is seeded, so a caller kills it while it seeds; it then waits to be
// killed, or with "finish" ends.
int seed_first_start(int argc, char** argv) {
  ::setenv("XDG_DATA_HOME", argv[2], 1);
  const bool finish = argc == 4 && std::string(argv[3]) == "finish";
  if (const char* fd = std::getenv("ATOMIC_WRITE_READY_FD")) {
    const int n = std::atoi(fd);
    (void)::write(n, "r", 1);
    ::close(n);
  }
  (void)agent::ensure_drive_starters();
  if (finish) return 0;
  for (;;) ::pause();
}

int main(int argc, char** argv) {
  drav::test::serve_writer_forks(argc, argv);
  if (argc >= 3 && std::string(argv[1]) == "seed") return seed_first_start(argc, argv);
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: store-write-loop keys|library|starters|objects [once], or seed DATA [finish]\n");
    return 2;
  }
  const std::string store = argv[1];
  const bool once = argc == 3 && std::string(argv[2]) == "once";
  for (unsigned i = 0;; ++i) {
    if (!change(store, i)) {
      std::fprintf(stderr, "the change of %s failed\n", store.c_str());
      return 1;
    }
    if (once) return 0;
    if (i == 0)
      if (const char* fd = std::getenv("ATOMIC_WRITE_READY_FD")) {
        const int n = std::atoi(fd);
        (void)::write(n, "r", 1);
        ::close(n);
      }
  }
}
