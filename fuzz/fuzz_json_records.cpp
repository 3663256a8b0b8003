// libFuzzer target for the JSON codec: no crash, stable rewriting, text and value verdicts agree.
#include <cstdio>
#include <cstdlib>

#include "../tests/core/json/json_fuzz_props.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string problem = drav::json::fuzz::check_input(text);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
