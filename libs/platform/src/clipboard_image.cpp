/*
 * Reads a PNG image from the clipboard, through X11 when DISPLAY is set and otherwise through
 * wl-paste on Wayland. DISPLAY settles the choice: an X11 failure is returned and Wayland is not
 * tried afterwards. A clipboard without an image and a session without a clipboard both give
 * NotFound, with different messages.
 */
#include "drav/platform/clipboard_image.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "drav/platform/child_commands.h"
#include "drav/platform/limited_run.h"
#include "drav/platform/path_search.h"
#include "drav/platform/x11_selection.h"

namespace drav::platform {
namespace {

bool env_set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

}  // namespace

Result<std::vector<std::uint8_t>> read_clipboard_png(std::chrono::milliseconds timeout) {
  if (env_set("DISPLAY")) {
    const auto start = std::chrono::steady_clock::now();
    auto targets = read_x_selection_targets("CLIPBOARD", timeout);
    if (!targets) return std::unexpected(targets.error());
    // Asking for the offered types first tells a clipboard without an image apart from one that
    // does not answer.
    if (std::find(targets->begin(), targets->end(), "image/png") == targets->end())
      return fail("the clipboard holds no PNG image", IoKind::NotFound);
    // One timeout covers both requests: if the first takes 120 ms of 500, the second gets 380.
    auto left = timeout - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (left.count() <= 0) return fail("the clipboard did not answer", IoKind::TimedOut);
    return read_x_selection("CLIPBOARD", "image/png", left);
  }
  const char* path = std::getenv("PATH");
  if (env_set("WAYLAND_DISPLAY") && find_on_path("wl-paste", path ? path : "")) {
    auto cmd = command_for_program("wl-paste");
    cmd.arg("--type").arg("image/png");
    auto out = output_within(std::move(cmd), timeout);
    if (!out) return std::unexpected(out.error());
    if (!out->status.success() || out->stdout_text.empty())
      return fail("the clipboard holds no PNG image", IoKind::NotFound);
    // The string is only a byte container here, so zero bytes in the image are kept.
    return std::vector<std::uint8_t>(out->stdout_text.begin(), out->stdout_text.end());
  }
  return fail("no clipboard to read", IoKind::NotFound);
}

}  // namespace drav::platform
