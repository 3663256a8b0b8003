// The secret-path rules on any path and any command: no crash, and a path's verdict does not
// change when its separators are written the other way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "agent/relay_client/guards/secret_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::relay;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string flipped = text;
  for (char& c : flipped)
    if (c == '\\') c = '/';
  if (is_secret_file_path(text) != is_secret_file_path(flipped)) std::abort();
  (void)secret_path_guard(text, std::string("/home/u/.local/share/drav"));
  (void)secret_path_guard(text, std::nullopt);
  (void)normalize_for_compare(text);
  nlohmann::ordered_json args;
  args["command"] = nlohmann::ordered_json(std::string_view(text));  // invalid UTF-8 is kept as bytes
  (void)check_command_secret_paths("run_command", args, std::nullopt);
  args["path"] = args["command"];
  (void)check_read_secret_path(args, std::string("/w"));
  return 0;
}
