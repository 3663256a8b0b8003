// Runs one conversation export as the dialog's worker does and prints the outcome line.
//   export-run --saved F.json [--mask] [--paths]
// DRAV_TEST_EXPORT_TO names the archive; without it the save dialog is shown.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/services/export_dialog.h"

int main(int argc, char** argv) {
  std::string saved;
  bool mask = false, paths = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--saved") && i + 1 < argc) saved = argv[++i];
    else if (!std::strcmp(argv[i], "--mask")) mask = true;
    else if (!std::strcmp(argv[i], "--paths")) paths = true;
    else {
      std::fprintf(stderr, "usage: export-run --saved F.json [--mask] [--paths]\n");
      return 2;
    }
  }
  const auto result = drav::app::export_conversation(saved, mask, paths);
  std::printf("%s\n", drav::app::export_result_message(result).c_str());
  return result.kind == drav::app::ExportResultKind::Exported ? 0 : 1;
}
