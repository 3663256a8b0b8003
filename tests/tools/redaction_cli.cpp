// Prints every redaction entry point's result for one file as a JSON object, for the
// comparison with the independent Python model.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "drav/core/log_sink.h"
#include "drav/core/redaction.h"

using namespace drav::core;

// Reads the whole file, runs it through each redaction call and builds one JSON line. Each
// redaction becomes a pair of text and count, as in "secrets":["text",2], and looks_secret a plain
// boolean.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: redaction_cli FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string out = "{";
  auto add = [&](const char* key, const Redacted& r) {
    // Only the opening brace is there before the first entry, so a longer string means a comma is
    // due.
    if (out.size() > 1) out += ",";
    append_json_string(out, key);
    out += ":[";
    append_json_string(out, r.text);
    out += "," + std::to_string(r.count) + "]";
  };
  add("report_paths", redact_report_text(text, true));
  add("report_no_paths", redact_report_text(text, false));
  add("secrets_full", redact_secrets(text, true));
  add("secrets", redact_secrets(text, false));
  out += std::string(",\"looks_secret\":") + (looks_secret(text) ? "true" : "false") + "}\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
