// The destructive-command classifier on any text, with and without a workspace: no crash, and
// the answer is the same when asked twice; every command piece lies inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "agent/relay_client/guards/danger.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace drav::relay;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> ws = std::string("/w/proj");
  const std::optional<std::string> run = std::string("C:\\w\\proj\\sub");
  const auto a = classify_dangerous_command(text, ws, std::nullopt);
  if (a != classify_dangerous_command(text, ws, std::nullopt)) std::abort();
  (void)classify_dangerous_command(text, std::nullopt, run);
  (void)classify_dangerous_command(text, std::nullopt, std::nullopt);
  if (a) (void)danger_refusal_unattended("run_command", text, *a);
  for (auto piece : split_shell_commands(text)) {
    if (piece.data() < text.data() || piece.data() + piece.size() > text.data() + text.size()) std::abort();
    (void)split_shell_words(piece);
  }
  (void)normalize_path_lexically(text);
  return 0;
}
