/*
 * Starts a typed command in a shell session of its own, records it as a block in the pane, and can
 * later move the pane's folder to a `cd` target. The line is wrapped with the pane's Node path and
 * exports, and the program check decides whether the session becomes the live view or the plain
 * running command. The block's id ties the session to its output.
 */
#include "pane/run_command.h"

#include <fmt/format.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "drav/platform/child_commands.h"
#include "drav/shell/pty_session.h"
#include "pane/clear_view.h"
#include "pane/text_util.h"
#include "settings/settings_store.h"
#include "startup/startup_cwd.h"

namespace drav::pane {

// A width of 805 with characters 8 wide gives 100 columns. A zero character width under a positive
// output width gives infinity, so the cap must come before the integer cast; the result is then
// kMaxCols. NaN or a negative ratio ends at the minimum.
ConsoleSize console_size(float output_width, float char_width, bool interactive) {
  double c = 0;
  double ratio = static_cast<double>(output_width) / static_cast<double>(char_width);
  if (std::isnan(ratio) || ratio <= 0)
    c = 0;
  else
    c = std::min(std::floor(ratio), 65535.0);
  auto cols = static_cast<std::uint32_t>(c);
  ConsoleSize size;
  if (interactive) {
    cols = std::max<std::uint32_t>(cols, kInteractiveMinCols);
    size.rows = kInteractiveRows;
  } else {
    cols = std::max<std::uint32_t>(cols, kCommandMinCols);
    size.rows = kCommandRows;
  }
  size.cols = static_cast<std::uint16_t>(std::min<std::uint32_t>(cols, kMaxCols));
  return size;
}

std::uint64_t blocks_limit(std::uint64_t max_blocks) { return std::clamp(max_blocks, kMinBlocksKept, kMaxBlocksKept); }

bool is_shell_name(std::string_view name) {
  if (name.empty()) return false;
  auto head = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (!head(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(), [&](char c) { return head(c) || (c >= '0' && c <= '9'); });
}

// The name lands inside double quotes in the PATH line, where the shell would act on a quote, `$`
// or backtick, so only these plain characters pass.
bool is_node_version_name(std::string_view version) {
  if (version.empty()) return false;
  return std::all_of(version.begin(), version.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

RunLine build_run_line(std::string_view line, const std::vector<std::pair<std::string, std::string>>& exports,
                       const std::optional<std::string>& nvm_version) {
  RunLine out;
  std::string run(trim_space(line));
  // Each export is put in front of the line, so the walk goes backwards to keep list order: A then
  // B gives `export A=...; export B=...; make`, and a repeated name ends with its last value.
  for (auto it = exports.rbegin(); it != exports.rend(); ++it) {
    // A name is spliced into the line unquoted, so only plain shell names may pass.
    if (!is_shell_name(it->first)) {
      ++out.skipped_exports;
      continue;
    }
    run = fmt::format("export {}={}; {}", it->first, platform::shell_single_quote(it->second), run);
  }
  if (nvm_version && is_node_version_name(*nvm_version))
    run = fmt::format("export PATH=\"$HOME/.nvm/versions/node/{}/bin:$PATH\"; {}", *nvm_version, run);
  out.line = std::move(run);
  return out;
}

void run_pane_command(Pane& pane, std::string_view command, std::string_view line, PaneUi& ui) {
  std::string shown(trim_space(command));
  // One plain command at a time: a second is refused before it uses up an id or a block.
  if (pane.session) return;

  auto run = build_run_line(line, pane.exported_vars, pane.nvm_version);
  if (run.skipped_exports > 0)
    set_pane_notice(pane, fmt::format("Skipped {} exported variable(s) with names the shell cannot use",
                                      run.skipped_exports));

  std::uint64_t id = pane.next_block_id++;
  std::string cwd_text = pane.cwd.string();
  // Pushed before the spawn so that a failed start has a block to show its error in.
  pane.blocks.push_back(shell::block_new(id, shown, cwd_text));
  pane.selected_block.reset();
  if (is_clear_command(shown)) clear_block_view(pane);

  // Tested on the typed text, since the run line may begin with exports.
  auto launch = detect_interactive_program(shown);
  auto size = console_size(pane.output_width, ui.terminal_char_width(), launch.has_value());

  auto spawned = shell::spawn_session(run.line, cwd_text, size.cols, size.rows);
  if (!spawned) {
    if (!pane.blocks.empty()) {
      auto& block = pane.blocks.back();
      shell::block_append_output(block, fmt::format("error: {}\n", spawned.error().message));
      shell::block_finish(block, -1);
    }
  } else if (launch) {
    // Replacing the optional drops the old session, which hangs up its child.
    pane.interactive.reset();
    InteractiveSession inter;
    inter.program = shown;
    inter.session = std::move(*spawned);
    inter.kind = std::move(*launch);
    inter.id = id;
    inter.cols = size.cols;
    inter.rows = size.rows;
    pane.interactive = std::move(inter);
  } else {
    pane.session.reset();
    pane.session = std::move(*spawned);
    pane.running_block_id = id;
  }

  // Trims from the front, oldest first: 103 blocks with a limit of 100 lose three. The limit is
  // never below 100, so the newest block stays.
  auto limit = blocks_limit(settings::settings_snapshot()->max_blocks);
  if (pane.blocks.size() > limit)
    pane.blocks.erase(pane.blocks.begin(), pane.blocks.begin() + static_cast<std::ptrdiff_t>(pane.blocks.size() - limit));
}

// A `cd` changes only the folder of the child shell that ran it, so the target is worked out again
// here from the command text.
void follow_cd_command(Pane& pane, std::string_view command) {
  std::string_view t = trim_space(command);
  std::string target;
  if (t == "cd" || t == "cd ~") {
    target = "~";
  } else if (t.size() > 3 && t.substr(0, 3) == "cd ") {
    target = std::string(trim_space(t.substr(3)));
  } else {
    return;
  }
  std::string home;
  if (const char* h = std::getenv("HOME"))
    home = h;
  else if (const char* u = std::getenv("USERPROFILE"))
    home = u;

  std::string path;
  if (target.empty() || target == "~")
    path = home;
  else if (target.starts_with("~/"))
    path = home + "/" + target.substr(2);
  else if (target.front() == '/')
    path = target;
  else
    path = (pane.cwd / target).string();
  if (path.empty()) return;

  // realpath allocates its result with malloc, hence `free`. It follows links and `..`, and fails
  // for a missing path, which leaves the folder unchanged; a file resolves too, so the directory
  // test is still needed.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return;
  std::error_code ec;
  if (!std::filesystem::is_directory(resolved.get(), ec)) return;
  pane.cwd = app::strip_verbatim_prefix(resolved.get());
}

}  // namespace drav::pane
